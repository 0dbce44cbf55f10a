// Pulse currents against the quoted reference values and the Cottrell limit.
#include "simulation/pulse_currents.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

// n = 1, alpha 0.5, ks 1e4 cm/s, E0 0, C 1e-3 M, D 1e-5 cm²/s, tp 0.04 s, td 1 s, dE 0.01 V, 25 °C, area 1 cm²
struct Couple {
    double ks = 1e4, alpha = 0.5;
    int n = 1;
    double E0 = 0.0, C = 1e-3, D = 1e-5, t = 0.04, td = 1.0, dE = 0.01;
};
const double f = (96484.6 / 8.31441) / (25.0 + 273.14);
const double toAmperes = (96484.6 * 1.0) * 0.001;

double npv(double E, const Couple& c = {}, double s = 1.0) {
    return toAmperes * npvCurrent(E, c.ks, c.alpha, c.n, c.E0, c.C, c.D, c.t, f, s);
}
double pdnpv(double E, const Couple& c = {}, double s = 1.0) {
    return toAmperes * pdnpvCurrent(E, c.ks, c.alpha, c.n, c.E0, c.C, c.D, c.t, c.dE, f, s);
}
double dpv(double E, const Couple& c = {}, double s = 1.0) {
    return toAmperes * dpvCurrent(E, c.ks, c.alpha, c.n, c.E0, c.C, c.D, c.t, c.td, c.dE, f, s);
}

TEST(NpvCurrent, ReachesTheCottrellCurrentFarPastE0) {
    const double cottrell = 96484.6 * 1.0 * (1e-3 / 1000.0) * std::sqrt(1e-5 / (M_PI * 0.04));
    EXPECT_TRUE(testing::RoundsTo(npv(0.3), 8.61e-4, 3));
    EXPECT_TRUE(Near(npv(0.3), cottrell, 1e-5));
    EXPECT_TRUE(Near(npv(0.0), npv(0.3) / 2.0, 1e-4));
    EXPECT_TRUE(testing::RoundsTo(npv(-0.3), 7.3e-9, 2));
}

TEST(NpvCurrent, NothingReactsWithoutKineticsOrSpecies) {
    Couple noKinetics;
    noKinetics.ks = 0.0;
    Couple noSpecies;
    noSpecies.C = 0.0;
    for (double E : {-0.3, 0.0, 0.3}) {
        EXPECT_EQ(npv(E, noKinetics), 0.0);
        EXPECT_EQ(npv(E, noSpecies), 0.0);
    }
}

TEST(NpvCurrent, MirroredSweepGivesTheOppositeCurrent) {
    for (double E : {-0.2, -0.05, 0.0, 0.07, 0.25})
        EXPECT_TRUE(Near(npv(-E, {}, -1.0), -npv(E), 1e-12)) << "E = " << E;
}

TEST(NpvCurrent, SlowKineticsDrawsTheWaveOut) {
    Couple slow;
    slow.ks = 1e-3;
    EXPECT_TRUE(testing::RoundsTo(npv(0.0, slow), 8.41e-5, 3));
    EXPECT_TRUE(testing::RoundsTo(npv(0.1, slow), 4.33e-4, 3));
}

TEST(PdnpvCurrent, QuotedValueAndZeroPulse) {
    EXPECT_TRUE(testing::RoundsTo(pdnpv(0.0), 8.27e-5, 3));
    Couple noPulse;
    noPulse.dE = 0.0;
    for (double E : {-0.3, 0.0, 0.3}) EXPECT_EQ(pdnpv(E, noPulse), 0.0);
}

TEST(DpvCurrent, QuotedValueAndTheZeroPulseLimit) {
    EXPECT_TRUE(testing::RoundsTo(dpv(0.0), 9.29e-5, 3));
    Couple noPulse;
    noPulse.dE = 0.0;
    // Far on the reacting side both samples are Cottrell currents at t2 and t.
    EXPECT_TRUE(testing::RoundsTo(dpv(0.5, noPulse), 1.70e-5, 3));
    EXPECT_TRUE(testing::RoundsTo(dpv(-0.5, noPulse, -1.0), 1.70e-5, 3));
}

TEST(NpvCurrentSpherical, TendsToThePlanarFormForLargeElectrodes) {
    const Couple c;
    for (double E : {-0.1, 0.0, 0.1, 0.3}) {
        const double planar = npvCurrent(E, c.ks, c.alpha, c.n, c.E0, c.C, c.D, c.t, f, 1.0);
        const double sphere = npvCurrentSpherical(E, c.ks, c.alpha, c.n, c.E0, c.C, c.D, c.t, 1e8, f, 1.0);
        EXPECT_TRUE(Near(sphere, planar, 1e-4)) << "E = " << E;
        // A small sphere draws more current than a plane of the same area: radial diffusion.
        EXPECT_GT(npvCurrentSpherical(E, c.ks, c.alpha, c.n, c.E0, c.C, c.D, c.t, 1e-4, f, 1.0), planar);
    }
}

}  // namespace
}  // namespace ondrel
