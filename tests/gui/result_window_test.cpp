// The Result window: printed lines cut at their zones, every line kept and reachable by scrolling.
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include "gui_support.h"
#include "platform/qt/zone_layout.h"
#include "state/printed_line.h"

namespace ondrel::testing {
namespace {

using qt::ZonePiece;

TEST(ResultWindow, LinesAreCutWhereItemsStartOnAZone) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<ZonePiece> pieces;
    };
    const Case cases[] = {
        {"label and number",
         PrintedLine().text("No. of curve=").zone().integer(3).str(),
         {{0, "No. of curve="}, {1, " 3"}}},
        {"label filling its zone",
         PrintedLine().text("No. of data = ").zone().integer(242).str(),
         {{0, "No. of data ="}, {2, " 242"}}},
        {"negative numbers",
         PrintedLine().number(-0.25).zone().number(-1.5e-6).str(),
         {{0, "-0.25"}, {1, "-1.5E-06"}}},
        {"an empty item skips a zone",
         PrintedLine().text("E").zone().zone().number(0.1).str(),
         {{0, "E"}, {2, " 0.1"}}},
        {"joined items stay one piece", PrintedLine().text("RAP=").number(2.0).str(), {{0, "RAP= 2"}}},
        {"text running past a zone without a blank",
         "Peak-potential-of-curve 1",
         {{0, "Peak-potential-of-curve 1"}}},
        {"empty line", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(qt::zonePieces(c.line), c.pieces) << c.name;
}

TEST(ResultWindow, KeepsEveryLineAndScrollsToTheLast) {
    qt::ResultWindow window;
    window.resize(300, 120);
    window.show();
    window.printLine("first");
    for (int i = 0; i < 60; ++i) window.printLine(PrintedLine().text("line").zone().integer(i).str());
    ASSERT_EQ(window.lines().size(), 61u);
    EXPECT_EQ(window.lines().front(), "first");
    EXPECT_GT(window.verticalScrollBar()->maximum(), 0) << "lines beyond the bottom edge can be scrolled to";
    EXPECT_EQ(window.verticalScrollBar()->value(), window.verticalScrollBar()->maximum());
    window.clear();
    EXPECT_TRUE(window.lines().empty());
}

TEST(ResultWindow, ZonesLineUpInTheProportionalFont) {
    qt::ResultWindow window;
    const int zone = window.zoneWidthPixels();
    const QFontMetrics fm(window.font());
    ASSERT_GT(zone, fm.horizontalAdvance(QStringLiteral("No. of curve=")))
        << "the run's labels fit their zone";
    // Items on zone 1 stand at one x, whatever the width of the text before them.
    EXPECT_EQ(window.pieceColumns(PrintedLine().text("No. of curve=").zone().integer(1).str()),
              (std::vector<int>{0, zone}));
    EXPECT_EQ(window.pieceColumns(PrintedLine().text("iii").zone().integer(2).str()),
              (std::vector<int>{0, zone}));
    EXPECT_EQ(window.pieceColumns(PrintedLine().number(1e-3).zone().number(-2.0).zone().number(3.0).str()),
              (std::vector<int>{0, zone, 2 * zone}));
    // A text wider than its zone pushes the next item to one blank after it.
    const std::string wide(13, 'W');
    const std::vector<int> pushed = window.pieceColumns(PrintedLine().text(wide).zone().integer(4).str());
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[1],
              std::max(zone, fm.horizontalAdvance(QString::fromStdString(wide)) + fm.horizontalAdvance(' ')));
}

TEST(ResultWindow, PiecesAreDrawnAtTheirColumns) {
    qt::ResultWindow window;
    window.resize(600, 200);
    window.show();
    const std::string lines[] = {PrintedLine().text("No. of curve=").zone().integer(1).str(),
                                 PrintedLine().number(1e-3).zone().number(-2.0).zone().number(3.0).str(),
                                 PrintedLine().text(std::string(13, 'W')).zone().integer(4).str()};
    for (const std::string& line : lines) window.printLine(line);
    QTextBlock block = window.document()->firstBlock();
    for (const std::string& line : lines) {
        ASSERT_TRUE(block.isValid());
        QTextLayout* layout = block.layout();
        ASSERT_NE(layout, nullptr);
        ASSERT_GT(layout->lineCount(), 0);
        const std::vector<int> columns = window.pieceColumns(line);
        // Each piece starts after a tab (the first at the start of the block).
        const QString text = block.text();
        int position = 0;
        for (std::size_t p = 0; p < columns.size(); ++p) {
            if (p > 0) position = static_cast<int>(text.indexOf(QLatin1Char('\t'), position)) + 1;
            ASSERT_GT(position, p > 0 ? 0 : -1) << line;
            EXPECT_NEAR(layout->lineAt(0).cursorToX(position), columns[p], 1.0) << line << ", piece " << p;
        }
        block = block.next();
    }
}

TEST(ResultWindow, TheTextCanBeSelectedAndCopied) {
    qt::ResultWindow window;
    window.show();
    window.printLine(PrintedLine().text("No. of curve=").zone().integer(3).str());
    window.printLine("Fit Eze1 = 0.04 +- 1e-05");
    EXPECT_TRUE(window.isReadOnly());
    EXPECT_TRUE(window.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(window.textInteractionFlags() & Qt::TextSelectableByKeyboard);
    window.setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("No. of curve=\t 3\nFit Eze1 = 0.04 +- 1e-05"));
    // The usual context menu, its Copy ready for the selection.
    const std::unique_ptr<QMenu> menu(window.createStandardContextMenu());
    bool copy = false;
    for (QAction* a : menu->actions())
        copy = copy || (a->text().contains(QStringLiteral("Copy")) && a->isEnabled());
    EXPECT_TRUE(copy);
}

TEST(ResultWindow, ClosedItComesBackWithItsLines) {
    GuiDesk d;
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    qt::ResultWindow* result = d.window->resultWindow();
    ASSERT_NE(result, nullptr);
    const std::vector<std::string> lines = result->lines();
    ASSERT_FALSE(lines.empty());
    auto* sub = qobject_cast<QMdiSubWindow*>(result->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(d.window->resultWindow(), result);
    EXPECT_FALSE(sub->isVisible());
    d.trigger("mnuResult");
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->lines(), lines);
    // Closed again, it comes back as soon as a command writes to it.
    sub->close();
    d.trigger("mnuFindPeak");
    EXPECT_TRUE(result->isVisible());
}

}  // namespace
}  // namespace ondrel::testing
