// Import Data from the main window: a data file before any run, and a text export through its dialog.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "app/qt/import_dialog.h"
#include "display/axis_limits.h"
#include "display/plot_scene.h"
#include "files/temp_dir.h"
#include "gui_support.h"
#include "support/maker_exports.h"
#include "support/potentiostat_export.h"

namespace ondrel::testing {
namespace {

TEST(MainWindow, ImportBeforeAnyRunPlotsAndEnablesDisplayAndAnalysis) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curve.DAT"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-0.2, 1e-6\r\n0, 3e-6\r\n0.2, 2e-6\r\n");
    file.close();

    GuiDesk d;
    d.trigger("mnuImport");  // cancelled: nothing read in, the menus stay disabled
    EXPECT_FALSE(d.action("mnuDisplay")->isEnabled());
    d.files.patterns.clear();
    d.messages.messages.clear();  // "Error: No data!" of the plot that follows the cancel
    d.files.answers.push_back(path.toStdString());
    d.trigger("mnuImport");
    EXPECT_TRUE(d.messages.messages.empty());
    EXPECT_EQ(d.files.patterns, std::vector<std::string>{"*.DAT"});
    EXPECT_EQ(d.window->state().lastPoint, 3);
    ASSERT_NE(d.window->plotWindow(), nullptr);
    EXPECT_GT(inkPixels(d.window->plotWindow()->picture()), 0) << "the imported curve is plotted";
    EXPECT_TRUE(d.action("mnuDisplay")->isEnabled());  // the measurement is a curve like any other
    EXPECT_TRUE(d.action("mnuData")->isEnabled());
}

}  // namespace
}  // namespace ondrel::testing

namespace ondrel::testing {
namespace {

// Answers the import dialog as a user would, and keeps what it was shown.
class FakeImportChooser : public ImportChooser {
public:
    bool choose(const TextPreview& preview, TextImportChoices& choices) override {
        shown.push_back(preview);
        if (!answer) return false;
        choices = *answer;
        return true;
    }
    std::optional<TextImportChoices> answer;
    std::vector<TextPreview> shown;
};

TEST(ImportDialog, ShowsTheFirstLinesAndPresetsTheGuessedColumnsAndCycle) {
    TextTable table;
    ASSERT_FALSE(readTextTable(potentiostatExport(3, 21), "scan.txt", table));
    qt::ImportDialog dialog(previewOf(table, {}));

    auto* lines = dialog.findChild<QPlainTextEdit*>(QStringLiteral("firstLines"));
    ASSERT_NE(lines, nullptr);
    // The fields stand in aligned columns: the second line's second field starts where the
    // header's "Time (s)" does.
    const QStringList shown = lines->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(shown.size(), 3);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Potential applied (V)  Time (s)")));
    EXPECT_EQ(shown[1].indexOf(QStringLiteral("0.0")), shown[0].indexOf(QStringLiteral("Time (s)")));
    EXPECT_EQ(dialog.potentialBox()->count(), 14);
    EXPECT_EQ(dialog.currentBox()->currentText(), QStringLiteral("12: WE(1).Current (A)"));
    EXPECT_EQ(dialog.potentialBox()->currentText(), QStringLiteral("1: Potential applied (V)"));
    EXPECT_FALSE(dialog.note()->isHidden()) << "two potential columns: the user is asked to check";
    EXPECT_TRUE(dialog.note()->text().contains(QStringLiteral("column 13")));
    EXPECT_EQ(dialog.cycleBox()->currentText(), QStringLiteral("3 (42 points)"));
    EXPECT_EQ(dialog.signBox()->currentIndex(), 0);  // anodic positive

    dialog.potentialBox()->setCurrentIndex(12);
    dialog.cycleBox()->setCurrentIndex(1);
    dialog.signBox()->setCurrentIndex(1);
    const TextImportChoices c = dialog.choices();
    EXPECT_EQ(c.potentialColumn, "13");
    EXPECT_EQ(c.currentColumn, "12");
    EXPECT_EQ(c.cycle, 2);
    EXPECT_EQ(c.sign, CurrentSign::CathodicPositive);
}

TEST(ImportDialog, AFileWithoutCyclesOrHeaderNamesHasNothingToChooseThere) {
    TextTable table;
    ASSERT_FALSE(readTextTable("0,1;1e-6\n0,2;2e-6\n", "two.csv", table));
    qt::ImportDialog dialog(previewOf(table, {}));
    EXPECT_FALSE(dialog.cycleBox()->isEnabled());
    EXPECT_FALSE(dialog.choices().cycle.has_value());  // no cycle to choose
    EXPECT_EQ(dialog.potentialBox()->currentText(), QStringLiteral("1: Column 1"));
    EXPECT_EQ(dialog.choices().sign, CurrentSign::AsIs);  // no header: the program's own sign
    EXPECT_TRUE(dialog.note()->isHidden());
}

// Cycles numbered from 0: the first is chosen as 0, never taken for "the last complete one".
TEST(ImportDialog, CyclesAreChosenAsTheFileNumbersThem) {
    TextTable table;
    ASSERT_FALSE(readTextTable("E/V\tI/A\tCycle\n0.1\t1e-6\t0\n0.2\t2e-6\t0\n0.1\t5e-6\t1\n0.2\t6e-6\t1\n",
                               "cycles.txt", table));
    qt::ImportDialog dialog(previewOf(table, {}));
    ASSERT_EQ(dialog.cycleBox()->count(), 2);
    EXPECT_EQ(dialog.cycleBox()->currentText(), QStringLiteral("1 (2 points)"));  // the last complete
    dialog.cycleBox()->setCurrentIndex(0);
    EXPECT_EQ(dialog.cycleBox()->currentText(), QStringLiteral("0 (2 points)"));
    const TextImportChoices chosen = dialog.choices();
    EXPECT_EQ(chosen.cycle, 0);
    MeasuredCurve curve;
    ASSERT_FALSE(readMeasurement(table, "cycles.txt", chosen, curve));
    EXPECT_EQ(curve.cycle, 0);
    EXPECT_EQ(curve.currents, (std::vector<double>{1e-6, 2e-6}));
}

TEST(MainWindow, ATextExportIsShownBeforeItsImportAndACancelChangesNothing) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("scan.txt")).toStdString();
    writeFile(path, potentiostatExport(2, 101));

