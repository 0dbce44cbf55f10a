// The Mechanism dialog's written mechanism: the text checked as it is typed, the tables built from
// it, Simulate as ondrel-sim runs the same text, Show as Text, Save and Open Mechanism, the Fit
// dialog's rows.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "files/temp_dir.h"
#include "gui_support.h"
#include "params/mechanism_text.h"

namespace ondrel {
namespace {

using testing::GuiDesk;

// The Mechanism dialog shown, with "Written mechanism" chosen and `text` typed.
qt::MechanismDialog* written(GuiDesk& d, const char* text) {
    d.trigger("mnuMechamism");
    qt::MechanismDialog* dialog = d.window->mechanismDialog();
    GuiDesk::click(dialog, "mechWritten");
    dialog->textEditor()->setPlainText(QString::fromUtf8(text));
    return dialog;
}

QString cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Typing into a cell as the user does: the text of its item changes.
void typeCell(QTableWidget* table, int row, int column, const char* text) {
    table->item(row, column)->setText(QString::fromLatin1(text));
}

TEST(MechanismDialogWritten, AFaultyStepShowsItsNumberAndTheReasonUnderTheText) {
    GuiDesk d;
    qt::MechanismDialog* dialog = written(d, "A + e = B\nB + B + C -> D");
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("writtenFrame"))->isVisible());
    EXPECT_EQ(dialog->checkLabel()->text().toStdString(),
              "Step 2 (B + B + C -> D): more than two reactants; a step takes at most two molecules a side.");
    EXPECT_FALSE(dialog->stepsTable()->isEnabled());
    // Mended, the line says what it read.
    dialog->textEditor()->setPlainText(QStringLiteral("A + e = B\nB + C -> D"));
    EXPECT_EQ(dialog->checkLabel()->text().toStdString(), "4 species, 2 steps.");
    EXPECT_TRUE(dialog->stepsTable()->isEnabled());
    // A value the step cannot take is named as well.
    typeCell(dialog->stepsTable(), 1, 4, "-5");
    EXPECT_EQ(dialog->checkLabel()->text().toStdString(), "kf.2: must not be negative.");
}

TEST(MechanismDialogWritten, TheTablesFollowTheTextAndKeepTheTypedValues) {
    GuiDesk d;
    qt::MechanismDialog* dialog = written(d, "A + e = B; B = C");
    QTableWidget* species = dialog->speciesTable();
    QTableWidget* steps = dialog->stepsTable();
    ASSERT_EQ(species->rowCount(), 3);
    EXPECT_EQ(cell(species, 2, 0), "C");
    EXPECT_EQ(cell(species, 0, 2), "0.001");  // the first species' default bulk
    EXPECT_EQ(species->horizontalHeaderItem(1)->text(), QString::fromUtf8("D (cm\xC2\xB2/s)"));
    EXPECT_EQ(steps->horizontalHeaderItem(1)->text(), QString::fromUtf8("E\xC2\xB0 (V)"));
    ASSERT_EQ(steps->rowCount(), 2);
    EXPECT_EQ(cell(steps, 1, 0), "2: B = C");
    EXPECT_EQ(cell(steps, 1, 6), "1000");                          // K's default
    EXPECT_EQ(steps->item(0, 4)->flags(), Qt::NoItemFlags);        // an electron transfer has no kf
    EXPECT_TRUE(steps->item(1, 4)->flags() & Qt::ItemIsEditable);  // a chemical step has

    typeCell(steps, 1, 4, "100");  // kf.2
    typeCell(steps, 1, 5, "2");    // kb.2: K then follows
    EXPECT_EQ(cell(steps, 1, 6), "50");
    MechanismSettings s = dialog->settings();
    EXPECT_TRUE(s.written);
    EXPECT_EQ(s.mechanismValues,
              (std::vector<std::pair<std::string, std::string>>{{"kf.2", "100"}, {"kb.2", "2"}}));

    // A third step, written after them: a row of its own, the values typed kept.
    dialog->textEditor()->setPlainText(QStringLiteral("A + e = B; B = C; C + 2e = D"));
    ASSERT_EQ(steps->rowCount(), 3);
    ASSERT_EQ(species->rowCount(), 4);
    EXPECT_EQ(cell(steps, 2, 0), "3: C + 2e = D");
    EXPECT_EQ(cell(steps, 1, 4), "100");
    // Step 2 gone for a while: its values no longer count, and come back with it.
    dialog->textEditor()->setPlainText(QStringLiteral("A + e = B"));
    EXPECT_TRUE(dialog->settings().mechanismValues.empty());
    dialog->textEditor()->setPlainText(QStringLiteral("A + e = B; B = C"));
    EXPECT_EQ(dialog->settings().mechanismValues.size(), 2u);
    // The tick box is the run's equilibrate.
    GuiDesk::click(dialog, "equilibrate");
    EXPECT_FALSE(dialog->settings().equilibrate);
}

