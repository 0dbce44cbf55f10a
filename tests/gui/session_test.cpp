// A whole session through the menus: every command once, every window closed and opened again.
// scripts/leak-check.sh runs this test under valgrind.
#include <QCoreApplication>
#include <QEvent>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/temp_dir.h"
#include "gui_support.h"
#include "state/printed_line.h"

namespace ondrel::testing {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void closeAndDelete(QWidget* window) {
    ASSERT_NE(window, nullptr);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Session, EveryCommandOnceThroughTheMenus) {
    TempDir dir;
    const std::string data = dir.file("cv.DAT");
    const std::string report = dir.file("cv.PAR");
    GuiDesk d;

    d.trigger("mnuExperimental");
    GuiDesk::click(d.window->experimentalDialog(), "option10");  // Cyclic
    GuiDesk::click(d.window->experimentalDialog(), "OK");
    d.trigger("mnuSimulate");
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
    const AppState& s = d.window->state();
    ASSERT_EQ(s.pointCount, 242);

    d.trigger("mnuFindPeak");
    EXPECT_EQ(s.peakCount, 2);
    for (const char* transformation : {"mnuDerivative", "mnuIntegral", "mnuSemi", "mnuSemiInte"}) d.trigger(transformation);
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();

    d.files.answers = {data, data, report};
    d.trigger("mnuExport");
    d.trigger("mnuOption");
    GuiDesk::click(d.window->optionDialog(), "overlap");
    d.trigger("mnuImport");
    ASSERT_EQ(s.curveCount, 2);
    for (int i = 1; i <= s.pointCount; ++i) ASSERT_EQ(formatNumber(s.Y(i, 2)), formatNumber(s.Y(i, 1))) << i;
    d.trigger("mnuSave");
    EXPECT_NE(fileText(report).find(" No. of peak on gross peak = "), std::string::npos);
    EXPECT_EQ(fileText(data).substr(0, 4), "-0.3");

    d.trigger("mnuNextCurve");
    d.trigger("mnuPlot");
    d.trigger("mnuCopyto");
    d.trigger("mnuPrint");
    d.trigger("mnuAbout");
    EXPECT_EQ(d.clipboard.pictures.size(), 1u);
    EXPECT_EQ(d.printer.printed.size(), 1u);

    // Every window closed through its frame, then brought back by its command.
    d.trigger("mnuMechamism");
    closeAndDelete(d.window->mechanismDialog());
    d.trigger("mnuMechamism");
    closeAndDelete(d.window->experimentalDialog());
    d.trigger("mnuExperimental");
    closeAndDelete(d.window->optionDialog());
    d.trigger("mnuOption");
    closeAndDelete(d.window->aboutWindow());
    d.trigger("mnuAbout");
    closeAndDelete(d.window->plotWindow());
    d.trigger("mnuPlot");
    EXPECT_NE(d.window->plotWindow(), nullptr);
    closeAndDelete(d.window->resultWindow());
    d.trigger("mnuFindPeak");
    EXPECT_NE(d.window->resultWindow(), nullptr);
    EXPECT_TRUE(d.messages.messages.empty());

    d.trigger("mnuExit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace ondrel::testing