    FakeFileDialogs files;
    FakeMessageBox messages;
    FakeImportChooser chooser;
    qt::Services services;
    services.files = &files;
    services.messages = &messages;
    services.importChooser = &chooser;
    qt::MainWindow window(services, '.');
    window.show();
    QAction* import = window.menuBar()->findChild<QAction*>(QStringLiteral("mnuImport"));
    ASSERT_NE(import, nullptr);

    files.answers.push_back(path);
    import->trigger();  // the dialog cancelled
    ASSERT_EQ(chooser.shown.size(), 1u) << (messages.messages.empty() ? "" : messages.messages[0]);
    EXPECT_EQ(chooser.shown[0].choices.currentColumn, "12");
    EXPECT_EQ(chooser.shown[0].choices.cycle, 2);
    EXPECT_EQ(window.state().curveCount, 0);
    messages.messages.clear();  // "Error: No data!" of the plot that follows the cancel

    TextImportChoices answer;
    answer.potentialColumn = "13";
    answer.currentColumn = "12";
    answer.cycle = 1;
    chooser.answer = answer;
    files.answers.push_back(path);
    import->trigger();
    EXPECT_TRUE(messages.messages.empty()) << (messages.messages.empty() ? "" : messages.messages[0]);
    EXPECT_EQ(window.state().curveCount, 1);
    EXPECT_EQ(window.state().record(1).lastPoint, 202);
    EXPECT_EQ(window.state().record(1).settings.scanCycles, 1.0);  // a cyclic scan: it turns back
    EXPECT_EQ(window.state().record(1).settings.sweepPointCount, 101);
    QAction* findPeak = window.menuBar()->findChild<QAction*>(QStringLiteral("mnuFindPeak"));
    ASSERT_NE(findPeak, nullptr);
    EXPECT_TRUE(findPeak->isEnabled());
}