// The Experimental dialog's sweep, then the written mechanism from the dialog: the curve of
// ondrel-sim's run of the same text and values, point for point.
TEST(MechanismDialogWritten, SimulateGivesTheCurveOfOndrelSimWithTheSameText) {
    GuiDesk d;
    qt::MechanismDialog* dialog = written(d, "A + e = B; B + Z -> A + Y");
    // C.Z and kf.2 typed into their cells.
    typeCell(dialog->speciesTable(), 2, 2, "0.05");
    typeCell(dialog->stepsTable(), 1, 4, "30");
    d.trigger("mnuSimulate");
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
    const AppState& gui = d.window->state();

    std::ostringstream out, err;
    std::vector<double> expected;
    runCliCommands({"mechanism-text=A + e = B; B + Z -> A + Y", "C.Z=0.05", "kf.2=30", "simulate"}, out, err,
                   [&](const CliLeft& left) {
                       for (int i = 1; i <= left.state.pointCount; ++i)
                           expected.push_back(left.state.Y(i, 1));
                   });
    ASSERT_EQ(gui.pointCount, static_cast<int>(expected.size())) << err.str();
    ASSERT_GT(expected.size(), 10u);
    for (int i = 1; i <= gui.pointCount; ++i)
        EXPECT_EQ(gui.Y(i, 1), expected[static_cast<std::size_t>(i - 1)]) << i;
}

// The pulse techniques run the written mechanism where they simulate the mechanism of the LSV
// list, which then shows it; with their closed-form couples they show and run those alone.
TEST(MechanismDialogWritten, PulsesSimulatingTheLsvMechanismRunTheWrittenOne) {
    GuiDesk d;
    qt::MechanismDialog* dialog = written(d, "A + e = B; B -> A");
    const QWidget* frame = dialog->findChild<QWidget*>(QStringLiteral("writtenFrame"));
    GuiDesk::click(dialog, "NPV");
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(writtenMechanismRuns(dialog->settings()));
    GuiDesk::click(dialog, "mech2_4");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(writtenMechanismRuns(dialog->settings()));
    d.trigger("mnuSimulate");
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
    EXPECT_TRUE(d.window->state().writtenMechanismOn);
}

// The text is written for the direction of the run: the default sweep runs upwards, where the
// built-in A + ne = B oxidises A; the same mechanism swept downwards reduces it. Either text
// simulates the built-in's curve.
TEST(MechanismDialogWritten, ShowAsTextWritesTheChosenBuiltInWithTheExperimentalValues) {
    for (const bool upwards : {true, false}) {
        GuiDesk d;
        d.trigger("mnuExperimental");
        GuiDesk::type(d.window->experimentalDialog(), "kf_1", "5");
        if (!upwards) {
            GuiDesk::type(d.window->experimentalDialog(), "Estart", "0.3");
            GuiDesk::type(d.window->experimentalDialog(), "Eend", "-0.3");
        }
        d.trigger("mnuMechamism");
        qt::MechanismDialog* dialog = d.window->mechanismDialog();
        GuiDesk::click(dialog, "mech_6");
        GuiDesk::click(dialog, "engine_Implicit");  // the engine a written mechanism runs on
        d.trigger("mnuSimulate");
        ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
        std::vector<double> builtin;
        for (int i = 1; i <= d.window->state().pointCount; ++i) builtin.push_back(d.window->state().Y(i, 1));

        GuiDesk::click(dialog, "showAsText");
        const MechanismSettings s = dialog->settings();
        EXPECT_TRUE(s.written);
        EXPECT_EQ(dialog->textEditor()->toPlainText().toStdString(),
                  upwards ? "A = B + e; B = C" : "A + e = B; B = C");
        EXPECT_EQ(cell(dialog->stepsTable(), 1, 4), "5");
        EXPECT_FALSE(s.equilibrate);  // the built-ins start from the bulk as typed
        // It runs, as the built-in does.
        d.trigger("mnuSimulate");
        ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
        const AppState& text = d.window->state();
        ASSERT_EQ(static_cast<std::size_t>(text.pointCount), builtin.size());
        double largest = 0.0;
        for (double y : builtin) largest = std::max(largest, std::fabs(y));
        for (int i = 1; i <= text.pointCount; ++i)
            ASSERT_NEAR(text.Y(i, 1), builtin[static_cast<std::size_t>(i - 1)], 1e-6 * largest)
                << (upwards ? "upwards, point " : "downwards, point ") << i;
    }
}

