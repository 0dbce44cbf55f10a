// Analysis > Fit: the dialog's rows and texts, a fit run off the window's thread with its
// results shown, and Cancel in the middle of a fit leaving everything as it was.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "gui_support.h"
#include "platform/qt/result_window.h"

namespace ondrel {
namespace {

using testing::GuiDesk;

// A simulated cyclic curve with E° 0.04 V, the Experimental dialog then set back to E° 0.
void measuredCurve(GuiDesk& d) {
    d.trigger("mnuExperimental");
    GuiDesk::click(d.window->experimentalDialog(), "option10");  // Cyclic
    GuiDesk::type(d.window->experimentalDialog(), "Eze_1", "0.04");
    GuiDesk::type(d.window->experimentalDialog(), "ks_1", "0.05");
    d.trigger("mnuSimulate");
    GuiDesk::type(d.window->experimentalDialog(), "Eze_1", "0");
    GuiDesk::type(d.window->experimentalDialog(), "ks_1", "1");
}

TEST(FitDialog, ShowsTheMechanismsParametersWithTheDialogsTexts) {
    GuiDesk d;
    measuredCurve(d);
    d.trigger("mnuFit");
    qt::FitDialog* fit = d.window->fitDialog();
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->windowTitle(), QStringLiteral("Fit"));
    // Mechanism 1: one electron transfer, species A and B, no homogeneous reaction.
    for (const char* used : {"Eze1", "ks1", "alph1", "D1", "D2", "C1", "C2", "Cdl", "Ru", "ARE"})
        EXPECT_TRUE(fit->row(used).fit->isVisibleTo(fit)) << used;
    for (const char* unused : {"Eze2", "ks3", "D3", "C4", "kf1", "Keq1"})
        EXPECT_FALSE(fit->row(unused).fit->isVisibleTo(fit)) << unused;
    EXPECT_EQ(fit->row("Eze1").start->text(), QStringLiteral("0"));
    EXPECT_EQ(fit->row("ks1").start->text(), QStringLiteral("1"));
    EXPECT_EQ(fit->row("D1").start->text(), QStringLiteral("1e-5"));
    // The rows are named as the Experimental dialog names the fields; ondrel-sim's names in tooltips.
    const std::pair<const char*, const char*> captions[] = {{"Eze1", "E\u00B0 (V) of reaction 1"},
                                                            {"alph1", "\u03B1 of reaction 1"},
                                                            {"D2", "D (cm \u00B2/s) of species B"},
                                                            {"Cdl", "Cdl (F/cm2)"},
                                                            {"ARE", "Area (cm \u00B2)"}};
    for (const auto& [name, caption] : captions) {
        EXPECT_EQ(fit->row(name).fit->text(), QString::fromUtf8(caption)) << name;
        EXPECT_TRUE(fit->row(name).fit->toolTip().startsWith(QString::fromLatin1(name) + " in ondrel-sim"))
            << name;
    }
    // Empty bounds show the default ones around the start, and follow it.
    EXPECT_EQ(fit->row("Eze1").lower->placeholderText(), QStringLiteral("-0.5"));
    EXPECT_EQ(fit->row("Eze1").upper->placeholderText(), QStringLiteral("0.5"));
    fit->row("Eze1").start->setText(QStringLiteral("0.1"));
    EXPECT_EQ(fit->row("Eze1").upper->placeholderText(), QStringLiteral("0.6"));
    EXPECT_EQ(fit->row("alph1").lower->placeholderText(), QStringLiteral("0.01"));
    EXPECT_FALSE(fit->resultsTable()->isVisibleTo(fit)) << "no results before a fit";
}

TEST(FitDialog, AFitRunsOffTheWindowThreadAndShowsItsResults) {
    GuiDesk d;
    measuredCurve(d);
    d.trigger("mnuFit");
    qt::FitDialog* fit = d.window->fitDialog();
    fit->row("Eze1").fit->setChecked(true);
    fit->row("ks1").fit->setChecked(true);
    int reports = 0;
    QObject::connect(fit, &qt::FitDialog::progressShown, [&reports](int) { ++reports; });
    fit->fitButton()->click();
    EXPECT_TRUE(d.window->fitRunning());
    EXPECT_FALSE(fit->fitButton()->isEnabled());
    EXPECT_FALSE(d.action("mnuSimulate")->isEnabled());  // the curves stay as the fit found them
    QTRY_VERIFY_WITH_TIMEOUT(!d.window->fitRunning(), 60000);

    EXPECT_GT(reports, 0);
    EXPECT_TRUE(fit->fitButton()->isEnabled());
    EXPECT_TRUE(d.action("mnuSimulate")->isEnabled());
    EXPECT_TRUE(d.messages.messages.empty());
    // The fitted values in the Experimental dialog: E° back at 0.04 V, ks at 0.05 cm/s.
    const ExperimentalSettings e = d.window->experimentalDialog()->settings();
    EXPECT_NEAR(std::stod(e.Eze[1]), 0.04, 1e-6);
    EXPECT_NEAR(std::stod(e.ks[1]), 0.05, 1e-4);
    // A second Fit starts from them.
    EXPECT_EQ(fit->row("Eze1").start->text().toStdString(), e.Eze[1]);
    EXPECT_EQ(fit->row("ks1").start->text().toStdString(), e.ks[1]);
    // The fitted curve beside the measured one, and the lines in the Result window.
    EXPECT_EQ(d.window->state().curveCount, 2);
    EXPECT_EQ(d.window->state().currentCurve, 1);
    int fitLines = 0;
    for (const auto& line : d.window->resultWindow()->lines()) fitLines += line.rfind("Fit ", 0) == 0 ? 1 : 0;
    EXPECT_GE(fitLines, 4);  // two parameters, RMS, R2

    // The results in the dialog's table, and the same as tab-separated text on the clipboard.
    QTableWidget* table = fit->resultsTable();
    ASSERT_TRUE(table->isVisibleTo(fit));
    ASSERT_GE(table->rowCount(), 6);  // two parameters, R², RMS, points, iterations
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("E\u00B0 (V) of reaction 1"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("ks (cm/s) of reaction 1"));
    EXPECT_TRUE(table->item(0, 0)->toolTip().startsWith(QStringLiteral("Eze1")));
    EXPECT_NEAR(table->item(0, 1)->text().toDouble(), 0.04, 1e-6);
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("R\u00B2"));
    QGuiApplication::clipboard()->clear();
    fit->copyButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, fit->resultsText());
    const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), table->rowCount() + 1);
    EXPECT_EQ(lines[0], QStringLiteral("Parameter\tValue\t\u00B1 \u03C3\tNote"));
    EXPECT_EQ(lines[1], QStringList({table->item(0, 0)->text(), table->item(0, 1)->text(),
                                     table->item(0, 2)->text(), table->item(0, 3)->text()})
                            .join(QLatin1Char('\t')));

    // A second fit replaces the first's fitted curve, and its results the table's.
    fit->row("ks1").fit->setChecked(false);
    fit->fitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d.window->fitRunning(), 60000);
    EXPECT_EQ(d.window->state().curveCount, 2);
    EXPECT_EQ(table->rowCount(), 5);
}