// A text export of a current against time (Cottrell's, in µA every 10 ms) is read at once, no
// columns to choose, into a chronoamperogram: its X the time, the plot's axis "t /s".
TEST(MainWindow, ATimeAndCurrentExportImportsAsAChronoamperogram) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("ca.txt")).toStdString();
    std::string text = "Time (s)\tCurrent (\xC2\xB5" "A)\n";
    const auto cottrell = [](double t) { return 96484.6 * 1e-6 * std::sqrt(1e-5 / (M_PI * t)); };
    for (int i = 1; i <= 100; ++i)
        text += std::to_string(0.01 * i) + "\t" + std::to_string(1e6 * cottrell(0.01 * i)) + "\n";
    writeFile(path, text);

    FakeFileDialogs files;
    FakeMessageBox messages;
    FakeImportChooser chooser;
    qt::Services services;
    services.files = &files;
    services.messages = &messages;
    services.importChooser = &chooser;
    qt::MainWindow window(services, '.');
    window.show();
    files.answers.push_back(path);
    window.menuBar()->findChild<QAction*>(QStringLiteral("mnuImport"))->trigger();
    EXPECT_TRUE(chooser.shown.empty());
    EXPECT_TRUE(messages.messages.empty()) << (messages.messages.empty() ? "" : messages.messages[0]);
    const AppState& s = window.state();
    ASSERT_EQ(s.curveCount, 1);
    EXPECT_EQ(s.record(1).settings.methodCode, kMethodCA);
    ASSERT_EQ(s.record(1).lastPoint, 100);
    for (int i = 1; i <= 100; i += 9) {
        EXPECT_NEAR(s.X(i, 1), 0.01 * i, 1e-9) << i;
        EXPECT_NEAR(s.Y(i, 1) / cottrell(0.01 * i), 1.0, 1e-4) << i;
    }
    auto plotted = std::make_unique<AppState>(s);
    const PlotScene scene = composePlot(*plotted, computeAxisLimits(*plotted));
    EXPECT_EQ(scene.labels.back(), "t /s");
}

// The makers' formats in the dialog: the columns by name, the cycles or scans with their
// points, and the unit each chosen column is converted from.
TEST(ImportDialog, ShowsGamryColumnsByNameWithTheirCyclesAndUnits) {
    TextTable table;
    ASSERT_FALSE(readTextTable(gamryDta({{"CURVE1", 1, 11}, {"CURVE2", 2, 11}}), "cv.DTA", table));
    qt::ImportDialog dialog(previewOf(table, {}));
    EXPECT_EQ(dialog.potentialBox()->currentText(), QStringLiteral("3: Vf (V vs. Ref.)"));
    EXPECT_EQ(dialog.currentBox()->currentText(), QStringLiteral("4: Im (A)"));
    ASSERT_EQ(dialog.cycleBox()->count(), 2);
    EXPECT_EQ(dialog.cycleBox()->itemText(0), QStringLiteral("1 (11 points)"));
    EXPECT_EQ(dialog.cycleBox()->currentText(), QStringLiteral("2 (11 points)"));
    EXPECT_EQ(dialog.units()->text(), QStringLiteral("Potential in V; current in A."));
    auto* lines = dialog.findChild<QPlainTextEdit*>(QStringLiteral("firstLines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->toPlainText().startsWith(QStringLiteral("Pt  T")));
}

TEST(ImportDialog, OffersPalmSensScansSideBySideAndTheirColumnsFollowTheScan) {
    std::string text;
    ASSERT_FALSE(decodedText(utf16Text(palmSensCsv({11, 11, 7}), true), "scan.csv", text));
    TextTable table;
    ASSERT_FALSE(readTextTable(text, "scan.csv", table));
    qt::ImportDialog dialog(previewOf(table, {}));
    ASSERT_EQ(dialog.cycleBox()->count(), 3);
    EXPECT_EQ(dialog.cycleBox()->currentText(),
              QStringLiteral("Scan 2 (11 points): Cyclic Voltammetry: CV I vs E Scan 2"));
    EXPECT_EQ(dialog.cycleBox()->itemText(2).left(17), QStringLiteral("Scan 3 (7 points)"));
    EXPECT_EQ(dialog.potentialBox()->currentText(), QStringLiteral("3: V (scan 2)"));
    EXPECT_EQ(dialog.currentBox()->currentText(), QString::fromUtf8("4: \xC2\xB5"
                                                                    "A (scan 2)"));
    EXPECT_EQ(dialog.units()->text(), QString::fromUtf8("Potential in V; current in \xC2\xB5"
                                                        "A, converted to A."));
    EXPECT_TRUE(dialog.note()->isHidden());

    dialog.cycleBox()->setCurrentIndex(0);  // scan 1: its columns follow
    const TextImportChoices chosen = dialog.choices();
    EXPECT_EQ(chosen.potentialColumn, "1");
    EXPECT_EQ(chosen.currentColumn, "2");
    EXPECT_EQ(chosen.cycle, 1);
    MeasuredCurve curve;
    ASSERT_FALSE(readMeasurement(table, "scan.csv", chosen, curve));
    EXPECT_EQ(curve.cycle, 1);
    ASSERT_EQ(curve.currents.size(), 11u);
    EXPECT_NEAR(curve.currents[0], cycleCurrent(1, 0), 1e-15);
}

}  // namespace
}  // namespace ondrel::testing
