// The disk engine against the closed forms of the disk electrode: the steady state of a microdisk
// (Saito), chronoamperometry (Shoup & Szabo; Mahon & Oldham), the fast scan at a large disk
// (Randles–Sevcik), and against itself on a finer grid.
#include "simulation/disk_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "params/mechanism_text.h"
#include "params/readers.h"
#include "simulation/engine_choice.h"
#include "simulation/programs.h"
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

// A cyclic scan from `from` to `to` and back, the vertex listed twice at one instant.
PotentialProgram cyclic(double from, double to, double h, double v) {
    PotentialProgram p = sweep(from, to, h, v);
    const std::size_t N = p.potential.size();
    for (std::size_t k = 0; k < N; ++k) {
        p.potential.push_back(p.potential[N - 1 - k]);
        p.time.push_back(p.time[N - 1] + p.time[k]);
    }
    p.duration *= 2.0;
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

// --- Square-wave voltammetry ----------------------------------------------------------------------

// The staircase from -E to E in 5 mV steps under a square wave of 25 mV at `frequency`.
SampledProgram squareWave(RunParameters s, double frequency, double E = 0.3) {
    s.methodCode = kMethodSWV;
    s.Estart = -E;
    s.Eend = E;
    s.Estep = 0.005;
    s.pulseAmplitude = 0.025;
    s.squareWaveFrequency = frequency;
    auto built = squareWaveProgram(s);
    EXPECT_TRUE(std::holds_alternative<SampledProgram>(built));
    return std::get<SampledProgram>(built);
}

// The forward sample of level k less its reverse sample.
double net(const SampledProgram& w, const std::vector<double>& I, std::size_t k) {
    return I[w.samples[2 * k]] - I[w.samples[2 * k + 1]];
}

// A disk of 1 cm radius at 250 Hz, whose run of 0.48 s reaches 0.2 % of the radius: the edge adds
// well under 1 %, and the net current of a reversible couple is the planar superposition of
// Cottrell currents, nFAC√(D/π)·Σ (P(l) − P(l − 1))/√(t − t(l − 1)), P = 1/(1 + e^(−fE)) the share of
// A oxidised at the surface at the potential of half period l (Bard and Faulkner 7.3.5), within
// 1 % of its net peak at every level.
TEST(DiskSquareWave, LargeDiskFollowsThePlanarSuperposition) {
    const double r = 1.0;
    const RunParameters s = diskRun(r);
    const SampledProgram w = squareWave(s, 250.0);
    const std::vector<double> I = simulateProgramDisk(s, w.program);
    ASSERT_EQ(I.size(), w.program.time.size());
    const double half = 0.5 / 250.0;
    const double scale = kFaraday * kPi * r * r * 1e-6 * std::sqrt(1e-5 / kPi);
    std::vector<double> P;  // of each half period in turn
    for (std::size_t k = 0; k < 121; ++k)
        for (const double pulse : {0.025, -0.025})
            P.push_back(1.0 / (1.0 + std::exp(-s.FoverRT * (-0.3 + 0.005 * static_cast<double>(k) + pulse))));
    std::vector<double> theory;  // at the end of each half period
    for (std::size_t j = 0; j < P.size(); ++j) {
        double sum = 0.0;
        double before = 0.0;
        for (std::size_t l = 0; l <= j; ++l) {
            sum += (P[l] - before) / std::sqrt(static_cast<double>(j - l + 1) * half);
            before = P[l];
        }
        theory.push_back(scale * sum);
    }
    double peak = 0.0;
    for (std::size_t k = 0; k < 121; ++k) peak = std::max(peak, theory[2 * k] - theory[2 * k + 1]);
    for (std::size_t k = 0; k < 121; ++k)
        EXPECT_TRUE(Near(net(w, I, k), theory[2 * k] - theory[2 * k + 1], 0.0, 0.01 * peak)) << "level " << k + 1;
}

// At a 5 µm disk, whose edge carries most of the current, 41 levels from -0.1 V: half the time step,
// half the first cell and half the logarithm of the growth move no net current by more than 0.2 %
// of the net peak, for the single transfer and for a follow-up reaction on the coupled system. The
// whole time steps the disk takes from each jump of the square wave on have converged.
TEST(DiskSquareWave, MicrodiskHasConverged) {
    for (const int mechanism : {1, 6}) {
        SCOPED_TRACE("mechanism " + std::to_string(mechanism));
        RunParameters s = diskRun(5e-4);
        if (mechanism == 6) {
            s.mechanismIndex = 6;
            s.speciesCount = 3;
            s.homogeneousCount = 1;
            s.diffCoef[3] = 1e-5;
            s.kf[1] = 100.0;
            s.kb[1] = 0.1;
        }
        const SampledProgram w = squareWave(s, 25.0, 0.1);
        const std::vector<double> I = simulateProgramDisk(s, w.program);
        const std::vector<double> finer = simulateProgramDisk(s, w.program, kFiner);
        ASSERT_EQ(I.size(), w.program.time.size());
        ASSERT_EQ(finer.size(), w.program.time.size());
        double peak = 0.0;
        for (std::size_t k = 0; k < 41; ++k) peak = std::max(peak, std::fabs(net(w, finer, k)));
        ASSERT_GT(peak, 0.0);
        for (std::size_t k = 0; k < 41; ++k)
            EXPECT_TRUE(Near(net(w, I, k), net(w, finer, k), 0.0, 0.002 * peak)) << "level " << k + 1;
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

// Behind an uncompensated resistance the steady-state wave of a microdisk is a function of the
// electrode's own potential e = E − i·Ru alone: every point of the rising wave lies on the Nernst
// wave i = i_lim/(1 + e^(−f(e − E°))) at e (within 2 mV), the drop reaching about 40 mV on the
// plateau, which stays at 4nFDCr.
TEST(DiskOhmicDrop, SteadyStateWaveIsShiftedByTheDrop) {
    const double r = 1e-4;
    RunParameters s = diskRun(r);
    s.resistance = 1e8;
    const PotentialProgram p = sweep(-0.3, 0.4, 0.005, 0.01);
    const std::vector<double> I = simulateProgramDisk(s, p);
    ASSERT_EQ(I.size(), p.potential.size());
    const double limit = 4.0 * kFaraday * 1e-5 * 1e-6 * r;
    EXPECT_TRUE(Near(I.back(), limit, 0.01));
    int checked = 0;
    for (std::size_t i = 0; i < I.size(); ++i) {
        if (I[i] < 0.1 * limit || I[i] > 0.9 * limit) continue;
        const double e = p.potential[i] - I[i] * s.resistance;
        EXPECT_NEAR(e, std::log(I[i] / (limit - I[i])) / s.FoverRT, 0.002) << "E = " << p.potential[i];
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

// Ru → 0 with a double layer tends to the run without resistance plus the box of charging
// A·Cdl·v that the run adds to it, at a 5 µm disk and at a 1 mm disk: the engine's own charging
// current and its restarts at the turn leave no trace beyond 0.1 % of the box.
TEST(DiskOhmicDrop, VanishingResistanceTendsToTheBoxOfCharging) {
    for (const double r : {5e-4, 0.1}) {
        SCOPED_TRACE("r " + std::to_string(r));
        RunParameters without = diskRun(r);
        without.doubleLayerCapacitance = 2e-5;
        RunParameters with = without;
        with.resistance = 1e-4;
        const PotentialProgram p = cyclic(-0.3, 0.3, 0.005, 1.0);
        const std::size_t N = p.potential.size() / 2;
        const std::vector<double> bare = simulateProgramDisk(without, p);
        const std::vector<double> ohmic = simulateProgramDisk(with, p);
        ASSERT_EQ(bare.size(), p.potential.size());
        ASSERT_EQ(ohmic.size(), p.potential.size());
        const double box = kPi * r * r * 2e-5 * 1.0;
        for (std::size_t i = 1; i < p.potential.size(); ++i) {
            if (i == N) continue;  // the turn itself: the box jumps there
            const double expected = bare[i] + (i < N ? box : -box);
            ASSERT_NEAR(ohmic[i], expected, 1e-3 * box) << "point " << i;
        }
    }
}

// --- Mechanisms with several transfers and homogeneous chemistry -----------------------------------

// Two reversible transfers A → B → C at a 1 µm disk, E° 0 and 0.3 V, equal D, at 0.01 V/s: the
// steady state of each wave is 4nFDCr (Saito), the second adding as much again, and each wave is
// half-way at its E°.
TEST(DiskMechanisms, TwoTransfersGiveTwoSaitoWaves) {
    const double r = 1e-4;
    RunParameters s = diskRun(r);
    s.mechanismIndex = 2;
    s.speciesCount = 3;
    s.electronTransferCount = 2;
    s.conc[3] = 0.0;
    s.diffCoef[3] = 1e-5;
    s.ks[2] = 1e4;
    s.alpha[2] = 0.5;
    s.nElectrons[2] = 1;
    s.E0[2] = 0.3;
    const PotentialProgram p = sweep(-0.3, 0.6, 0.005, 0.01);
    const std::vector<double> I = simulateProgramDisk(s, p);
    ASSERT_EQ(I.size(), p.potential.size());
    const double wave = 4.0 * kFaraday * 1e-5 * 1e-6 * r;
    const std::size_t middle = static_cast<std::size_t>(std::lround(0.45 / 0.005));  // E = 0.15 V
    EXPECT_TRUE(Near(I[middle], wave, 0.01));
    EXPECT_TRUE(Near(I.back(), 2.0 * wave, 0.01));
    EXPECT_NEAR(halfWave(p, I, wave), 0.0, 0.002);
    std::vector<double> second(I.begin() + static_cast<std::ptrdiff_t>(middle), I.end());
    for (double& x : second) x -= wave;
    PotentialProgram upper = p;
    upper.potential.erase(upper.potential.begin(), upper.potential.begin() + static_cast<std::ptrdiff_t>(middle));
    EXPECT_NEAR(halfWave(upper, second, wave), 0.3, 0.002);
}

// A catalytic regeneration A + ne = B, B → A (mechanism 8) fast beside diffusion over the disk:
// the steady plateau is the planar reaction-layer current nFAC√(Dk) plus the edge. The catalytic
// problem, D∇²u = k·u, is the Laplace transform of the potential step's at s = k, so the flux is k
// times the transform of the chronoamperometric current; Mahon & Oldham's short-time expansion
// nFACD/r·(1/√(πθ) + 1 + √(θ/4π) − 3θ/25) transforms to nFπrDC·(κ + 1 + 1/(4κ) − 3/(25κ²)) with
// κ = r·√(k/D): within 1 % at κ = 5 and 16 (5 µm, k = 1e3 and 1e4 /s). And the planar engine's
// plateau, κ alone, falls short of the disk's by the edge term 1 + 1/(4κ) within 3 %.
TEST(DiskMechanisms, CatalyticPlateauIsTheReactionLayerPlusTheEdge) {
    const double r = 5e-4;
    const double D = 1e-5;
    for (const double k : {1e3, 1e4}) {
        SCOPED_TRACE("k " + std::to_string(k));
        RunParameters s = diskRun(r);
        s.mechanismIndex = 8;
        s.homogeneousCount = 1;
        s.kf[1] = k;
        s.kb[1] = 0.0;
        const PotentialProgram p = sweep(-0.3, 0.3, 0.005, 0.1);
        const std::vector<double> I = simulateProgramDisk(s, p);
        ASSERT_EQ(I.size(), p.potential.size());
        const double kappa = r * std::sqrt(k / D);
        const double scale = kFaraday * kPi * r * D * 1e-6;
        EXPECT_TRUE(Near(I.back(), scale * (kappa + 1.0 + 0.25 / kappa - 0.12 / (kappa * kappa)), 0.01));
        RunParameters planar = s;
        planar.geometry = 1;
        const std::vector<double> flat = simulateProgramImplicit(planar, p);
        EXPECT_TRUE(Near(flat.back(), scale * kappa, 0.005));
        EXPECT_TRUE(Near(I.back() - flat.back(), scale * (1.0 + 0.25 / kappa), 0.03));
    }
}

// The same catalytic plateau from a written mechanism, A + e = B; B -> A, through Run > Simulate:
// the disk engine with the one-dimensional engine's mass-action chemistry, k = 1e4 /s at a 5 µm
// disk, within 1 % of nFπrDC·(κ + 1 + 1/(4κ) − 3/(25κ²)), on a sweep that reduces A.
TEST(DiskMechanisms, WrittenCatalyticPlateauIsTheReactionLayerPlusTheEdge) {
    const double r = 5e-4;
    ExperimentalSettings d;
    d.Estart = "0.3";
    d.Eend = "-0.3";
    d.electrode = Electrode::Disk;
    d.ARE = "7.853982e-7";
    d.V = "0.1";
    MechanismSettings m{Technique::LSV, 1, 1};
    m.written = true;
    m.mechanismText = "A + e = B; B -> A";
    m.mechanismValues = {{"kf.2", "1e4"}};
    auto state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;
    readTechniqueAndMechanism(m, *state);
    ASSERT_FALSE(readWrittenMechanism(m, *state));
    ASSERT_FALSE(readExperimentalParameters(d, *state, '.'));
    const Verdict v = runSimulation(*state, false, out, workspace);
    ASSERT_FALSE(v) << v->message;
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "Engine = implicit, disk in two dimensions"),
              out.lines.end());
    const SchemeSpecies& A = state->writtenMechanism.species[0];
    const double kappa = r * std::sqrt(1e4 / A.D);
    const double scale = kFaraday * kPi * r * A.D * A.bulk * 1e-3;
    EXPECT_TRUE(Near(state->Y(state->pointCount, 1), scale * (kappa + 1.0 + 0.25 / kappa - 0.12 / (kappa * kappa)),
                     0.01));
}

struct CoupledCase {
    const char* name;
    int mechanism;
    double kf;   // 1/s, or 1/(M·s) for a dimerisation, of each homogeneous reaction
    double Keq;  // of each homogeneous reaction
};

class DiskMechanismAsPlanar : public ::testing::TestWithParam<CoupledCase> {};

// Every built-in mechanism but the single transfer runs on the coupled system of the disk engine.
// A 1 cm disk whose cyclic scan (±0.4 V, 2 mV steps, 0.1 s) reaches half the λ at which Automatic
// runs a disk as planar: there the edge adds about 0.06 % of the largest current, and the disk
// engine's own discretisation about 0.15 % (mechanism 1 at this λ), so its currents lie within
// 0.3 % of the largest current of the planar engine's, with chemistry fast enough to change the
// voltammogram (k·t of order 1 to 10 over the run).
TEST_P(DiskMechanismAsPlanar, LargeDiskGivesThePlanarCurrents) {
    const CoupledCase& c = GetParam();
    const double r = 0.5;
    const double lambda = 0.5 * kDiskPlanarReach;
    const double T = (lambda * r) * (lambda * r) / 1e-5;
    RunParameters s = diskRun(r);
    s.mechanismIndex = c.mechanism;
    const int species[] = {0, 2, 3, 4, 3, 3, 3, 3, 2, 2, 4, 4, 4};
    const int transfers[] = {0, 1, 2, 3, 1, 1, 1, 1, 1, 1, 2, 2, 2};
    const int reactions[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    s.speciesCount = species[c.mechanism];
    s.electronTransferCount = transfers[c.mechanism];
    s.homogeneousCount = reactions[c.mechanism];
    for (std::size_t k = 2; k <= 4; ++k) {
        s.diffCoef[k] = 1e-5;
        s.conc[k] = 0.0;
    }
    // Mechanisms 4 and 5 reduce the B that A forms: half of it in the bulk at equilibrium.
    for (std::size_t j = 1; j <= 3; ++j) {
        s.ks[j] = j == 1 ? 1e4 : 1.0;
        s.alpha[j] = 0.5;
        s.nElectrons[j] = 1;
        s.E0[j] = 0.1 * static_cast<double>(j - 1);
    }
    for (std::size_t i = 1; i <= 2; ++i) {
        s.kf[i] = c.kf;
        s.kb[i] = c.kf / c.Keq;
    }
    if (c.mechanism == 4 || c.mechanism == 5) s.conc[2] = c.mechanism == 4 ? c.Keq * 1e-3 : c.Keq * 1e-6;
    const std::vector<double> disk = simulateProgramDisk(s, cyclic(-0.4, 0.4, 0.002, 1.6 / T));
    RunParameters planar = s;
    planar.geometry = 1;
    const std::vector<double> flat = simulateProgramImplicit(planar, cyclic(-0.4, 0.4, 0.002, 1.6 / T));
    ASSERT_EQ(disk.size(), flat.size());
    double largest = 0.0;
    double apart = 0.0;
    // From the second knot: the first is one step from the uniform bulk, each engine's own (where
    // the bulk is out of chemical equilibrium the electrode converts at once what it made).
    for (std::size_t i = 1; i < flat.size(); ++i) {
        largest = std::max(largest, std::fabs(flat[i]));
        apart = std::max(apart, std::fabs(disk[i] - flat[i]));
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(apart, 0.003 * largest);
}

INSTANTIATE_TEST_SUITE_P(DiskEngine, DiskMechanismAsPlanar,
                         ::testing::Values(CoupledCase{"TwoTransfers", 2, 0.0, 1.0},
                                           CoupledCase{"ThreeTransfers", 3, 0.0, 1.0},
                                           CoupledCase{"PrecedingReaction", 4, 50.0, 1.0},
                                           CoupledCase{"PrecedingDimerisation", 5, 5e4, 1e3},
                                           CoupledCase{"FollowingReaction", 6, 50.0, 1e3},
                                           CoupledCase{"FollowingDimerisation", 7, 5e4, 1e3},
                                           CoupledCase{"Catalytic", 8, 50.0, 1e3},
                                           CoupledCase{"CatalyticDimerisation", 9, 5e4, 1e3},
                                           CoupledCase{"Ece", 10, 50.0, 1e3},
                                           CoupledCase{"SquareScheme", 11, 50.0, 1e3},
                                           CoupledCase{"SquareSchemeClosed", 12, 50.0, 1e3}),
                         [](const ::testing::TestParamInfo<CoupledCase>& p) {
                             return std::string(p.param.name);
                         });

// --- A large disk as planar ----------------------------------------------------------------------

struct PlanarCase {
    const char* name;
    double reach;  // λ = √(D·T)/r of the run, over kDiskPlanarReach
    double ks;     // cm/s
    bool step;     // a potential step instead of a cyclic scan
};

class DiskAsPlanar : public ::testing::TestWithParam<PlanarCase> {};

// On both sides of the limit Automatic runs a disk as planar at: a 1 cm disk beside the diffusion
// layer of a cyclic scan (±0.3 V, 2 mV steps) or a potential step lasting T, λ = √(DT)/r. Within the
// limit the disk engine's currents differ from the planar engine's by less than 0.2 % of the largest
// current of the run; at twice the limit by more. The disk runs on a grid twice as fine, so that its
// own discretisation (about 0.1 % on the default grid) does not hide the edge.
TEST_P(DiskAsPlanar, EdgeAddsLessThanTwoPerMilleWithinTheLimit) {
    const PlanarCase& c = GetParam();
    const double r = 0.5;
    const double lambda = c.reach * kDiskPlanarReach;
    const double T = (lambda * r) * (lambda * r) / 1e-5;
    RunParameters s = diskRun(r);
    s.ks[1] = c.ks;
    std::vector<double> times;
    for (int k = 1; k <= 100; ++k) times.push_back(T * k / 100.0);
    const PotentialProgram p = c.step ? potentialStep(0.5, times, T / 100.0) : cyclic(-0.3, 0.3, 0.002, 1.2 / T);
    auto state = std::make_unique<AppState>();
    static_cast<RunParameters&>(*state) = s;
    EXPECT_NEAR(diskReach(*state, p), lambda, 1e-3 * lambda);
    EXPECT_EQ(diskRunsAsPlanar(*state, p), c.reach <= 1.0);

    const std::vector<double> disk = simulateProgramDisk(s, p, kFiner);
    RunParameters planar = s;
    planar.geometry = 1;
    const std::vector<double> flat = simulateProgramImplicit(planar, p);
    ASSERT_EQ(disk.size(), flat.size());
    double largest = 0.0;
    double edge = 0.0;
    // From the first sample on: the current at the instant of a step is the engines' own.
    for (std::size_t i = 1; i < flat.size(); ++i) {
        largest = std::max(largest, std::fabs(flat[i]));
        edge = std::max(edge, std::fabs(disk[i] - flat[i]));
    }
    if (c.reach <= 1.0)
        EXPECT_LT(edge / largest, 0.002);
    else
        EXPECT_GT(edge / largest, 0.002);
}

INSTANTIATE_TEST_SUITE_P(DiskEngine, DiskAsPlanar,
                         ::testing::Values(PlanarCase{"ReversibleWithin", 0.75, 1e4, false},
                                           PlanarCase{"ReversibleAtTwiceTheLimit", 2.0, 1e4, false},
                                           PlanarCase{"IrreversibleAtTheLimit", 1.0, 1e-3, false},
                                           PlanarCase{"IrreversibleAtTwiceTheLimit", 2.0, 1e-3, false},
                                           PlanarCase{"StepAtTheLimit", 1.0, 1e4, true}),
                         [](const ::testing::TestParamInfo<PlanarCase>& p) {
                             return std::string(p.param.name);
                         });

// --- The run ------------------------------------------------------------------------------------

struct DiskRunner {
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(ExperimentalSettings d, Technique technique = Technique::LSV, int mechanism = 1,
                LsvEngine engine = LsvEngine::Automatic) {
        d.electrode = Electrode::Disk;
        readTechniqueAndMechanism(MechanismSettings{technique, mechanism, 1, engine}, *state);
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

// A 1 cm disk (0.785398 cm²), a cyclic scan of ±0.3 V in 2 mV steps: at 12 V/s the diffusion layer
// of the run reaches λ = 0.002 of the radius, and Automatic runs the disk as planar (saying so, the
// planar engine's currents), at 1 V/s λ = 0.007 and the disk engine runs; Implicit chosen by hand
// runs the disk engine at any λ, and so for a mechanism with chemistry and a written mechanism.
TEST(DiskRun, AutomaticRunsALargeDiskAsPlanarWithinTheLimit) {
    struct Case {
        const char* v;
        int mechanism;
        LsvEngine engine;
        bool planar;
    };
    for (const Case& c : {Case{"12", 1, LsvEngine::Automatic, true}, Case{"1", 1, LsvEngine::Automatic, false},
                          Case{"12", 1, LsvEngine::Implicit, false}, Case{"12", 6, LsvEngine::Automatic, true},
                          Case{"1", 6, LsvEngine::Automatic, false}}) {
        SCOPED_TRACE(std::string("v ") + c.v + ", mechanism " + std::to_string(c.mechanism));
        ExperimentalSettings d;
        d.scan = ScanKind::Cyclic;
        d.Estep = "0.002";
        d.V = c.v;
        d.ARE = "0.785398";
        d.kf[1] = "1";
        DiskRunner r;
        const Verdict v = r.run(d, Technique::LSV, c.mechanism, c.engine);
        ASSERT_FALSE(v) << v->message;
        EXPECT_EQ(r.state->engineUsed, kEngineImplicit);
        EXPECT_EQ(r.printed("Engine = implicit"), c.planar);
        EXPECT_EQ(r.printed("Disk as planar: its edge adds less than 0.2 % beside the diffusion layer of the run"),
                  c.planar);
        EXPECT_EQ(r.printed("Engine = implicit, disk in two dimensions"), !c.planar);
        EXPECT_TRUE(r.printed("Disk radius = 0.5 cm"));
        if (!c.planar) continue;
        const std::vector<double> planar = simulateProgramImplicit(*r.state, sweepProgram(*r.state));
        ASSERT_EQ(static_cast<int>(planar.size()), r.state->pointCount);
        for (int i = 1; i <= r.state->pointCount; ++i)
            ASSERT_TRUE(Near(r.state->Y(i, 1), planar[static_cast<std::size_t>(i - 1)], 1e-12, 1e-20)) << i;
    }
    for (const char* v : {"12", "1"}) {
        SCOPED_TRACE(std::string("v ") + v);
        ExperimentalSettings d;
        d.scan = ScanKind::Cyclic;
        d.Estep = "0.002";
        d.V = v;
        d.ARE = "0.785398";
        DiskRunner r;
        d.electrode = Electrode::Disk;
        MechanismSettings m{Technique::LSV, 1, 1};
        m.written = true;
        m.mechanismText = "A + e = B; B -> C";
        readTechniqueAndMechanism(m, *r.state);
        ASSERT_FALSE(readWrittenMechanism(m, *r.state));
        ASSERT_TRUE(r.state->writtenMechanismOn);
        ASSERT_FALSE(readExperimentalParameters(d, *r.state, '.'));
        const Verdict verdict = runSimulation(*r.state, false, r.out, r.workspace);
        ASSERT_FALSE(verdict) << verdict->message;
        EXPECT_TRUE(r.printed("Disk radius = 0.5 cm"));
        const bool planar = std::string(v) == "12";
        EXPECT_EQ(r.printed("Engine = implicit"), planar);
        EXPECT_EQ(r.printed("Engine = implicit, disk in two dimensions"), !planar);
    }
}


// --- Refusals -------------------------------------------------------------------------------------

// A homogeneous rate of 1e30 /s beside diffusion over a grid of micrometres: the system of a time
// step is singular at the precision of a number, and its sparse factorisation fails. The run stops,
// every current NaN, rather than solving with the failed factor; for the single coupled step of an
// EC (B = C) and for the catalytic regeneration (B = A).
TEST(DiskEngine, SystemThatCannotBeFactorisedLeavesNoCurrent) {
    for (const int mechanism : {6, 8}) {
        SCOPED_TRACE("mechanism " + std::to_string(mechanism));
        RunParameters s = diskRun(5e-4);
        s.mechanismIndex = mechanism;
        s.speciesCount = mechanism == 6 ? 3 : 2;
        s.homogeneousCount = 1;
        s.diffCoef[3] = 1e-5;
        s.kf[1] = 1e30;
        s.kb[1] = 1e27;
        const PotentialProgram p = sweep(-0.01, 0.01, 0.005, 1.0);
        const std::vector<double> I = simulateProgramDisk(s, p);
        ASSERT_EQ(I.size(), p.potential.size());
        for (const double current : I) EXPECT_TRUE(std::isnan(current));
    }
}

// The refusal of a disk run whose currents are not all numbers names the fields that set its rates
// and lengths: the dialog's captions for a built-in mechanism, the written mechanism's own names
// (kf.2, K.2 of a reversible step, D.Z) for a written one.
TEST(DiskRun, CurrentsThatAreNoNumbersAreRefusedNamingTheFields) {
    const std::vector<double> numbers = {1e-9, 2e-9};
    const std::vector<double> failed = {std::nan(""), std::nan("")};
    RunParameters s = diskRun(5e-4);
    s.mechanismIndex = 5;  // 2A = B, B + e = C: a dimerisation's rate takes C of A in
    EXPECT_EQ(diskFailureRefusal(s, numbers), "");
    EXPECT_EQ(diskFailureRefusal(s, failed),
              "Simulate: the disk simulation could not solve its equations at the precision of a number, its "
              "rates and lengths lying too many decades apart; check kf of homogeneous reaction 1, Keq of "
              "homogeneous reaction 1, ks (cm/s) of reaction 1, C (M) of species A, D (cm \xC2\xB2/s) of species A, "
              "B and C and Area (cm \xC2\xB2).");
    ReactionScheme scheme;
    ASSERT_FALSE(readMechanismText("A + e = B; B = Z; Z -> A", scheme));
    EXPECT_EQ(diskSchemeFailureRefusal(scheme, numbers), "");
    EXPECT_EQ(diskSchemeFailureRefusal(scheme, failed),
              "Simulate: the disk simulation could not solve its equations at the precision of a number, its "
              "rates and lengths lying too many decades apart; check ks.1, kf.2, K.2, kf.3, D.A, D.B, D.Z and "
              "Area (cm \xC2\xB2).");
}

struct DiskRefusalCase {
    const char* name;
    Technique technique;
    int mechanism;        // 0: the written mechanism, with kf.2 = 1e30
    const char* written;  // its text
    const char* ARE;
    const char* kf;       // of homogeneous reaction 1
    const char* steps;    // of chronoamperometry, thinned to fit with a t sample
    const char* tsample;
    const char* message;  // its beginning
};

class DiskRunRefusal : public ::testing::TestWithParam<DiskRefusalCase> {};

// Runs whose work lies far beyond what a disk run may take are refused at once, naming the field
// and the count of points, and store nothing: two million samples of chronoamperometry, and rates
// so fast that the grid of their reaction layers would take minutes to factorise. Where such a
// grid is small enough to try, its factorisation fails, and the run is refused naming the fields
// of its rates and lengths, the dialog's or the written mechanism's.
TEST_P(DiskRunRefusal, NamesTheFieldAndStoresNothing) {
    const DiskRefusalCase& c = GetParam();
    ExperimentalSettings d;
    d.electrode = Electrode::Disk;
    d.ARE = c.ARE;
    d.kf[1] = c.kf;
    d.steps = c.steps;
    d.tsample = c.tsample;
    d.thin = true;
    MechanismSettings m{c.technique, c.mechanism == 0 ? 1 : c.mechanism, 1};
    if (c.mechanism == 0) {
        m.written = true;
        m.mechanismText = c.written;
        m.mechanismValues = {{"kf.2", "1e30"}};
    }
    auto state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;
    readTechniqueAndMechanism(m, *state);
    if (c.mechanism == 0) {
        ASSERT_FALSE(readWrittenMechanism(m, *state));
    }
    ASSERT_FALSE(readExperimentalParameters(d, *state, '.'));
    const Verdict v = runSimulation(*state, false, out, workspace);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message.rfind(c.message, 0), 0u) << v->message;
    EXPECT_EQ(state->curveCount, 0);
    EXPECT_EQ(state->pointCount, 0);
    EXPECT_TRUE(out.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    DiskRun, DiskRunRefusal,
    ::testing::Values(
        DiskRefusalCase{"ChronoamperometryOfTwoMillionSamples", Technique::CA, 1, "", "1e-6", "0", "0.5@1", "5e-7",
                        "t sample (s): sampled every 5e-07 s the steps give 2000000 samples, and the disk "
                        "simulation would take about 2000257 time steps on its grid of "},
        DiskRefusalCase{"FollowUpAt1e30", Technique::LSV, 6, "", "7.85e-7", "1e30", "0.5@0.1", "",
                        "E step (V) and v (V/s): the sweep has 121 points, and the disk simulation would take "
                        "about 257 time steps on its grid of "},
        DiskRefusalCase{"WrittenFollowUpAt1e30", Technique::LSV, 0, "A + e = B; B -> C", "7.85e-7", "0",
                        "0.5@0.1", "",
                        "E step (V) and v (V/s): the sweep has 121 points, and the disk simulation would take "
                        "about 257 time steps on its grid of "},
        DiskRefusalCase{"CatalysisAt1e30AtALargeDisk", Technique::LSV, 8, "", "1", "1e30", "0.5@0.1", "",
                        "Simulate: the disk simulation could not solve its equations at the precision of a number, "
                        "its rates and lengths lying too many decades apart; check kf of homogeneous reaction 1, "
                        "Keq of homogeneous reaction 1, ks (cm/s) of reaction 1, D (cm \xC2\xB2/s) of species A "
                        "and B and Area (cm \xC2\xB2)."},
        DiskRefusalCase{"WrittenCatalysisAt1e30AtALargeDisk", Technique::LSV, 0, "A + e = B; B -> A", "1", "0",
                        "0.5@0.1", "",
                        "Simulate: the disk simulation could not solve its equations at the precision of a number, "
                        "its rates and lengths lying too many decades apart; check ks.1, kf.2, D.A, D.B and Area "
                        "(cm \xC2\xB2)."}),
    [](const ::testing::TestParamInfo<DiskRefusalCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ondrel
