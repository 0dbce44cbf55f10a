// The main window: its menu tree and enabled states, and the routing of the commands.
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>

#include "files/temp_dir.h"
#include "gui_support.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_message_box.h"

namespace ondrel::testing {
namespace {

struct MenuItem {
    const char* name;
    const char* caption;  // "-" a separator
};
struct Menu {
    const char* name;
    const char* caption;
    std::vector<MenuItem> items;
};

const std::vector<Menu> kMenuBar = {
    {"mnuFile",
     "&File",
     {{"mnuOpen", "&Open"},
      {"mnuSave", "&Save"},
      {"mnuBarSession", "-"},
      {"mnuOpenSession", "Ope&n Session..."},
      {"mnuSaveSession", "Sa&ve Session..."},
      {"mnuBarMechanism", "-"},
      {"mnuOpenMechanism", "Open &Mechanism..."},
      {"mnuSaveMechanism", "Save Mec&hanism..."},
      {"mnuBar1", "-"},
      {"mnuImport", "&Import Data"},
      {"mnuExport", "&Export Data"},
      {"mnuBar2", "-"},
      {"mnuCopyto", "&Copy to Clipboard"},
      {"mnuPrint", "&Print"},
      {"mnuBar3", "-"},
      {"mnuExit", "E&xit"}}},
    {"mnuParameter", "&Parameter", {{"mnuMechamism", "&Mechamism"}, {"mnuExperimental", "&Experimental"}}},
    {"mnuRun", "&Run", {{"mnuSimulate", "&Simulate"}}},
    {"mnuDisplay",
     "&Display",
     {{"mnuOption", "&Option"},
      {"mnuPlot", "&Plot"},
      {"mnuNextCurve", "&Next Curve"},
      {"mnuBarResult", "-"},
      {"mnuResult", "&Result Window"}}},
    {"mnuData",
     "&Analysis",
     {{"mnuFindPeak", "&Find Peak"},
      {"mnuSemi", "&Semi-Derivative"},
      {"mnuSemiInte", "S&emi-Intergral"},
      {"mnuDerivative", "&Derivative"},
      {"mnuIntegral", "&Integral"},
      {"mnuBarFit", "-"},
      {"mnuFit", "Fi&t..."}}},
    {"mnuHelp", "&Help", {{"mnuContent", "&Content"}, {"mnuAbout", "&About"}}},
};

// Menus and items that are enabled, before and after the first run.
void expectEnabledStates(const GuiDesk& d, bool afterRun) {
    for (const Menu& menu : kMenuBar) {
        const bool menuEnabled = afterRun || (std::string_view(menu.name) != "mnuDisplay" &&
                                              std::string_view(menu.name) != "mnuData");
        EXPECT_EQ(d.action(menu.name)->isEnabled(), menuEnabled) << menu.name;
        for (const MenuItem& item : menu.items) {
            const bool never =
                std::string_view(item.name) == "mnuOpen" || std::string_view(item.name) == "mnuContent";
            EXPECT_EQ(d.action(item.name)->isEnabled(), !never) << item.name;
        }
    }
}

TEST(MainWindow, MenuBarHasTheCaptionsMnemonicsAndSeparatorsInOrder) {
    GuiDesk d;
    const QList<QAction*> menus = d.window->menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(kMenuBar.size()));
    for (std::size_t m = 0; m < kMenuBar.size(); ++m) {
        const Menu& expected = kMenuBar[m];
        QAction* menuAction = menus[static_cast<qsizetype>(m)];
        EXPECT_EQ(menuAction->objectName().toStdString(), expected.name);
        EXPECT_EQ(menuAction->text().toStdString(), expected.caption);
        const QList<QAction*> items = menuAction->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.items.size())) << expected.name;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            QAction* item = items[static_cast<qsizetype>(i)];
            EXPECT_EQ(item->objectName().toStdString(), expected.items[i].name);
            if (std::string_view(expected.items[i].caption) == "-")
                EXPECT_TRUE(item->isSeparator()) << expected.items[i].name;
            else
                EXPECT_EQ(item->text().toStdString(), expected.items[i].caption);
        }
    }
    // The character after "&" is the keyboard mnemonic.
    EXPECT_EQ(QKeySequence::mnemonic(d.action("mnuRun")->text()), QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_EQ(QKeySequence::mnemonic(d.action("mnuExit")->text()), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_EQ(QKeySequence::mnemonic(d.action("mnuSemiInte")->text()), QKeySequence(Qt::ALT | Qt::Key_E));
}

TEST(MainWindow, DisplayAndAnalysisOpenOnlyAfterTheFirstRun) {
    GuiDesk d;
    expectEnabledStates(d, false);
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
    EXPECT_EQ(d.window->state().curveCount, 1);
    expectEnabledStates(d, true);
    // The run printed to the Result window and plotted.
    ASSERT_NE(d.window->resultWindow(), nullptr);
    EXPECT_EQ(d.window->resultWindow()->lines().front().rfind("No. of curve=", 0), 0u);
    ASSERT_NE(d.window->plotWindow(), nullptr);
}

TEST(MainWindow, NextCurveCyclesThroughTheStoredCurves) {
    GuiDesk d;
    d.choosePulse("NPV", 1);
    d.trigger("mnuSimulate");
    d.trigger("mnuNextCurve");
    EXPECT_EQ(d.window->state().currentCurve, 1) << "one stored curve stays 1";

    d.trigger("mnuOption");
    d.click(d.window->optionDialog(), "overlap");  // read by each run, without OK
    d.trigger("mnuSimulate");
    d.trigger("mnuSimulate");
    ASSERT_EQ(d.window->state().curveCount, 3);
    ASSERT_EQ(d.window->state().currentCurve, 3);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        d.trigger("mnuNextCurve");
        seen.push_back(d.window->state().currentCurve);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1}));
}

