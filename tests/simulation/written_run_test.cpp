// Written mechanisms through the run: every technique, program and electrode runs the written
// mechanism with its values, against theory and against the built-in couple it spells out.
#include "simulation/written_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "params/mechanism_text.h"
#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

constexpr double kFaraday = 96484.6;

using Values = std::vector<std::pair<std::string, std::string>>;
using Edit = void (*)(ExperimentalSettings&);

MechanismSettings written(Technique technique, const char* text, Values values = {}) {
    MechanismSettings m;
    m.technique = technique;
    m.pulseMechanism = kPulseLsvMechanism;
    m.written = true;
    m.mechanismText = text;
    m.mechanismValues = std::move(values);
    m.equilibrate = false;
    return m;
}

MechanismSettings builtin(Technique technique, int pulseMechanism = kPulseLsvMechanism) {
    MechanismSettings m;
    m.technique = technique;
    m.lsvMechanism = 1;
    m.pulseMechanism = pulseMechanism;
    return m;
}

struct Runner {
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(const ExperimentalSettings& dialog, const MechanismSettings& mechanism) {
        readTechniqueAndMechanism(mechanism, *state);
        if (auto refused = readWrittenMechanism(mechanism, *state)) return refused;
        if (auto refused = readExperimentalParameters(dialog, *state, '.')) return refused;
        return runSimulation(*state, false, out, workspace);
    }
    std::vector<double> axis() const {
        std::vector<double> x;
        for (int i = 1; i <= state->pointCount; ++i) x.push_back(state->X(i));
        return x;
    }
    std::vector<double> currents() const {
        std::vector<double> y;
        for (int i = 1; i <= state->pointCount; ++i) y.push_back(state->Y(i, 1));
        return y;
    }
    bool printed(const std::string& line) const {
        return std::find(out.lines.begin(), out.lines.end(), line) != out.lines.end();
    }
};

double largest(const std::vector<double>& y) {
    double m = 0.0;
    for (double v : y) m = std::max(m, std::fabs(v));
    return m;
}

// --- Every technique, program and electrode -----------------------------------------------------

struct TechniqueCase {
    const char* name;
    Technique technique;
    Edit edit;
};

class WrittenEverywhere : public ::testing::TestWithParam<TechniqueCase> {};

// The catalytic scheme A + e = B, B -> A: with twice the bulk of A every current doubles (the
// mechanism is linear in the concentrations), and turning the catalysis on (kf.2 = 100 /s)
// raises the reduction current well beyond the plain couple's. The built-in mechanism of the
// dialogs, which knows neither C.A nor kf.2, would give three equal curves.
TEST_P(WrittenEverywhere, RunsTheWrittenMechanismWithItsValues) {
    const TechniqueCase& c = GetParam();
    ExperimentalSettings d;
    c.edit(d);
    const char* text = "A + e = B; B -> A";
    Runner plain, doubled, catalytic;
    const Verdict a = plain.run(d, written(c.technique, text));
    ASSERT_FALSE(a) << a->message;
    const Verdict b = doubled.run(d, written(c.technique, text, {{"C.A", "2e-3"}}));
    ASSERT_FALSE(b) << b->message;
    const Verdict k = catalytic.run(d, written(c.technique, text, {{"kf.2", "100"}}));
    ASSERT_FALSE(k) << k->message;
    EXPECT_TRUE(plain.printed("Engine = implicit") ||
                plain.printed("Engine = implicit, disk in two dimensions"));

    const std::vector<double> y1 = plain.currents();
    const std::vector<double> y2 = doubled.currents();
    const std::vector<double> yk = catalytic.currents();
    ASSERT_GE(y1.size(), 5u);
    ASSERT_EQ(y2.size(), y1.size());
    ASSERT_EQ(yk.size(), y1.size());
    EXPECT_EQ(doubled.axis(), plain.axis());
    const double scale = largest(y1);
    ASSERT_GT(scale, 1e-9);  // a current of the reduction, not a rounding error
    double moved = 0.0;
    for (std::size_t i = 0; i < y1.size(); ++i) {
        ASSERT_TRUE(Near(y2[i], 2.0 * y1[i], 0.0, 1e-9 * scale)) << "point " << i + 1;
        moved = std::max(moved, std::fabs(yk[i] - y1[i]));
    }
    EXPECT_GT(moved, 0.05 * scale);
}

