// What the modeless dialogs share: Enter presses OK, a fixed size, coming to the front, and
// scrolling where the screen is too small for them.
#pragma once

class QPushButton;
class QWidget;

namespace ondrel::qt {

// Makes `ok` the dialog's default button: drawn as the default, Enter or Return anywhere in
// the dialog presses it (unless the key is taken by the control that has the focus), and its
// caption gets the mnemonic O ("&OK"). Escape is left alone: the dialogs have no Cancel, and
// a dialog closed through its frame loses its texts, which a stray key must never do.
void makeOkTheDefault(QWidget* dialog, QPushButton* ok);

// Shows a top-level window, restored if it was minimized, in front and active.
void bringToFront(QWidget* window);

// Lays `page`, which holds the dialog's controls, into `dialog` inside a scroll area, and sizes
// the dialog with sizeToScreen.
void putInScrollArea(QWidget* dialog, QWidget* page, bool fixedWhereItFits);

// The dialog at the size of its page where the screen has room for it (fixed at that size when
// `fixedWhereItFits`), else as large as the screen's free area allows, the page then scrolling
// so that every control, OK included, can be reached. Called again when the page has grown.
void sizeToScreen(QWidget* dialog, bool fixedWhereItFits);

}  // namespace ondrel::qt