TEST(MainWindow, SimulateUsesAMechanismChoiceMadeWithoutOk) {
    GuiDesk d;
    d.choosePulse("NPV", 2);  // the dialog stays open; OK is never pressed
    d.trigger("mnuSimulate");
    const AppState& s = d.window->state();
    EXPECT_EQ(s.methodCode, kMethodNPV);
    EXPECT_EQ(s.speciesCount, 2);
    EXPECT_EQ(s.partialCount, 2);
    EXPECT_TRUE(d.window->mechanismDialog()->isVisible());
}

// A dialog closed through its frame is gone; the next use starts from the defaults.
TEST(MainWindow, ClosedDialogsComeBackWithTheirDefaults) {
    struct Case {
        const char* menu;
        const char* control;
        std::function<QWidget*(qt::MainWindow&)> dialog;
        std::function<void(QWidget*)> change;
        std::function<bool(QWidget*)> isDefault;
    };
    auto text = [](const char* box, const char* value) {
        return
            [=](QWidget* w) { return GuiDesk::control<QLineEdit>(w, box)->text() == QLatin1String(value); };
    };
    const Case cases[] = {
        {"mnuExperimental", "Estart", [](qt::MainWindow& m) -> QWidget* { return m.experimentalDialog(); },
         [](QWidget* w) { GuiDesk::type(w, "Estart", "-0.5"); }, text("Estart", "-0.3")},
        {"mnuMechamism", "PDNPV", [](qt::MainWindow& m) -> QWidget* { return m.mechanismDialog(); },
         [](QWidget* w) { GuiDesk::click(w, "PDNPV"); },
         [](QWidget* w) { return GuiDesk::control<QRadioButton>(w, "LSV")->isChecked(); }},
        {"mnuOption", "Yauto", [](qt::MainWindow& m) -> QWidget* { return m.optionDialog(); },
         [](QWidget* w) {
             GuiDesk::click(w, "Yauto");
             GuiDesk::type(w, "YmaxText", "5");
         },
         [](QWidget* w) {
             return GuiDesk::control<QCheckBox>(w, "Yauto")->isChecked() &&
                    GuiDesk::control<QLineEdit>(w, "YmaxText")->text() == QLatin1String("0.01");
         }},
    };
    GuiDesk d;
    d.action("mnuDisplay")->setEnabled(true);
    for (const Case& c : cases) {
        d.trigger(c.menu);
        QWidget* first = c.dialog(*d.window);
        ASSERT_NE(first, nullptr) << c.menu;
        ASSERT_TRUE(c.isDefault(first)) << c.menu;
        c.change(first);
        ASSERT_FALSE(c.isDefault(first)) << c.menu;
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.dialog(*d.window), nullptr) << c.menu;
        d.trigger(c.menu);
        ASSERT_NE(c.dialog(*d.window), nullptr);
        EXPECT_TRUE(c.isDefault(c.dialog(*d.window))) << c.menu;
    }
}

