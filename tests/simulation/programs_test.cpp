// Potential programs: scans through typed vertices, against theory, against the cyclic scan they
// generalise, converged, with their charging current and their refusals.
#include "simulation/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/peaks.h"
#include "params/readers.h"
#include "simulation/implicit_engine.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

constexpr double kFaraday = 96484.6;
constexpr double kGas = 8.31441;

MechanismSettings lsv(int mechanism = 1, LsvEngine engine = LsvEngine::Automatic) {
    MechanismSettings m;
    m.technique = Technique::LSV;
    m.lsvMechanism = mechanism;
    m.engine = engine;
    return m;
}

struct Runner {
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(const ExperimentalSettings& dialog, const MechanismSettings& mechanism = lsv()) {
        readTechniqueAndMechanism(mechanism, *state);
        if (auto refused = readExperimentalParameters(dialog, *state, '.')) return refused;
        return runSimulation(*state, false, out, workspace);
    }
    std::vector<double> potentials() const {
        std::vector<double> x;
        for (int i = 1; i <= state->pointCount; ++i) x.push_back(state->X(i));
        return x;
    }
    std::vector<double> currents() const {
        std::vector<double> y;
        for (int i = 1; i <= state->pointCount; ++i) y.push_back(state->Y(i, 1));
        return y;
    }
};

// The extreme current between two points (0-based, inclusive) and its potential.
struct Extreme {
    double E = 0.0;
    double I = 0.0;
};
Extreme extreme(const Runner& r, std::size_t from, std::size_t to, bool largest) {
    const auto x = r.potentials();
    const auto y = r.currents();
    Extreme e{x[from], y[from]};
    for (std::size_t i = from; i <= to; ++i)
        if (largest ? y[i] > e.I : y[i] < e.I) e = {x[i], y[i]};
    return e;
}

ExperimentalSettings fourVertices() {
    ExperimentalSettings d;
    d.vertices = "0.68, -0.1, 0.69, 0.685";
    d.Eze[1] = "0.3";
    d.Estep = "0.001";
    d.V = "0.1";
    return d;
}

// The scan of a potentiostat: start, two vertices, a stop short of the last. The knots follow
// the path in steps of E step with each vertex twice; the reduction peak is Randles–Sevcik's and
// lies 1.109 RT/F before E°, the oxidation peak of the way back 57 mV after it.
TEST(VertexScan, FollowsThePathAndTheReversibleTheory) {
    Runner r;
    const Verdict v = r.run(fourVertices());
    ASSERT_FALSE(v) << v->message;
    const auto x = r.potentials();
    ASSERT_EQ(x.size(), 1u + 780u + 1u + 790u + 1u + 5u);
    EXPECT_DOUBLE_EQ(x.front(), 0.68);
    EXPECT_DOUBLE_EQ(x[780], -0.1);
    EXPECT_DOUBLE_EQ(x[781], -0.1);
    EXPECT_DOUBLE_EQ(x[1571], 0.69);
    EXPECT_DOUBLE_EQ(x[1572], 0.69);
    EXPECT_DOUBLE_EQ(x.back(), 0.685);
    EXPECT_EQ(r.state->sweepPointCount, 781);
    EXPECT_NE(std::find(r.out.lines.begin(), r.out.lines.end(), "Vertices: 0.68, -0.1, 0.69, 0.685 V"),
              r.out.lines.end());

    const double f = kFaraday / (kGas * 298.14);
    const double randlesSevcik = 0.4463 * kFaraday * 1.0 * 1e-6 * std::sqrt(f * 0.1 * 1e-5);
    const Extreme forward = extreme(r, 0, 780, true);
    EXPECT_TRUE(Near(forward.I, randlesSevcik, 0.01));
    EXPECT_TRUE(Near(forward.E, 0.3 - 1.109 / f, 0.0, 0.002));
    const Extreme back = extreme(r, 781, 1571, false);
    EXPECT_TRUE(Near(back.E, 0.3 - 1.109 / f + 0.057, 0.0, 0.002));
}