INSTANTIATE_TEST_SUITE_P(
    Techniques, WrittenEverywhere,
    ::testing::Values(
        TechniqueCase{"LsvSweep", Technique::LSV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                      }},
        TechniqueCase{"LsvCyclicSphere", Technique::LSV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                          d.scan = ScanKind::Cyclic;
                          d.electrode = Electrode::Spherical;
                          d.ARE = "1e-3";
                      }},
        TechniqueCase{"VerticesCylinder", Technique::LSV,
                      [](ExperimentalSettings& d) {
                          d.vertices = "0.3, -0.4, 0.2, -0.1";
                          d.electrode = Electrode::Cylindrical;
                          d.ARE = "0.01";
                          d.leng = "0.1";
                      }},
        TechniqueCase{"LsvDisk", Technique::LSV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                          d.Estep = "0.01";
                          d.electrode = Electrode::Disk;
                          d.ARE = "7.85e-5";
                      }},
        TechniqueCase{"CaPlane", Technique::CA, [](ExperimentalSettings& d) { d.steps = "-0.5@0.1, 0@0.1"; }},
        TechniqueCase{"CaDisk", Technique::CA,
                      [](ExperimentalSettings& d) {
                          d.steps = "-0.5@0.02";
                          d.tsample = "0.004";
                          d.electrode = Electrode::Disk;
                          d.ARE = "7.85e-5";
                      }},
        TechniqueCase{"SwvPlane", Technique::SWV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                          d.Epulse = "0.025";
                      }},
        TechniqueCase{"SwvSphereForward", Technique::SWV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                          d.electrode = Electrode::Spherical;
                          d.ARE = "1e-3";
                          d.swvCurrent = SwvCurrent::Forward;
                      }},
        TechniqueCase{"Npv", Technique::NPV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                      }},
        TechniqueCase{"Dpv", Technique::DPV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                      }},
        TechniqueCase{"Pdnpv", Technique::PDNPV,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.4";
                      }}),
    [](const ::testing::TestParamInfo<TechniqueCase>& p) { return std::string(p.param.name); });

// --- Against theory and the built-in couple -----------------------------------------------------

// A potential step far past E° of a couple: Cottrell's current nFAC√(D/πt), positive for the
// reaction the step drives, its size following the bulk of the species that reacts. The steps
// read as written: A + e = B reduces A below E°, and oxidises B above it; A = B + e oxidises A.
TEST(WrittenRun, ChronoamperometryFollowsCottrell) {
    struct Case {
        const char* text;
        const char* step;
        const char* species;  // the one in the bulk
        const char* bulk;
    };
    const Case cases[] = {{"A + e = B", "-0.5@0.1", "C.A", "1e-3"},
                          {"A + e = B", "-0.5@0.1", "C.A", "2.5e-3"},
                          {"A + e = B", "0.5@0.1", "C.B", "2e-3"},
                          {"A = B + e", "0.5@0.1", "C.A", "1e-3"}};
    for (const Case& c : cases) {
        const std::string bulk = c.bulk;
        ExperimentalSettings d;
        d.steps = c.step;
        Values values = {{c.species, c.bulk}};
        if (std::string(c.species) != "C.A") values.emplace_back("C.A", "0");
        Runner r;
        const Verdict v = r.run(d, written(Technique::CA, c.text, values));
        ASSERT_FALSE(v) << v->message;
        ASSERT_EQ(r.state->pointCount, 1000);
        const double nFAC = kFaraday * 1.0 * std::stod(bulk) * 1e-3;
        const auto t = r.axis();
        const auto y = r.currents();
        for (std::size_t i = 10; i < t.size(); ++i)
            ASSERT_TRUE(Near(y[i], nFAC * std::sqrt(1e-5 / (M_PI * t[i])), 0.01))
                << c.text << " at " << c.step << ", " << bulk << " M, t = " << t[i];
    }
}

// The built-in "A + ne = B" is the written couple A + e = B on a run towards negative potentials
// and A = B + e on one towards positive potentials: on the same program their currents agree to
// rounding, net, forward and reverse, at a plane and at a disk.
TEST(WrittenRun, GivesTheBuiltinCoupleUnderEveryProgram) {
    struct Case {
        const char* name;
        Technique technique;
        Edit edit;
        const char* text = "A + e = B";
    };
    const Case cases[] = {
        {"SwvUpwards", Technique::SWV, [](ExperimentalSettings& d) { d.ks[1] = "0.005"; }, "A = B + e"},
        {"CaOxidising", Technique::CA, [](ExperimentalSettings& d) { d.steps = "0.3@0.05, -0.3@0.05"; },
         "A = B + e"},
        {"NpvUpwards", Technique::NPV, [](ExperimentalSettings& d) { d.ks[1] = "0.01"; }, "A = B + e"},
        {"SwvNet", Technique::SWV,
         [](ExperimentalSettings& d) {
             d.Estart = "0.3";
             d.Eend = "-0.3";
             d.Epulse = "0.025";
         }},
        {"SwvReverse", Technique::SWV,
         [](ExperimentalSettings& d) {
             d.Estart = "0.3";
             d.Eend = "-0.3";
             d.swvCurrent = SwvCurrent::Reverse;
             d.ks[1] = "0.01";
         }},
        {"CaDoubleStep", Technique::CA, [](ExperimentalSettings& d) { d.steps = "-0.4@0.05, 0.4@0.05"; }},
        {"CaDisk", Technique::CA,
         [](ExperimentalSettings& d) {
             d.steps = "-0.5@0.02";
             d.tsample = "0.004";
             d.electrode = Electrode::Disk;
             d.ARE = "7.85e-5";
         }},
        {"Npv", Technique::NPV,
         [](ExperimentalSettings& d) {
             d.Estart = "0.3";
             d.Eend = "-0.3";
         }},
        {"Dpv", Technique::DPV,
         [](ExperimentalSettings& d) {
             d.Estart = "0.3";
             d.Eend = "-0.3";
             d.ks[1] = "0.01";
         }},
    };
    for (const Case& c : cases) {
        ExperimentalSettings d;
        c.edit(d);
        Runner a, b;
        const Verdict va = a.run(d, builtin(c.technique));
        ASSERT_FALSE(va) << c.name << ": " << va->message;
        const Verdict vb = b.run(d, written(c.technique, c.text, {{"ks.1", d.ks[1]}}));
        ASSERT_FALSE(vb) << c.name << ": " << vb->message;
        const auto expected = a.currents();
        const auto got = b.currents();
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        EXPECT_EQ(b.axis(), a.axis()) << c.name;
        const double scale = largest(expected);
        ASSERT_GT(scale, 1e-7) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(Near(got[i], expected[i], 0.0, 1e-9 * scale)) << c.name << ", point " << i + 1;
    }
}

