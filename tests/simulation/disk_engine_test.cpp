// The disk engine against the closed forms of the disk electrode: the steady state of a microdisk
// (Saito), chronoamperometry (Shoup & Szabo; Mahon & Oldham), the fast scan at a large disk
// (Randles–Sevcik), and against itself on a finer grid.
#include "simulation/disk_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFaraday = 96484.6;

// Mechanism 1, A oxidised as the potential rises: 1 mM of A, D = 1e-5 cm²/s for both species, E° = 0,
// reversible unless a case says otherwise, at 25 °C, the disk of the given radius.
RunParameters diskRun(double radius, double scanSign = 1.0) {
    RunParameters s{};
    s.mechanismIndex = 1;
    s.speciesCount = 2;
    s.electronTransferCount = 1;
    s.geometry = 4;
    s.electrodeArea = kPi * radius * radius;
    s.temperatureK = 298.14;
    s.FoverRT = (96484.6 / 8.31441) / s.temperatureK;
    s.scanSign = scanSign;
    s.conc[1] = 1e-3;
    s.conc[2] = 0.0;
    s.diffCoef[1] = s.diffCoef[2] = 1e-5;
    s.ks[1] = 1e4;
    s.alpha[1] = 0.5;
    s.nElectrons[1] = 1;
    s.E0[1] = 0.0;
    return s;
}

// A single sweep from `from` to `to` in steps of h at v.
PotentialProgram sweep(double from, double to, double h, double v) {
    PotentialProgram p;
    const int n = static_cast<int>(std::lround(std::fabs(to - from) / h));
    const double sign = to > from ? 1.0 : -1.0;
    for (int i = 0; i <= n; ++i) {
        p.potential.push_back(from + sign * i * h);
        p.time.push_back(i * h / v);
    }
    p.sampleInterval = h / v;
    p.potentialStep = h;
    p.duration = n * h / v;
    return p;
}

// A potential step from rest to `E`, sampled at the given times (s, increasing).
PotentialProgram potentialStep(double E, const std::vector<double>& times, double interval) {
    PotentialProgram p;
    p.time.push_back(0.0);
    p.potential.push_back(E);
    for (double t : times) {
        p.time.push_back(t);
        p.potential.push_back(E);
    }
    p.sampleInterval = interval;
    p.duration = times.back();
    p.startsWithStep = true;
    return p;
}

// The current at a disk after a step to the diffusion limit, over nFAC·D/r, at θ = Dt/r².
double mahonOldham(double theta) {
    if (theta <= 1.281)
        return 1.0 / std::sqrt(kPi * theta) + 1.0 + std::sqrt(theta / (4.0 * kPi)) - 3.0 * theta / 25.0 +
               3.0 * std::pow(theta, 1.5) / 226.0;
    return 4.0 / kPi + 8.0 / std::sqrt(std::pow(kPi, 5) * theta) + 25.0 * std::pow(theta, -1.5) / 2792.0 -
           std::pow(theta, -2.5) / 3880.0 - std::pow(theta, -3.5) / 4500.0;
}

double shoupSzabo(double theta) {
    const double tau = 4.0 * theta;
    const double f = 0.7854 + 0.8862 / std::sqrt(tau) + 0.2146 * std::exp(-0.7823 / std::sqrt(tau));
    return 4.0 / kPi * f;  // 4nFDCr·f over nFπr²C·D/r
}

// The grid of a finer run: half the first cell and half the logarithm of the growth, twice the
// time steps.
const ImplicitAccuracy kFiner{2.0, 0.5, 0.5};

// The potential where a rising wave first reaches half of `limit`, interpolated.
double halfWave(const PotentialProgram& p, const std::vector<double>& I, double limit) {
    for (std::size_t i = 1; i < I.size(); ++i)
        if (I[i] >= 0.5 * limit)
            return p.potential[i - 1] +
                   (p.potential[i] - p.potential[i - 1]) * (0.5 * limit - I[i - 1]) / (I[i] - I[i - 1]);
    return std::nan("");
}

struct SteadyCase {
    const char* name;
    double radius;  // cm
    double DB;      // cm²/s of B; A's is 1e-5
};

class DiskSteadyState : public ::testing::TestWithParam<SteadyCase> {};