TEST(MainWindow, ClosedExperimentalDialogRunsTheNextSimulationWithDefaults) {
    GuiDesk d;
    d.choosePulse("DPV", 1);
    d.trigger("mnuExperimental");
    GuiDesk::type(d.window->experimentalDialog(), "Eend", "0.1");
    d.window->experimentalDialog()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d.trigger("mnuSimulate");
    EXPECT_EQ(d.window->state().Eend, 0.3);
}

TEST(MainWindow, RefusedEStepKeepsTheExperimentalDialogOpenWithTheTypedText) {
    GuiDesk d;
    d.trigger("mnuExperimental");
    QWidget* dialog = d.window->experimentalDialog();
    GuiDesk::type(dialog, "Estep", "five mV");
    GuiDesk::type(dialog, "Eend", "0.4");
    GuiDesk::click(dialog, "OK");
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_NE(d.messages.messages.front().find("E step"), std::string::npos) << d.messages.messages.front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(GuiDesk::control<QLineEdit>(dialog, "Estep")->text(), QStringLiteral("five mV"));
    EXPECT_EQ(GuiDesk::control<QLineEdit>(dialog, "Eend")->text(), QStringLiteral("0.4"));
    EXPECT_FALSE(d.window->state().Eend.assigned()) << "a refused reading changes nothing";

    GuiDesk::type(dialog, "Estep", "-0.002");
    GuiDesk::click(dialog, "OK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(d.window->state().Estep, 0.002);
    EXPECT_EQ(d.window->state().Eend, 0.4);
}

TEST(MainWindow, FileCommandsPresetTheirDialogsWithTheNamePattern) {
    GuiDesk d;
    d.printer.present = false;
    for (const char* item : {"mnuSave", "mnuExport", "mnuImport", "mnuPrint"})
        d.trigger(item);  // all cancelled
    EXPECT_EQ(d.files.patterns, (std::vector<std::string>{"*.PAR", "*.DAT", "*.DAT", "*.pdf"}));
}

TEST(MainWindow, QtFileDialogIsPresetWithThePattern) {
    QFileDialog dialog;
    qt::presetFileDialog(dialog, "*.PAR", QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.nameFilters().front(), QStringLiteral("*.PAR"));
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("*.PAR"));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    qt::presetFileDialog(dialog, "*.DAT", QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("*.DAT"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
}

TEST(MainWindow, AboutWritesItsLinesAfreshEachTime) {
    GuiDesk d;
    d.trigger("mnuAbout");
    d.trigger("mnuAbout");
    ASSERT_NE(d.window->aboutWindow(), nullptr);
    const auto& lines = d.window->aboutWindow()->lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string(53, '*'));
    EXPECT_EQ(lines[1], "Ondrel         Version 2.5");
    EXPECT_FALSE(lines[2].empty());
    EXPECT_EQ(lines[3], "");
    EXPECT_FALSE(lines[4].empty());
    EXPECT_EQ(lines[5], std::string(54, '*'));
    EXPECT_TRUE(d.window->aboutWindow()->isVisible());
    const QFontMetrics fm(d.window->aboutWindow()->font());
    for (const std::string& line : lines)
        EXPECT_LT(fm.horizontalAdvance(QString::fromStdString(line)), d.window->aboutWindow()->width() - 8)
            << "fits the fixed window: " << line;
}

TEST(MainWindow, TransformationsRedrawThePlot) {
    GuiDesk d;
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    for (const char* item : {"mnuDerivative", "mnuIntegral", "mnuSemi", "mnuSemiInte"}) {
        const QImage before = d.window->plotWindow()->picture();
        d.trigger(item);
        EXPECT_TRUE(d.messages.messages.empty()) << item;
        EXPECT_NE(d.window->plotWindow()->picture(), before) << item;
        EXPECT_GT(inkPixels(d.window->plotWindow()->picture()), 0) << item;
    }
}

TEST(MainWindow, PlotsAndFindPeakBringTheirWindowsToTheFront) {
    GuiDesk d;
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    auto* mdi = d.window->findChild<QMdiArea*>();
    ASSERT_NE(mdi->activeSubWindow(), nullptr);
    EXPECT_EQ(mdi->activeSubWindow()->widget(), d.window->plotWindow()) << "the run plots last";
    d.trigger("mnuFindPeak");
    EXPECT_EQ(mdi->activeSubWindow()->widget(), d.window->resultWindow());
    d.trigger("mnuPlot");
    EXPECT_EQ(mdi->activeSubWindow()->widget(), d.window->plotWindow());
}

TEST(MainWindow, QtMessageBoxShowsTheTextAndIconTitledWithTheApplication) {
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
    } seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->windowTitle(), box->text(), box->icon(), box->buttons()};
            box->accept();
        }
    });
    poll.start(10);
    qt::QtMessageBox messages;
    messages.show("Error: No data!", platform::MessageIcon::Question);
    EXPECT_EQ(seen.title, QCoreApplication::applicationName());
    EXPECT_EQ(seen.text, QStringLiteral("Error: No data!"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons.size(), 1);
}

