// Printed lines as blocks of read-only text, their zone pieces at tab stops of their own.
#include "platform/qt/result_window.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextOption>

#include "platform/qt/window_font.h"
#include "platform/qt/zone_layout.h"
#include "state/printed_line.h"

namespace ondrel::qt {

namespace {

QString textOf(const ZonePiece& piece) {
    return QString::fromUtf8(piece.text.data(), static_cast<qsizetype>(piece.text.size()));
}

}  // namespace

ResultWindow::ResultWindow(QWidget* parent) : QTextEdit(parent) {
    setWindowTitle(QStringLiteral("Result"));
    setFont(windowFont());
    document()->setDefaultFont(windowFont());
    document()->setDocumentMargin(2);
    document()->setUndoRedoEnabled(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(false);
}

void ResultWindow::clear() {
    lines_.clear();
    QTextEdit::clear();
}

void ResultWindow::printLine(const std::string& line) {
    // Each piece after the first stands at a tab stop placed at its column.
    QTextBlockFormat format;
    QList<QTextOption::Tab> tabs;
    QString text;
    const std::vector<ZonePiece> pieces = zonePieces(line);
    const std::vector<int> columns = pieceColumns(line);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (p > 0) {
            tabs.append(QTextOption::Tab(columns[p], QTextOption::LeftTab));
            text += QLatin1Char('\t');
        }
        text += textOf(pieces[p]);
    }
    format.setTabPositions(tabs);

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (lines_.empty())
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format);
    cursor.insertText(text);
    lines_.push_back(line);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());  // the newest line in view
}

int ResultWindow::zoneWidthPixels() const {
    return fontMetrics().horizontalAdvance(QString(kZoneWidth, QLatin1Char('0')));
}

std::vector<int> ResultWindow::pieceColumns(const std::string& line) const {
    const QFontMetrics fm = fontMetrics();
    const int zone = zoneWidthPixels();
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    std::vector<int> columns;
    int end = 0;
    for (const ZonePiece& piece : zonePieces(line)) {
        const int x = piece.zone * zone < end ? end + blank : piece.zone * zone;
        columns.push_back(x);
        end = x + fm.horizontalAdvance(textOf(piece));
    }
    return columns;
}

}  // namespace ondrel::qt