// Start, vertex, start is the cyclic scan of E start and E end.
TEST(VertexScan, ThereAndBackIsTheCyclicScan) {
    ExperimentalSettings cyclic;
    cyclic.scan = ScanKind::Cyclic;
    cyclic.Estart = "0.5";
    cyclic.Eend = "-0.2";
    cyclic.Eze[1] = "0.15";
    ExperimentalSettings vertices = cyclic;
    vertices.scan = ScanKind::Single;
    vertices.vertices = "0.5,-0.2,0.5";
    Runner a, b;
    const Verdict refusedA = a.run(cyclic, lsv(1, LsvEngine::Implicit));
    ASSERT_FALSE(refusedA) << refusedA->message;
    const Verdict refusedB = b.run(vertices);
    ASSERT_FALSE(refusedB) << refusedB->message;
    ASSERT_EQ(a.potentials().size(), b.potentials().size());
    EXPECT_EQ(a.state->sweepPointCount, b.state->sweepPointCount);
    const auto ya = a.currents();
    const auto yb = b.currents();
    const double peak = std::fabs(*std::max_element(ya.begin(), ya.end()));
    for (std::size_t i = 0; i < ya.size(); ++i) {
        EXPECT_NEAR(a.potentials()[i], b.potentials()[i], 1e-12);
        EXPECT_TRUE(Near(yb[i], ya[i], 0.0, 1e-9 * peak)) << "point " << i + 1;
    }
}

// Three cycles of a following chemical reaction: the path repeats, every point converged (half
// the time step, box and growth move no current by 0.2 % of the largest).
TEST(VertexScan, CyclesRepeatThePathAndHaveConverged) {
    ExperimentalSettings d;
    d.vertices = "0.3;-0.3;0.3";
    d.cycles = "3";
    d.kf[1] = "1";
    Runner r;
    const MechanismSettings ec = lsv(6);
    ASSERT_FALSE(r.run(d, ec));
    const auto x = r.potentials();
    ASSERT_EQ(x.size(), 1u + 3u * (120u + 1u + 120u) + 2u);
    EXPECT_DOUBLE_EQ(x[241], 0.3);
    EXPECT_DOUBLE_EQ(x[242], 0.3);
    EXPECT_DOUBLE_EQ(x.back(), 0.3);

    const std::vector<double> coarse = r.currents();
    auto built = vertexProgram(*r.state);
    ASSERT_TRUE(std::holds_alternative<PotentialProgram>(built));
    const std::vector<double> fine =
        simulateProgramImplicit(*r.state, std::get<PotentialProgram>(built), ImplicitAccuracy{2.0, 0.5, 0.5});
    double largest = 0.0;
    for (double y : coarse) largest = std::max(largest, std::fabs(y));
    ASSERT_EQ(fine.size(), coarse.size());
    for (std::size_t i = 0; i < fine.size(); ++i) EXPECT_TRUE(Near(fine[i], coarse[i], 0.0, 0.002 * largest)) << i;
    // Some B is lost to C in each cycle: each cycle's reduction peak is lower than the one before.
    const Extreme first = extreme(r, 0, 120, true);
    const Extreme second = extreme(r, 242, 362, true);
    const Extreme third = extreme(r, 483, 603, true);
    EXPECT_LT(second.I, first.I);
    EXPECT_LT(third.I, second.I);
}

