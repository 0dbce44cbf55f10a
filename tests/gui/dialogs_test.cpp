// The Experimental, Mechanism and Option dialogs: defaults, captions, readings, shown rows and fields.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

#include "gui_support.h"
#include "support/near.h"

namespace ondrel::testing {
namespace {

// Every caption of a dialog: labels, frames, buttons.
QStringList captions(QWidget* dialog) {
    QStringList all;
    for (auto* l : dialog->findChildren<QLabel*>()) all << l->text();
    for (auto* g : dialog->findChildren<QGroupBox*>()) all << g->title();
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        all << QString(b->text()).remove(QLatin1Char('&'));
    return all;
}

void activate(QWidget* dialog) {
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(dialog, &event);
}

TEST(ExperimentalDialog, StartsWithTheDesignedTextsAndOptions) {
    qt::ExperimentalDialog dialog;
    const std::pair<const char*, const char*> texts[] = {
        {"Estart", "-0.3"}, {"Eend", "0.3"}, {"Estep", "0.005"}, {"V", "1"},       {"Epulse", "0.01"},
        {"txttemp", "25"},  {"tp", "0.04"},  {"td", "1"},        {"ARE", "1"},     {"leng", "1"},
        {"Noise", "0"},     {"Cdl", "0"},    {"ks_1", "1e4"},    {"ks_3", "1e4"},  {"alph_2", "0.5"},
        {"NEL_3", "1"},     {"Eze_1", "0"},  {"Eze_2", "0.15"},  {"Eze_3", "0.3"}, {"Keq_1", "1e3"},
        {"kf_3", "0"},      {"D_4", "1e-5"}, {"C_1", "1e-3"},    {"C_2", "0"},     {"C_4", "0"},
        {"Ru", "0"},
    };
    for (const auto& [box, text] : texts)
        EXPECT_EQ(GuiDesk::control<QLineEdit>(&dialog, box)->text().toStdString(), text) << box;
    for (const char* selected : {"option9", "pla"})
        EXPECT_TRUE(GuiDesk::control<QRadioButton>(&dialog, selected)->isChecked()) << selected;
    for (const char* cleared : {"option10", "sph", "cyl", "disk"})
        EXPECT_FALSE(GuiDesk::control<QRadioButton>(&dialog, cleared)->isChecked()) << cleared;
}

// Only a cylinder has a length: the box is greyed for the planar, spherical and disk electrodes.
TEST(ExperimentalDialog, LengthIsGreyedButForTheCylinder) {
    qt::ExperimentalDialog dialog;
    const auto* length = GuiDesk::control<QLineEdit>(&dialog, "leng");
    for (const Electrode e : {Electrode::Planar, Electrode::Spherical, Electrode::Cylindrical, Electrode::Disk}) {
        ExperimentalSettings s;
        s.electrode = e;
        dialog.setSettings(s);
        EXPECT_EQ(length->isEnabled(), e == Electrode::Cylindrical) << static_cast<int>(e);
        EXPECT_EQ(dialog.settings().electrode, e);
    }
    ExperimentalSettings s;
    dialog.setSettings(s);
    GuiDesk::control<QRadioButton>(&dialog, "cyl")->click();
    EXPECT_TRUE(length->isEnabled());
    GuiDesk::control<QRadioButton>(&dialog, "disk")->click();
    EXPECT_FALSE(length->isEnabled());
}

TEST(ExperimentalDialog, CarriesItsCaptions) {
    qt::ExperimentalDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Experimental"));
    const QStringList all = captions(&dialog);
    for (const char* caption : {"Experimental Parameters",
                                "Scan",
                                "Electrode",
                                "Heterogeneous",
                                "Homogeneous",
                                "Species",
                                "E start (V)",
                                "E end (V)",
                                "E step (V)",
                                "v (V/s)",
                                "E pluse (V)",
                                "T (\u00B0C)",
                                "tp (s)",
                                "td (s)",
                                "Area (cm \u00B2)",
                                "Length (cm)",
                                "Noise (%)",
                                "Cdl (F/cm2)",
                                "Ru (\u03A9)",
                                "Single",
                                "Cyclic",
                                "Planar",
                                "Spherical",
                                "Cylindrical",
                                "Disk",
                                "ks (cm/s)",
                                "\u03B1",
                                "n",
                                "E\u00B0 (V)",
                                "Keq",
                                "kf",
                                "D (cm \u00B2/s)",
                                "C (M)",
                                "Reaction 1",
                                "Reaction 3",
                                "A",
                                "B",
                                "C",
                                "D",
                                "OK"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(caption))) << caption;
    const QFont ok = GuiDesk::control<QPushButton>(&dialog, "OK")->font();
    EXPECT_EQ(ok.pointSize(), 12);
    EXPECT_TRUE(ok.bold());
}

// The frame of the resistance sits in room the other frames leave: without it the dialog's
// page of controls keeps its size (and so does the dialog, which takes the page's size).
TEST(ExperimentalDialog, TheCellFrameLeavesTheDesignedSize) {
    qt::ExperimentalDialog dialog;
    dialog.show();
    QApplication::processEvents();
    auto* area = dialog.findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
    ASSERT_NE(area, nullptr);
    QWidget* page = area->widget();
    const QSize withCell = page->size();
    EXPECT_EQ(dialog.size(), withCell);
    const auto frame = [&dialog](const char* title) {
        for (auto* g : dialog.findChildren<QGroupBox*>())
            if (g->title() == QLatin1String(title)) return g;
        return static_cast<QGroupBox*>(nullptr);
    };
    const auto sizeWithout = [&](const char* title) {
        QGroupBox* g = frame(title);
        g->hide();
        page->layout()->activate();
        QApplication::processEvents();
        const QSize size = page->size();
        g->show();
        page->layout()->activate();
        QApplication::processEvents();
        return size;
    };
    ASSERT_NE(frame("Cell"), nullptr);
    EXPECT_EQ(sizeWithout("Cell"), withCell);
    EXPECT_NE(sizeWithout("Species"), withCell);  // a frame that does set the size
}

TEST(ExperimentalDialog, ShowsAndReturnsItsSettings) {
    ExperimentalSettings s;
    s.Estart = "0.5";
    s.V = "-2";
    s.scan = ScanKind::Cyclic;
    s.electrode = Electrode::Cylindrical;
    s.NEL[2] = "2.5";
    s.Keq[3] = "0";
    s.C[4] = "abc";
    s.thin = true;
    qt::ExperimentalDialog dialog;
    dialog.setSettings(s);
    const ExperimentalSettings back = dialog.settings();
    EXPECT_TRUE(back.thin);
    EXPECT_EQ(back.Estart, "0.5");
    EXPECT_EQ(back.V, "-2");
    EXPECT_EQ(back.scan, ScanKind::Cyclic);
    EXPECT_EQ(back.electrode, Electrode::Cylindrical);
    EXPECT_EQ(back.NEL, s.NEL);
    EXPECT_EQ(back.Keq, s.Keq);
    EXPECT_EQ(back.C, s.C);
    EXPECT_EQ(back.Eze, s.Eze);
}

// Thin to fit stands in the Program frame with the vertices and the steps, unticked until ticked;
// ticking it is what the reading sees.
TEST(ExperimentalDialog, ThinToFitIsATickBoxBesideTheCycles) {
    qt::ExperimentalDialog dialog;
    auto* thin = GuiDesk::control<QCheckBox>(&dialog, "thin");
    EXPECT_EQ(thin->text(), QStringLiteral("Thin to fit"));
    EXPECT_FALSE(thin->isChecked());
    EXPECT_FALSE(dialog.settings().thin);
    auto* cycles = GuiDesk::control<QLineEdit>(&dialog, "cycles");
    EXPECT_EQ(thin->parentWidget(), cycles->parentWidget());
    thin->click();
    EXPECT_TRUE(dialog.settings().thin);
    dialog.setSettings(ExperimentalSettings{});
    EXPECT_FALSE(thin->isChecked());
}

// The untouched dialog read by its OK.
TEST(ExperimentalDialog, OkOfTheUntouchedDialogStoresTheDefaults) {
    GuiDesk d;
    d.trigger("mnuExperimental");
    GuiDesk::click(d.window->experimentalDialog(), "OK");
    EXPECT_FALSE(d.window->experimentalDialog()->isVisible()) << "OK hides";
    const AppState& s = d.window->state();
    const std::pair<const char*, std::pair<double, double>> values[] = {
        {"Estart", {s.Estart, -0.3}},
        {"Eend", {s.Eend, 0.3}},
        {"Estep", {s.Estep, 0.005}},
        {"scanRate", {s.scanRate, 1}},
        {"pulseAmplitude", {s.pulseAmplitude, 0.01}},
        {"temperatureK", {s.temperatureK, 25 + 273.14}},
        {"pulseTime", {s.pulseTime, 0.04}},
        {"dropTime", {s.dropTime, 1}},
        {"electrodeArea", {s.electrodeArea, 1}},
        {"electrodeLength", {s.electrodeLength, 1}},
        {"noisePercent", {s.noisePercent, 0}},
        {"doubleLayerCapacitance", {s.doubleLayerCapacitance, 0}},
        {"geometry", {s.geometry, 1}},
        {"scanCycles", {s.scanCycles, 0.5}},
        {"E0(1)", {s.E0[1], 0}},
        {"E0(2)", {s.E0[2], 0.15}},
        {"E0(3)", {s.E0[3], 0.3}},
        {"conc(1)", {s.conc[1], 0.001}},
        {"conc(2)", {s.conc[2], 0}},
        {"conc(4)", {s.conc[4], 0}},
    };
    for (const auto& [name, v] : values) EXPECT_TRUE(Near(v.first, v.second, 1e-15)) << name;
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(s.ks[k], 10000.0);
        EXPECT_EQ(s.alpha[k], 0.5);
        EXPECT_EQ(s.nElectrons[k], 1);
        EXPECT_EQ(s.kf[k], 0.0);
        EXPECT_EQ(s.kb[k], 0.0);
    }
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(s.diffCoef[k], 1e-5);
}

// Rows shown for the mechanism chosen (and confirmed) in the Mechanism dialog.
TEST(ExperimentalDialog, RowsFollowTheMechanism) {
    struct Case {
        const char* name;
        const char* technique;
        const char* mechanism;
        int heterogeneous, homogeneous, species;
    };
    const Case cases[] = {
        {"LSV 1: A + ne = B", "LSV", "mech_1", 1, 0, 2},
        {"LSV 10: A + ne = B, B = C, C + ne = D", "LSV", "mech_10", 2, 1, 4},
        {"LSV 12: A + ne = B, B = D, C + ne = D, D = A", "LSV", "mech_12", 2, 2, 4},
        {"NPV 2: A + ne = X, B + ne = Y", "NPV", "mech2_2", 2, 0, 2},
    };
    GuiDesk d;
    d.trigger("mnuExperimental");  // open all along: each activation sets the rows again
    for (const Case& c : cases) {
        d.trigger("mnuMechamism");
        QWidget* mechanism = d.window->mechanismDialog();
        GuiDesk::click(mechanism, c.technique);
        GuiDesk::click(mechanism, c.mechanism);
        GuiDesk::click(mechanism, "Command1");
        QWidget* dialog = d.window->experimentalDialog();
        activate(dialog);
        auto shown = [&](const char* prefix, int row) {
            return GuiDesk::control<QWidget>(
                       dialog, QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(row).toLatin1())
                ->isVisibleTo(dialog);
        };
        for (int r = 1; r <= 3; ++r) {
            for (const char* part : {"heter", "ks", "alph", "NEL", "Eze"})
                EXPECT_EQ(shown(part, r), r <= c.heterogeneous) << c.name << ": " << part << r;
            for (const char* part : {"homo", "Keq", "kf"})
                EXPECT_EQ(shown(part, r), r <= c.homogeneous) << c.name << ": " << part << r;
        }
        for (int r = 1; r <= 4; ++r)
            for (const char* part : {"specie", "D", "C"})
                EXPECT_EQ(shown(part, r), r <= c.species) << c.name << ": " << part << r;
        // The pulse fields, v and Cdl stay whatever the technique.
        for (const char* always : {"Epulse", "tp", "td", "V", "Cdl"})
            EXPECT_TRUE(GuiDesk::control<QWidget>(dialog, always)->isVisibleTo(dialog)) << c.name << always;
    }
}

TEST(ExperimentalDialog, HiddenRowsKeepTheirTexts) {
    GuiDesk d;
    d.trigger("mnuExperimental");
    QWidget* dialog = d.window->experimentalDialog();
    GuiDesk::type(dialog, "C_4", "2e-3");
    d.window->experimentalDialog()->showRows(1, 0, 2);
    EXPECT_EQ(GuiDesk::control<QLineEdit>(dialog, "C_4")->text(), QStringLiteral("2e-3"));
    GuiDesk::click(dialog, "OK");
    EXPECT_EQ(d.window->state().conc[4], 2e-3) << "hidden rows are read too";
}

TEST(MechanismDialog, StartsWithLsvAndTheFirstMechanismOfEachList) {
    qt::MechanismDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mechanism"));
    EXPECT_TRUE(GuiDesk::control<QRadioButton>(&dialog, "LSV")->isChecked());
    EXPECT_TRUE(GuiDesk::control<QRadioButton>(&dialog, "mech_1")->isChecked());
    EXPECT_TRUE(GuiDesk::control<QRadioButton>(&dialog, "mech2_1")->isChecked());
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "lsvFrame")->isVisible());
    EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, "pulseFrame")->isVisible());
    const QStringList all = captions(&dialog);
    for (const char* caption : {"Voltammetry", "Mechanism for LSV", "Mechanism for DPV, NPV, PDNPV", "LSV",
                                "DPV", "NPV", "PDNPV", "OK", "A + ne = B, B = D, C + ne = D, D = A",
                                "2A = B, B + ne = C", "A + ne = X, B + ne = Y, C + ne = Z"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(caption))) << caption;
    const MechanismSettings s = dialog.settings();
    EXPECT_EQ(s.technique, Technique::LSV);
    EXPECT_EQ(s.lsvMechanism, 1);
    EXPECT_EQ(s.pulseMechanism, 1);
}