// A slow scan at a microdisk reaches Saito's steady state: the plateau 4nFD(A)Cr and the wave's
// half-height at E° + (RT/nF)·ln(D(A)/D(B)), where the fluxes of A and B, each D·c/r-like, balance
// the Nernst ratio. At 0.01 V/s a 1 µm disk stays within about 0.2 % of the steady state; a disk of
// 2 µm still carries about 0.5 % of the transient on the plateau. A finer grid moves the plateau by
// less than 0.2 %.
TEST_P(DiskSteadyState, PlateauAndHalfWavePotential) {
    const SteadyCase& c = GetParam();
    RunParameters s = diskRun(c.radius);
    s.diffCoef[2] = c.DB;
    const PotentialProgram p = sweep(-0.3, 0.3, 0.005, 0.01);
    const std::vector<double> I = simulateProgramDisk(s, p);
    ASSERT_EQ(I.size(), p.potential.size());
    const double limit = 4.0 * kFaraday * 1e-5 * 1e-6 * c.radius;
    EXPECT_TRUE(Near(I.back(), limit, 0.01));
    EXPECT_TRUE(Near(halfWave(p, I, I.back()), std::log(1e-5 / c.DB) / s.FoverRT, 0.0, 0.002));

    if (c.DB == 1e-5) {
        const std::vector<double> finer = simulateProgramDisk(s, p, kFiner);
        EXPECT_TRUE(Near(finer.back(), I.back(), 0.002));
    }
}

INSTANTIATE_TEST_SUITE_P(DiskEngine, DiskSteadyState,
                         ::testing::Values(SteadyCase{"Disk1umEqualD", 1e-4, 1e-5},
                                           SteadyCase{"Disk2umProductTwiceAsFast", 2e-4, 2e-5},
                                           SteadyCase{"Disk1umProductHalfAsFast", 1e-4, 5e-6}),
                         [](const ::testing::TestParamInfo<SteadyCase>& p) {
                             return std::string(p.param.name);
                         });

// A step to the diffusion limit at a 5 µm disk, sampled at θ = Dt/r², every `interval` θ.
std::vector<double> stepCurrents(const std::vector<double>& thetas, double interval,
                                 const ImplicitAccuracy& accuracy = {}) {
    const double r = 5e-4;
    const double D = 1e-5;
    std::vector<double> times;
    for (double theta : thetas) times.push_back(theta * r * r / D);
    const std::vector<double> I =
        simulateProgramDisk(diskRun(r), potentialStep(0.5, times, interval * r * r / D), accuracy);
    std::vector<double> scaled;  // over nFAC·D/r
    for (std::size_t k = 1; k < I.size(); ++k)
        scaled.push_back(I[k] / (kFaraday * kPi * r * r * 1e-6 * D / r));
    return scaled;
}

// From θ = 0.01 to 1000 in one run, the time steps of a thousand samples: within 0.5 % of Mahon &
// Oldham's expression and 1 % of Shoup & Szabo's.
TEST(DiskEngine, ChronoamperometryFollowsMahonOldhamAndShoupSzabo) {
    const std::vector<double> thetas = {0.01, 0.03, 0.1, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0, 300.0, 1000.0};
    const std::vector<double> I = stepCurrents(thetas, 1.0);
    ASSERT_EQ(I.size(), thetas.size());
    for (std::size_t k = 0; k < thetas.size(); ++k) {
        SCOPED_TRACE("theta " + std::to_string(thetas[k]));
        EXPECT_TRUE(Near(I[k], mahonOldham(thetas[k]), 0.005));
        EXPECT_TRUE(Near(I[k], shoupSzabo(thetas[k]), 0.01));
    }
}

// Up to θ = 10 on time steps of 0.04: half the first cell and half the logarithm of the growth
// move no sample by more than 0.2 %.
TEST(DiskEngine, ChronoamperometryHasConverged) {
    const std::vector<double> thetas = {0.01, 0.1, 1.0, 10.0};
    const std::vector<double> I = stepCurrents(thetas, 0.04);
    const std::vector<double> finer = stepCurrents(thetas, 0.04, ImplicitAccuracy{1.0, 0.5, 0.5});
    ASSERT_EQ(I.size(), thetas.size());
    ASSERT_EQ(finer.size(), thetas.size());
    for (std::size_t k = 0; k < thetas.size(); ++k) {
        SCOPED_TRACE("theta " + std::to_string(thetas[k]));
        EXPECT_TRUE(Near(I[k], mahonOldham(thetas[k]), 0.005));
        EXPECT_TRUE(Near(finer[k], I[k], 0.002));
    }
}

// A reversible scan at a 1 mm disk: the planar Randles–Sevcik peak, 0.4463·nFAC·√(nFvD/RT), plus an
// edge excess that shrinks as p = r·√(fv/D) grows, of the order of the chronoamperometric edge
// term √π/p at the peak's time RT/Fv (between 1/p and 3/p at p ≈ 100), within 0.5 % of the planar
// peak at p ≈ 1000; a finer grid moves the peak at p ≈ 100 by less than 0.2 %.
TEST(DiskEngine, LargeDiskFastScanIsRandlesSevcikPlusEdge) {
    const double r = 0.05;
    double previous = 1.0;
    for (const double v : {1.0, 10.0, 100.0}) {
        SCOPED_TRACE("v " + std::to_string(v));
        RunParameters s = diskRun(r);
        const PotentialProgram p = sweep(-0.2, 0.2, 0.002, v);
        const std::vector<double> I = simulateProgramDisk(s, p);
        const double peak = *std::max_element(I.begin(), I.end());
        const double planar = 0.4463 * kFaraday * kPi * r * r * 1e-6 * std::sqrt(s.FoverRT * v * 1e-5);
        const double excess = peak / planar - 1.0;
        const double edge = 1.0 / (r * std::sqrt(s.FoverRT * v / 1e-5));  // 1/p
        EXPECT_GT(excess, 0.0);
        EXPECT_LT(excess, previous);
        if (v == 1.0) {
            EXPECT_GT(excess, edge);
            EXPECT_LT(excess, 3.0 * edge);
        }
        if (v == 100.0) {
            EXPECT_LT(excess, 0.005);
        }
        previous = excess;
        if (v == 1.0) {
            const std::vector<double> finer = simulateProgramDisk(s, p, kFiner);
            EXPECT_TRUE(Near(*std::max_element(finer.begin(), finer.end()), peak, 0.002));
        }
    }
}