TEST(MechanismDialogWritten, SaveThenOpenMechanismRoundTripsAndABadFileChangesNothing) {
    GuiDesk d;
    testing::TempDir dir;
    const std::string file = dir.file("square.txt");
    // A built-in mechanism chosen: nothing to save, and no file asked for.
    d.trigger("mnuSaveMechanism");
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_NE(d.messages.messages[0].find("no written mechanism chosen"), std::string::npos);
    EXPECT_TRUE(d.files.patterns.empty());
    d.messages.messages.clear();
    qt::MechanismDialog* dialog = written(d, "A + e = B; A = C; B = D; C + e = D");
    typeCell(dialog->stepsTable(), 1, 6, "1");    // K.2
    typeCell(dialog->stepsTable(), 2, 6, "100");  // K.3
    typeCell(dialog->speciesTable(), 1, 1, "7e-06");
    GuiDesk::click(dialog, "equilibrate");
    const MechanismSettings saved = dialog->settings();
    d.files.answers = {file};
    d.trigger("mnuSaveMechanism");
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
    EXPECT_EQ(d.files.patterns.back(), "*.txt");

    // A fresh dialog, then the file: the same mechanism, which simulates the same.
    dialog->textEditor()->setPlainText(QStringLiteral("A + e = B"));
    GuiDesk::click(dialog, "mech_1");
    d.files.answers = {file};
    d.trigger("mnuOpenMechanism");
    ASSERT_TRUE(d.messages.messages.empty()) << d.messages.messages.front();
    const MechanismSettings opened = dialog->settings();
    EXPECT_TRUE(opened.written);
    EXPECT_FALSE(opened.equilibrate);
    ReactionScheme a, b;
    ASSERT_FALSE(writtenScheme(saved, a).has_value());
    ASSERT_FALSE(writtenScheme(opened, b).has_value());
    EXPECT_EQ(mechanismText(a), mechanismText(b));
    for (const SchemeParameter& p : schemeParameters(a))
        EXPECT_EQ(schemeParameter(b, p.name), p.value) << p.name;
    EXPECT_EQ(cell(dialog->stepsTable(), 2, 6).toDouble(), 100.0);

    // A malformed file: its line and reason, and the dialog as it was.
    testing::writeFile(dir.file("bad.txt"), "step A + e = B\nstep B -> C\nkf.2 = fast\n");
    d.files.answers = {dir.file("bad.txt")};
    d.trigger("mnuOpenMechanism");
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_NE(d.messages.messages[0].find("Line 3: kf.2: \"fast\" is not a number."), std::string::npos)
        << d.messages.messages[0];
    EXPECT_EQ(dialog->settings().mechanismText, opened.mechanismText);
    EXPECT_EQ(dialog->settings().mechanismValues, opened.mechanismValues);
}

TEST(MechanismDialogWritten, TheFitDialogOffersEveryParameterOfTheTable) {
    GuiDesk d;
    written(d, "A + e = B; B -> C");
    d.trigger("mnuSimulate");
    d.trigger("mnuFit");
    qt::FitDialog* fit = d.window->fitDialog();
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->writtenNames(), (std::vector<std::string>{"D.A", "C.A", "D.B", "C.B", "D.C", "C.C", "E0.1",
                                                             "ks.1", "alpha.1", "kf.2"}));
    EXPECT_EQ(fit->row("E0.1").fit->text(), QString::fromUtf8("E\xC2\xB0 of step 1 (V)"));
    EXPECT_EQ(fit->row("kf.2").fit->text(), QStringLiteral("kf of step 2 (1/s)"));
    EXPECT_EQ(fit->row("kf.2").start->text(), QStringLiteral("0"));
    EXPECT_TRUE(fit->row("E0.1").fit->isVisible());
    EXPECT_FALSE(fit->row("Eze1").fit->isVisible());  // the twelve's rows make way
    EXPECT_TRUE(fit->row("Cdl").fit->isVisible());
}

}  // namespace
}  // namespace ondrel