// Without Ru the charging current A·Cdl·v is added with the sign of the way each point moves.
TEST(VertexScan, ChargingFollowsTheDirectionOfEachLeg) {
    ExperimentalSettings d;
    d.vertices = "0,0.4,-0.2,0.1";
    d.Eze[1] = "0.1";
    Runner bare, charged;
    ASSERT_FALSE(bare.run(d));
    d.Cdl = "2e-5";
    ASSERT_FALSE(charged.run(d));
    const double charging = 1.0 * 2e-5 * 1.0;
    const auto x = bare.potentials();
    const auto y0 = bare.currents();
    const auto y1 = charged.currents();
    // Legs: up to point 81, down from 82 to 202, up from 203.
    for (std::size_t i : {std::size_t{0}, std::size_t{40}, std::size_t{80}})
        EXPECT_TRUE(Near(y1[i] - y0[i], charging, 1e-9));
    for (std::size_t i : {std::size_t{81}, std::size_t{150}, std::size_t{201}})
        EXPECT_TRUE(Near(y1[i] - y0[i], -charging, 1e-9)) << x[i];
    for (std::size_t i : {std::size_t{202}, std::size_t{230}, x.size() - 1})
        EXPECT_TRUE(Near(y1[i] - y0[i], charging, 1e-9)) << x[i];
}

// Every turn ends a sweep: a current cut off by a vertex is no peak, at the second turn as at the
// first.
TEST(VertexScan, FindPeakSeesNoPeakAtAnyTurn) {
    ExperimentalSettings d;
    d.vertices = "-0.3, 0, -0.3, 0, -0.3";
    d.Eze[1] = "0.05";
    Runner r;
    ASSERT_FALSE(r.run(d));
    testing::FakeTextOutput out;
    ASSERT_FALSE(findPeaks(*r.state, out));
    for (int p = 1; p <= r.state->peakCount; ++p) EXPECT_NE(r.state->peakPotential(p, 1), 0.0) << "peak " << p;
}

struct BadProgram {
    const char* name;
    const char* vertices;
    const char* cycles;
    LsvEngine engine;
    const char* message;
};

class VertexRefusal : public ::testing::TestWithParam<BadProgram> {};

TEST_P(VertexRefusal, NamesTheFieldAndTheReason) {
    const BadProgram& c = GetParam();
    ExperimentalSettings d;
    d.vertices = c.vertices;
    d.cycles = c.cycles;
    Runner r;
    const int before = r.state->curveCount;
    const Verdict v = r.run(d, lsv(1, c.engine));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message, c.message);
    EXPECT_EQ(r.state->curveCount, before);
}

INSTANTIATE_TEST_SUITE_P(
    Vertices, VertexRefusal,
    ::testing::Values(
        BadProgram{"NotANumber", "0.5, x, 0", "1", LsvEngine::Automatic,
                   "Vertices (V): \" x\", vertex 2, is not a number; give the potentials separated by commas."},
        BadProgram{"OneVertex", "0.5", "1", LsvEngine::Automatic,
                   "Vertices (V): give at least two potentials, the start and the first vertex."},
        BadProgram{"EqualNeighbours", "0.5,-0.2,-0.2", "1", LsvEngine::Automatic,
                   "Vertices (V): vertices 2 and 3 are the same potential, -0.2 V; the scan has nowhere to go."},
        BadProgram{"CyclesNotWhole", "0.5,-0.2,0.5", "1.5", LsvEngine::Automatic,
                   "Cycles: \"1.5\" must be a whole number from 1 to 1000."},
        BadProgram{"OpenPathRepeated", "0.5,-0.2,0.4", "2", LsvEngine::Automatic,
                   "Cycles: a scan repeats only a path that ends where it began; make the last of the Vertices "
                   "(V) 0.5 V, or set Cycles to 1."},
        BadProgram{"TooManyPoints", "0.5,-0.5,0.5", "10", LsvEngine::Automatic,
                   "Vertices (V): the scan through them in steps of 0.005 V, 10 cycles, has 4020 points; a curve "
                   "holds at most 2000. Take a larger E step (V), fewer cycles or fewer vertices."},
        BadProgram{"ExplicitEngine", "0.5,-0.2", "1", LsvEngine::Explicit,
                   "Vertices (V): only the implicit engine runs a scan through typed vertices; choose Automatic "
                   "or Implicit in the Mechanism dialog, or clear Vertices (V)."}),
    [](const ::testing::TestParamInfo<BadProgram>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ondrel