// A slow electron transfer at a microdisk: with ks far below D/r the wave is irreversible and
// the current at each potential is ks·e^(αf(E−E°))·C per area while it stays far below the
// plateau: the foot of the wave follows the rate law of Butler–Volmer.
TEST(DiskEngine, FootOfAnIrreversibleWaveFollowsTheRateLaw) {
    const double r = 5e-4;
    RunParameters s = diskRun(r);
    s.ks[1] = 1e-5;
    const PotentialProgram p = sweep(0.0, 0.4, 0.005, 0.01);
    const std::vector<double> I = simulateProgramDisk(s, p);
    const double area = kPi * r * r;
    for (std::size_t i = 10; i <= 20; i += 5) {
        const double kinetic = kFaraday * area * 1e-6 * s.ks[1] * std::exp(0.5 * s.FoverRT * p.potential[i]);
        EXPECT_TRUE(Near(I[i], kinetic, 0.02)) << p.potential[i];
    }
}

// --- The run ------------------------------------------------------------------------------------

struct DiskRunner {
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(ExperimentalSettings d, Technique technique = Technique::LSV) {
        d.electrode = Electrode::Disk;
        readTechniqueAndMechanism(MechanismSettings{technique, 1, 1}, *state);
        if (auto refused = readExperimentalParameters(d, *state, '.')) return refused;
        return runSimulation(*state, false, out, workspace);
    }
    bool printed(const std::string& line) const {
        return std::find(out.lines.begin(), out.lines.end(), line) != out.lines.end();
    }
};

// Run > Simulate with the disk: the disk engine's currents on the sweep's program, the radius
// √(A/π) in the Result window, and Cdl's box-shaped charging current A·Cdl·v on top.
TEST(DiskRun, SimulatesTheSweepAndPrintsTheRadius) {
    ExperimentalSettings d;
    d.scan = ScanKind::Cyclic;
    d.ARE = "7.853982e-7";  // r = 5 µm
    d.Cdl = "2e-5";
    DiskRunner r;
    const Verdict v = r.run(d);
    ASSERT_FALSE(v) << v->message;
    EXPECT_TRUE(r.printed("Engine = implicit, disk in two dimensions"));
    EXPECT_TRUE(r.printed("Disk radius = 0.0005 cm"));
    EXPECT_EQ(r.state->geometry, 4);
    const std::vector<double> bare = simulateProgramDisk(*r.state, sweepProgram(*r.state));
    ASSERT_EQ(static_cast<int>(bare.size()), r.state->pointCount);
    const double charging = 7.853982e-7 * 2e-5 * 1.0;
    for (int i = 1; i <= r.state->pointCount; ++i) {
        const double box = i <= r.state->sweepPointCount ? charging : -charging;
        ASSERT_TRUE(Near(r.state->Y(i, 1), bare[static_cast<std::size_t>(i - 1)] + box, 1e-9, 1e-18)) << i;
    }
}

// Chronoamperometry at a 5 µm disk (technique CA, one step to the diffusion limit for 0.1 s, θ up
// to 4): every sample from 1 % of the step on within 0.5 % of Mahon & Oldham.
TEST(DiskRun, ChronoamperometryFollowsMahonOldham) {
    ExperimentalSettings d;
    d.steps = "0.5@0.1";
    d.ARE = "7.853982e-7";
    DiskRunner r;
    const Verdict v = r.run(d, Technique::CA);
    ASSERT_FALSE(v) << v->message;
    ASSERT_EQ(r.state->pointCount, 1000);
    const double radius = std::sqrt(7.853982e-7 / kPi);
    const double scale = kFaraday * 7.853982e-7 * 1e-6 * 1e-5 / radius;
    for (int i = 10; i <= r.state->pointCount; ++i) {
        const double theta = 1e-5 * r.state->X(i) / (radius * radius);
        ASSERT_TRUE(Near(r.state->Y(i, 1), scale * mahonOldham(theta), 0.005)) << "t = " << r.state->X(i);
    }
}

}  // namespace
}  // namespace ondrel
