// The font of the child windows and dialogs.
#pragma once

#include <QFont>

namespace ondrel::qt {

// "MS Sans Serif" 8.25 pt bold, or the nearest font the system has.
inline QFont windowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

}  // namespace ondrel::qt