TEST(FitDialog, CancelInTheMiddleLeavesEverythingAsBefore) {
    GuiDesk d;
    measuredCurve(d);
    const auto before = std::make_unique<AppState>(d.window->state());
    const ExperimentalSettings textsBefore = d.window->experimentalDialog()->settings();
    const std::vector<std::string> linesBefore = d.window->resultWindow()->lines();

    d.trigger("mnuFit");
    qt::FitDialog* fit = d.window->fitDialog();
    fit->row("Eze1").fit->setChecked(true);
    fit->row("ks1").fit->setChecked(true);
    fit->row("alph1").fit->setChecked(true);
    // The first progress report (iteration 0) is shown before the fit goes on: Cancel there
    // stops it in the middle.
    int reports = 0;
    QObject::connect(fit, &qt::FitDialog::progressShown, [&reports, fit](int) {
        if (++reports == 1) fit->cancelButton()->click();
    });
    fit->fitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d.window->fitRunning(), 60000);

    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(fit->isVisible());  // Cancel of a running fit does not close the dialog
    EXPECT_TRUE(fit->progressLabel()->text().contains(QStringLiteral("Cancelled")));
    EXPECT_TRUE(d.messages.messages.empty());
    const AppState& after = d.window->state();
    EXPECT_EQ(after.curveCount, before->curveCount);
    EXPECT_EQ(after.currentCurve, before->currentCurve);
    for (int i = 1; i <= before->pointCount; ++i) EXPECT_EQ(after.Y(i, 1), before->Y(i, 1)) << i;
    const ExperimentalSettings textsAfter = d.window->experimentalDialog()->settings();
    EXPECT_EQ(textsAfter.Eze, textsBefore.Eze);
    EXPECT_EQ(textsAfter.ks, textsBefore.ks);
    EXPECT_EQ(textsAfter.alph, textsBefore.alph);
    EXPECT_EQ(d.window->resultWindow()->lines(), linesBefore);

    // Cancel of an idle dialog closes it.
    fit->cancelButton()->click();
    EXPECT_FALSE(fit->isVisible());
}