// The pulse techniques run the written couple as the closed forms give the couple A + ne = X:
// within 0.5 % of the largest current at every potential.
TEST(WrittenRun, PulseTechniquesAgreeWithTheClosedForms) {
    for (Technique technique : {Technique::NPV, Technique::DPV, Technique::PDNPV}) {
        ExperimentalSettings d;
        d.Estart = "0.3";
        d.Eend = "-0.3";
        Runner closed, simulated;
        const Verdict vc = closed.run(d, builtin(technique, 1));
        ASSERT_FALSE(vc) << vc->message;
        const Verdict vs = simulated.run(d, written(technique, "A + e = B"));
        ASSERT_FALSE(vs) << vs->message;
        EXPECT_TRUE(simulated.printed("Engine = implicit"));
        const auto expected = closed.currents();
        const auto got = simulated.currents();
        ASSERT_EQ(got.size(), expected.size());
        const double scale = largest(expected);
        ASSERT_GT(scale, 1e-7);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Near(got[i], expected[i], 0.0, 0.005 * scale)) << "point " << i + 1;
    }
}

// What a written mechanism cannot run with is refused naming it; where the pulse techniques
// compute their closed-form couples, the written mechanism is not theirs to run.
TEST(WrittenRun, PulseTechniquesRefuseWhatTheirSimulationDoesNotTake) {
    ExperimentalSettings d;
    d.scan = ScanKind::Cyclic;
    Runner r;
    const Verdict v = r.run(d, written(Technique::DPV, "A + e = B; B -> C"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message.rfind("Cyclic: the pulse techniques simulate the mechanism for LSV over a single "
                               "sweep",
                               0),
              0u)
        << v->message;

    MechanismSettings closedForm = written(Technique::NPV, "A + e = B; B -> C");
    closedForm.pulseMechanism = 1;
    EXPECT_FALSE(writtenMechanismRuns(closedForm));
    Runner c;
    const Verdict vc = c.run(ExperimentalSettings{}, closedForm);
    ASSERT_FALSE(vc) << vc->message;
    EXPECT_FALSE(c.state->writtenMechanismOn);
    EXPECT_FALSE(c.printed("Engine = implicit"));
}

// A written run's refusals name its own parameters, as they are typed: the currents beyond the
// range of a number (C.A and Area scale them), a reaction layer too thin to resolve (the rate of
// 2B = C and its concentration, every D). The built-in mechanism's values, which the written run
// does not use, are not refused.
TEST(WrittenRun, RefusalsNameTheWrittenParameters) {
    struct Case {
        const char* text;
        Values values;
        Edit edit;
        const char* message;  // empty: runs
    };
    const Case cases[] = {
        {"A + e = B; B = C; C + Z -> D",
         {{"C.A", "1e300"}, {"kb.2", "1"}},
         [](ExperimentalSettings& d) { d.ARE = "1e10"; },
         "Simulate: the simulated currents left the range of a number; check kf.2, kb.2, kf.3, ks.1, C.A, C.B, "
         "C.C, C.Z, C.D, D.A, D.B, D.C, D.Z, D.D, Area (cm \xC2\xB2)."},
        {"A + e = B; 2B = C",
         {{"kf.2", "1e300"}, {"D.B", "1e-300"}},
         [](ExperimentalSettings&) {},
         "Simulate: the reaction layer or the electrode is too thin beside the diffusion layer of the run for the "
         "implicit simulation to resolve; check kf.2, K.2, C.B, D.A, D.B, D.C."},
        {"A + e = B; B -> C",
         {},
         [](ExperimentalSettings& d) { d.C[1] = "-1"; },
         ""},
    };
    for (const Case& c : cases) {
        ExperimentalSettings d;
        d.Estart = "0.3";
        d.Eend = "-0.3";
        c.edit(d);
        Runner r;
        const Verdict v = r.run(d, written(Technique::LSV, c.text, c.values));
        if (std::string(c.message).empty()) {
            EXPECT_FALSE(v) << c.text << ": " << v->message;
            continue;
        }
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->message, c.message);
    }
}

}  // namespace
}  // namespace ondrel
