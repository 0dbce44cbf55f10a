// Window sizes given in twips, turned into logical pixels.
#pragma once

#include <QSize>

class QWidget;

namespace ondrel::qt {

// 1 twip = 1/1440 inch, at the logical DPI of the screen the widget is on (or the primary one).
QSize twipsToPixels(int widthTwips, int heightTwips, const QWidget* on = nullptr);

}  // namespace ondrel::qt