TEST(MainWindow, ExitClosesTheWindowWithoutAQuestion) {
    GuiDesk d;
    d.trigger("mnuExit");
    EXPECT_FALSE(d.window->isVisible());
    EXPECT_TRUE(d.messages.messages.empty());
}

TEST(MainWindow, InitialSizesFollowTheTwips) {
    GuiDesk d;
    const double dpi = d.window->screen()->logicalDotsPerInchX();
    EXPECT_NEAR(d.window->width(), 7875 * dpi / 1440, 1.0);
    d.trigger("mnuAbout");
    EXPECT_NEAR(d.window->aboutWindow()->width(), 6075 * dpi / 1440, 1.0);
}

// File > Save Session... and Open Session... in a new window: the plot, the Result lines and the
// three dialogs come back, and the menus of a window with curves open.
TEST(MainWindow, ASavedSessionOpensWithItsPlotResultLinesAndDialogs) {
    TempDir dir;
    const std::string path = dir.file("work.ondrel");
    {
        GuiDesk d;
        d.choosePulse("DPV", 2);
        d.trigger("mnuExperimental");
        GuiDesk::type(d.window->experimentalDialog(), "Eze_1", "0.0421");
        d.trigger("mnuOption");
        GuiDesk::click(d.window->optionDialog(), "overlap");
        d.trigger("mnuSimulate");
        ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
        d.files.answers = {path};
        d.trigger("mnuSaveSession");
        ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
        EXPECT_EQ(d.files.patterns.back(), "*.ondrel");
    }
    GuiDesk o;
    o.files.answers = {path};
    o.trigger("mnuOpenSession");
    ASSERT_TRUE(o.messages.messages.empty()) << o.messages.messages.front();
    EXPECT_EQ(o.window->state().curveCount, 1);
    expectEnabledStates(o, true);
    ASSERT_NE(o.window->plotWindow(), nullptr);
    ASSERT_NE(o.window->resultWindow(), nullptr);
    EXPECT_EQ(o.window->resultWindow()->lines().front().rfind("No. of curve=", 0), 0u);
    ASSERT_NE(o.window->experimentalDialog(), nullptr);
    EXPECT_EQ(o.window->experimentalDialog()->settings().Eze[1], "0.0421");
    ASSERT_NE(o.window->mechanismDialog(), nullptr);
    EXPECT_EQ(o.window->mechanismDialog()->settings().technique, Technique::DPV);
    EXPECT_EQ(o.window->mechanismDialog()->settings().pulseMechanism, 2);
    ASSERT_NE(o.window->optionDialog(), nullptr);
    EXPECT_TRUE(o.window->optionDialog()->settings().overlap);
}

}  // namespace
}  // namespace ondrel::testing