TEST(FitDialog, TheIterationLimitEndsTheFitAndTheDialogSaysSo) {
    GuiDesk d;
    measuredCurve(d);
    d.trigger("mnuFit");
    qt::FitDialog* fit = d.window->fitDialog();
    fit->row("Eze1").fit->setChecked(true);
    fit->maxIterationsBox()->setText(QStringLiteral("1"));
    QStringList shown;
    QObject::connect(fit, &qt::FitDialog::progressShown,
                     [&shown, fit](int) { shown << fit->progressLabel()->text(); });
    fit->fitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d.window->fitRunning(), 60000);

    ASSERT_EQ(shown.size(), 2);  // iterations 0 and 1, each with its cost and time
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Iteration 1, cost "))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(" s"))) << shown[1].toStdString();
    EXPECT_TRUE(d.messages.messages.empty());
    EXPECT_TRUE(fit->progressLabel()->text().contains(QStringLiteral("stopped at the limit of 1 iteration")))
        << fit->progressLabel()->text().toStdString();
    int limitLines = 0;
    for (const auto& line : d.window->resultWindow()->lines())
        limitLines +=
            line.find("stopped at the limit of 1 iteration with the best values so far") != std::string::npos
                ? 1
                : 0;
    EXPECT_EQ(limitLines, 1);
    EXPECT_EQ(d.window->state().curveCount, 2);  // the best values so far give the fitted curve

    // Limits that cannot be are refused naming them, before anything runs.
    const std::pair<const char*, const char*> bad[] = {{"2.5", ""}, {"0", ""}, {"", "0"}, {"", "soon"}};
    for (const auto& [iterations, seconds] : bad) {
        d.messages.messages.clear();
        fit->maxIterationsBox()->setText(QString::fromLatin1(iterations));
        fit->maxSecondsBox()->setText(QString::fromLatin1(seconds));
        fit->fitButton()->click();
        EXPECT_FALSE(d.window->fitRunning());
        ASSERT_EQ(d.messages.messages.size(), 1u) << iterations << " " << seconds;
        EXPECT_NE(d.messages.messages[0].find(*iterations ? "Fit iteration limit" : "Fit time limit"),
                  std::string::npos)
            << d.messages.messages[0];
    }
}

TEST(FitDialog, ABoundThatIsNotANumberIsRefusedNamingIt) {
    GuiDesk d;
    measuredCurve(d);
    d.trigger("mnuFit");
    qt::FitDialog* fit = d.window->fitDialog();
    fit->row("ks1").fit->setChecked(true);
    fit->row("ks1").lower->setText(QStringLiteral("small"));
    fit->fitButton()->click();
    EXPECT_FALSE(d.window->fitRunning());
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_NE(d.messages.messages[0].find("ks1 lower bound"), std::string::npos) << d.messages.messages[0];
}

}  // namespace
}  // namespace ondrel