TEST(MechanismDialog, TechniqueButtonsSwitchTheListsWhichKeepTheirSelections) {
    qt::MechanismDialog dialog;
    dialog.show();
    GuiDesk::click(&dialog, "mech_7");
    GuiDesk::click(&dialog, "DPV");
    EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, "lsvFrame")->isVisible());
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "pulseFrame")->isVisible());
    GuiDesk::click(&dialog, "mech2_3");
    EXPECT_EQ(dialog.settings().technique, Technique::DPV);
    EXPECT_EQ(dialog.settings().pulseMechanism, 3);
    GuiDesk::click(&dialog, "LSV");
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "lsvFrame")->isVisible());
    EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, "pulseFrame")->isVisible());
    EXPECT_TRUE(GuiDesk::control<QRadioButton>(&dialog, "mech_7")->isChecked());
    EXPECT_EQ(dialog.settings().lsvMechanism, 7);
    EXPECT_EQ(dialog.settings().pulseMechanism, 3);
}

// Under a pulse technique the fourth choice simulates the mechanism of the LSV list, which it
// shows beside the pulse list; the couples hide it again.
TEST(MechanismDialog, PulsesSimulatingTheLsvMechanismShowBothLists) {
    qt::MechanismDialog dialog;
    dialog.show();
    GuiDesk::click(&dialog, "NPV");
    GuiDesk::click(&dialog, "mech2_4");
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "lsvFrame")->isVisible());
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "pulseFrame")->isVisible());
    EXPECT_EQ(GuiDesk::control<QRadioButton>(&dialog, "mech2_4")->text(),
              QStringLiteral("The mechanism for LSV, simulated"));
    GuiDesk::click(&dialog, "mech_8");
    EXPECT_EQ(dialog.settings().technique, Technique::NPV);
    EXPECT_EQ(dialog.settings().pulseMechanism, kPulseLsvMechanism);
    EXPECT_EQ(dialog.settings().lsvMechanism, 8);
    GuiDesk::click(&dialog, "mech2_2");
    EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, "lsvFrame")->isVisible());
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "pulseFrame")->isVisible());
}

