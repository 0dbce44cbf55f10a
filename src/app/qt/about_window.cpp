// The About window and its text.
#include "app/qt/about_window.h"

#include <QPainter>

#include "app/version.h"
#include "platform/qt/twips.h"
#include "platform/qt/window_font.h"

namespace ondrel::qt {

std::vector<std::string> aboutLines() {
    return {
        std::string(53, '*'),
        std::string("Ondrel         Version ") + kVersion,
        "Simulation of linear sweep, cyclic and pulse voltammograms",
        "",
        "Contact: the issue tracker of the Ondrel project",
        std::string(54, '*'),
    };
}

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(windowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFixedSize(twipsToPixels(6075, 3795, parent));
}

void AboutWindow::clear() {
    lines_.clear();
    update();
}

void AboutWindow::printLine(const std::string& line) {
    lines_.push_back(line);
    update();
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int h = fontMetrics().lineSpacing();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        p.drawText(4, 4 + static_cast<int>(i) * h + fontMetrics().ascent(),
                   QString::fromStdString(lines_[i]));
}

}  // namespace ondrel::qt
