// The default button of a modeless dialog, and bringing a window to the front.
#include "platform/qt/dialog_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace ondrel::qt {

namespace {

// Catches the Enter keys that no control of the dialog has accepted (a text box passes them
// on), as a QDialog does for its default button.
class EnterPressesOk : public QObject {
public:
    EnterPressesOk(QWidget* dialog, QPushButton* ok) : QObject(dialog), ok_(ok) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
            ok_ && ok_->isVisible() && ok_->isEnabled()) {
            ok_->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> ok_;
};

}  // namespace

void makeOkTheDefault(QWidget* dialog, QPushButton* ok) {
    ok->setText(QStringLiteral("&OK"));
    ok->setDefault(true);
    dialog->installEventFilter(new EnterPressesOk(dialog, ok));
}

void bringToFront(QWidget* window) {
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void putInScrollArea(QWidget* dialog, QWidget* page, bool fixedWhereItFits) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("dialogScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);  // the keyboard goes straight to the controls
    area->setWidgetResizable(true);
    area->setWidget(page);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    sizeToScreen(dialog, fixedWhereItFits);
}

void sizeToScreen(QWidget* dialog, bool fixedWhereItFits) {
    auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("dialogScroll"), Qt::FindDirectChildrenOnly);
    if (!area || !area->widget()) return;
    QWidget* page = area->widget();
    page->adjustSize();
    const QSize wanted = page->sizeHint().expandedTo(page->minimumSizeHint()).expandedTo(page->minimumSize());
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    QSize room = screen ? screen->availableGeometry().size() : wanted;
    // The window system's frame and title bar take their share of the screen.
    const int title = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 16;
    room -= QSize(16, title);
    if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
        if (fixedWhereItFits) {
            dialog->setFixedSize(wanted);
        } else {
            dialog->setMinimumSize(0, 0);
            dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            dialog->resize(wanted);
        }
        return;
    }
    // Too large: a scroll bar takes the place of what does not fit.
    const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize size = wanted;
    if (size.height() > room.height()) {
        size.setHeight(room.height());
        size.rwidth() += bar;
    }
    if (size.width() > room.width()) {
        size.setWidth(room.width());
        size.rheight() = std::min(size.height() + bar, room.height());
    }
    dialog->setMinimumSize(std::min(size.width(), 200), std::min(size.height(), 150));
    dialog->setMaximumSize(wanted + QSize(bar, bar));
    dialog->resize(size);
}

}  // namespace ondrel::qt