TEST(MechanismDialog, OkReadsTheChoiceAndHides) {
    GuiDesk d;
    d.trigger("mnuMechamism");
    QWidget* dialog = d.window->mechanismDialog();
    GuiDesk::click(dialog, "mech_12");
    GuiDesk::click(dialog, "Command1");
    const AppState& s = d.window->state();
    EXPECT_EQ(s.methodCode, kMethodLSV);
    EXPECT_EQ(s.mechanismIndex, 12);
    EXPECT_EQ(s.speciesCount, 4);
    EXPECT_EQ(s.electronTransferCount, 2);
    EXPECT_EQ(s.homogeneousCount, 2);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(OptionDialog, StartsWithItsDefaultsAndTheLimitFieldsHidden) {
    qt::OptionDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Option"));
    EXPECT_FALSE(GuiDesk::control<QCheckBox>(&dialog, "overlap")->isChecked());
    for (int k = 0; k < kMaxCurves; ++k) {
        EXPECT_TRUE(GuiDesk::control<QRadioButton>(&dialog, QStringLiteral("linestyle3_%1").arg(k).toLatin1())
                        ->isChecked());
        EXPECT_EQ(
            GuiDesk::control<QGroupBox>(&dialog, QStringLiteral("Frame1_%1").arg(k).toLatin1())->title(),
            QStringLiteral("Curve %1").arg(k + 1));
    }
    EXPECT_TRUE(GuiDesk::control<QCheckBox>(&dialog, "Xauto")->isChecked());
    EXPECT_TRUE(GuiDesk::control<QCheckBox>(&dialog, "Yauto")->isChecked());
    for (const char* hidden :
         {"Label2", "XminText", "Label3", "XmaxText", "Label4", "YminText", "Label5", "YmaxText"})
        EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, hidden)->isVisible()) << hidden;
    const QStringList all = captions(&dialog);
    for (const char* caption : {"Overlap", "Line style", "...........", "oooooo", "______", "Axis", "X auto",
                                "Y auto", "X min", "X max", "Y min", "Y max", "OK"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(caption))) << caption;
    const OptionSettings s = dialog.settings();
    EXPECT_EQ(s.XminText, "-0.3");
    EXPECT_EQ(s.XmaxText, "0.3");
    EXPECT_EQ(s.YminText, "-0.01");
    EXPECT_EQ(s.YmaxText, "0.01");
}

