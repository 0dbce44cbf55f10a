// The Result window: printed lines cut at their zones, every line kept and reachable by scrolling.
#include <QScrollBar>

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
    const QFontMetrics fm(window.widget()->font());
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

}  // namespace
}  // namespace ondrel::testing
