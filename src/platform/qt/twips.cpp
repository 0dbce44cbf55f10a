// Twips to logical pixels.
#include "platform/qt/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace ondrel::qt {

QSize twipsToPixels(int widthTwips, int heightTwips, const QWidget* on) {
    const QScreen* screen = on && on->screen() ? on->screen() : QGuiApplication::primaryScreen();
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96.0;
    return {static_cast<int>(std::lround(widthTwips * dpiX / 1440.0)),
            static_cast<int>(std::lround(heightTwips * dpiY / 1440.0))};
}

}  // namespace ondrel::qt