TEST(OptionDialog, AutoBoxesShowAndHideTheirFieldsOnly) {
    qt::OptionDialog dialog;
    dialog.show();
    GuiDesk::click(&dialog, "Xauto");
    for (const char* shown : {"Label2", "XminText", "Label3", "XmaxText"})
        EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, shown)->isVisible()) << shown;
    for (const char* hidden : {"Label4", "YminText", "Label5", "YmaxText"})
        EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, hidden)->isVisible()) << hidden;
    EXPECT_EQ(GuiDesk::control<QLineEdit>(&dialog, "XminText")->text(), QStringLiteral("-0.3"));
    EXPECT_EQ(GuiDesk::control<QLineEdit>(&dialog, "XmaxText")->text(), QStringLiteral("0.3"));
    GuiDesk::click(&dialog, "Xauto");
    EXPECT_FALSE(GuiDesk::control<QWidget>(&dialog, "XminText")->isVisible());
    GuiDesk::click(&dialog, "Yauto");
    EXPECT_TRUE(GuiDesk::control<QWidget>(&dialog, "YmaxText")->isVisible());
}

TEST(OptionDialog, OkReadsTheSettingsWithoutRedrawing) {
    GuiDesk d;
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    const QImage before = d.window->plotWindow()->picture();
    d.trigger("mnuOption");
    QWidget* dialog = d.window->optionDialog();
    GuiDesk::click(dialog, "Yauto");
    GuiDesk::click(dialog, "linestyle2_1");
    GuiDesk::type(dialog, "YmaxText", "5e-2 A");
    GuiDesk::click(dialog, "OK");
    const AppState& s = d.window->state();
    EXPECT_EQ(s.yAxisFixed, 1);
    EXPECT_EQ(s.plotYmin, -0.01);
    EXPECT_EQ(s.plotYmax, 0.05);
    EXPECT_EQ(s.xAxisFixed, 0);
    EXPECT_EQ(s.lineStyle[2], 2);
    EXPECT_EQ(s.lineStyle[1], 3);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(d.window->plotWindow()->picture(), before) << "OK alone redraws nothing";
}

}  // namespace
}  // namespace ondrel::testing

