// Painting printed lines piece by piece at their zone columns.
#include "platform/qt/result_window.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/qt/window_font.h"
#include "platform/qt/zone_layout.h"
#include "state/printed_line.h"

namespace ondrel::qt {

class ResultPage : public QWidget {
public:
    explicit ResultPage(QWidget* parent) : QWidget(parent) {
        setFont(windowFont());
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        setForegroundRole(QPalette::Text);
    }

    std::vector<std::string> lines;

    int zoneWidth() const { return fontMetrics().horizontalAdvance(QString(kZoneWidth, QLatin1Char('0'))); }
    int lineHeight() const { return fontMetrics().lineSpacing(); }

    // The x of each piece: its zone's column, or a blank after the piece before when that
    // one runs past it.
    template <typename Draw>
    int layOut(const std::string& line, Draw draw) const {
        const QFontMetrics fm = fontMetrics();
        const int zone = zoneWidth();
        const int blank = fm.horizontalAdvance(QLatin1Char(' '));
        int end = 0;
        for (const ZonePiece& piece : zonePieces(line)) {
            const QString text =
                QString::fromUtf8(piece.text.data(), static_cast<qsizetype>(piece.text.size()));
            const int x = piece.zone * zone < end ? end + blank : piece.zone * zone;
            draw(x, text);
            end = x + fm.horizontalAdvance(text);
        }
        return end;
    }

    // Grows the page to hold the lines; `added` is the line just appended, if any.
    void relayout(const std::string* added = nullptr) {
        if (added) {
            widest = std::max(widest, layOut(*added, [](int, const QString&) {}));
        } else {
            widest = 0;
            for (const auto& line : lines)
                widest = std::max(widest, layOut(line, [](int, const QString&) {}));
        }
        resize(widest + 8, static_cast<int>(lines.size()) * lineHeight() + 4);
    }

    int widest = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Text));
        const int h = lineHeight();
        const int ascent = fontMetrics().ascent();
        const int first = std::max(0, event->rect().top() / h);
        const int last = std::min(static_cast<int>(lines.size()) - 1, event->rect().bottom() / h);
        for (int i = first; i <= last; ++i)
            layOut(lines[static_cast<std::size_t>(i)],
                   [&](int x, const QString& text) { p.drawText(x + 2, i * h + ascent + 2, text); });
    }
};

ResultWindow::ResultWindow(QWidget* parent) : QScrollArea(parent), page_(new ResultPage(this)) {
    setWindowTitle(QStringLiteral("Result"));
    setBackgroundRole(QPalette::Base);
    setWidget(page_);
    setWidgetResizable(false);
    page_->relayout();
}

void ResultWindow::clear() {
    page_->lines.clear();
    page_->relayout();
    page_->update();
}

void ResultWindow::printLine(const std::string& line) {
    page_->lines.push_back(line);
    page_->relayout(&page_->lines.back());
    page_->update();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());  // the newest line in view
}

const std::vector<std::string>& ResultWindow::lines() const { return page_->lines; }

int ResultWindow::zoneWidthPixels() const { return page_->zoneWidth(); }

std::vector<int> ResultWindow::pieceColumns(const std::string& line) const {
    std::vector<int> columns;
    page_->layOut(line, [&](int x, const QString&) { columns.push_back(x); });
    return columns;
}

}  // namespace ondrel::qt
