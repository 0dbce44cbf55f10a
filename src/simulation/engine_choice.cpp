// The choice between the explicit and the implicit LSV engine.
#include "simulation/engine_choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "simulation/disk_engine.h"
#include "simulation/lsv_engine.h"
#include "simulation/lsv_setup.h"

namespace ondrel {

namespace {

const char* const kSpeciesNames[] = {"", "A", "B", "C", "D"};

// A chemical step: `order` particles of `reactant` give one of `product` (forward). `feeds`:
// the product is what the electrode reduces, so the current follows its concentration.
struct Chemistry {
    int reactant = 0, order = 1, product = 0;
    bool feeds = false;
};

Chemistry chemistry(int mechanism, int reaction) {
    switch (mechanism) {
        case 4:
            return {1, 1, 2, true};  // A = B
        case 5:
            return {1, 2, 2, true};  // 2A = B
        case 6:
            return {2, 1, 3};  // B = C
        case 7:
            return {2, 2, 3};  // 2B = C
        case 8:
            return {2, 1, 1, true};  // B = A
        case 9:
            return {2, 2, 1, true};  // 2B = A
        case 10:
            return {2, 1, 3};  // B = C
        case 11:
            return {2, 1, 4};  // B = D
        case 12:
            return reaction == 1 ? Chemistry{2, 1, 4} : Chemistry{4, 1, 1, true};  // B = D, D = A
        default:
            return {};
    }
}

// The species pair (reactant, product) of each electron transfer, by mechanism (1..3 transfers).
struct Pair {
    int a = 0, b = 0;
};

std::array<Pair, 4> transfers(int mechanism) {
    switch (mechanism) {
        case 1:
        case 6:
        case 7:
        case 8:
        case 9:
            return {{{}, {1, 2}}};
        case 2:
            return {{{}, {1, 2}, {2, 3}}};
        case 3:
            return {{{}, {1, 2}, {2, 3}, {3, 4}}};
        case 4:
        case 5:
            return {{{}, {2, 3}}};
        default:
            return {{{}, {1, 2}, {3, 4}}};  // 10, 11, 12
    }
}

}  // namespace

double startFractionReacted(const AppState& state, const LinearSweepSetup& setup) {
    const auto pairs = transfers(state.mechanismIndex);
    const double E = state.X(1);
    double largest = 0.0;
    for (int j = 1; j <= state.electronTransferCount; ++j) {
        const auto i = static_cast<std::size_t>(j);
        if (!(state.ks[i] > 0.0)) continue;  // no transfer at all
        const auto a = static_cast<std::size_t>(pairs[i].a);
        const auto b = static_cast<std::size_t>(pairs[i].b);
        const double ca = setup.normConc[a];
        const double cb = setup.normConc[b];
        if (!(ca + cb > 0.0)) continue;
        // Nernst at the start: cb/ca = θ at the surface, θ = e^(n·f·(E − E°)) along the sweep's
        // direction. Diffusion keeps ca·√Da + cb·√Db at the surface as in the bulk, so with
        // r = √(Db/Da) the share of the pair the surface holds as b goes from r·cb/(ca + r·cb)
        // to r·θ/(1 + r·θ).
        const double r = std::sqrt(setup.speciesD[b] / setup.speciesD[a]);
        const double lnTheta =
            state.scanSign * state.FoverRT * state.nElectrons[i] * (E - state.E0[i]) + std::log(r);
        const double after = 1.0 / (1.0 + std::exp(-lnTheta));  // r·θ/(1 + r·θ) without overflow
        const double before = r * cb / (ca + r * cb);
        largest = std::max(largest, std::fabs(after - before));
    }
    return largest;
}

std::string explicitEngineLimit(const AppState& state) {
    // Only the implicit engine solves the electrode potential behind an uncompensated resistance.
    if (state.resistance > 0.0)
        return "Ru (\xCE\xA9): only the implicit engine carries an uncompensated resistance";
    const LinearSweepSetup setup = setUpLinearSweep(state);
    const int m = state.mechanismIndex;
    const int steps = std::min<int>(setup.stepCount, state.pointCount);

    for (int r = 1; r <= state.homogeneousCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const double forward = setup.homForward[i];
        const double backward = setup.homBackward[i];
        const std::string reaction = "of homogeneous reaction " + std::to_string(r);
        if (std::max(forward, backward) > kExplicitHomogeneousLimit[m])
            return "kf " + reaction + ": its rate per time step is too fast for the explicit engine";
        // The net rate at which the bulk as typed loses the step's reactant, as both engines
        // compute it: a dimerisation's forward rate per step is 2·kf·C of A·δt, so the reactant
        // changes by forward·[X]² − backward·[Y], and the product gains half of that.
        const Chemistry c = chemistry(m, r);
        const double a = setup.normConc[static_cast<std::size_t>(c.reactant)];
        const double b = setup.normConc[static_cast<std::size_t>(c.product)];
        const double net = (c.order == 2 ? forward * a * a : forward * a) - backward * b;
        if (std::fabs(net) * steps > kExplicitBulkDrift)
            return "Keq " + reaction + ": the bulk is out of chemical equilibrium and changes over the run";
        // The explicit engine keeps the bulk as typed; where the bulk makes the very species
        // the electrode reduces, a drift small beside C of A can be large beside that species
        // (2A = B with no B typed: all of the current comes from the B made during the run).
        const double made = c.order == 2 ? 0.5 * net : net;
        if (c.feeds && std::fabs(made) * steps > kExplicitFedSpeciesDrift * b)
            return "Keq " + reaction +
                   ": the bulk makes much of the species the electrode converts during the run";
    }

    for (int j = 1; j <= state.electronTransferCount; ++j)
        if (!(state.nElectrons[static_cast<std::size_t>(j)] * state.FoverRT * std::fabs(state.Estep) <=
              kExplicitPhasePerStep))
            return "E step (V): one potential step moves the electrode by more than 0.3 RT/nF";

    // The explicit scheme's box 1 is sized for the fastest species: a slower one diffuses through
    // too few boxes in a time step, and the peaks drift apart as the ratio grows.
    double fastest = setup.speciesD[1], slowest = setup.speciesD[1];
    for (int k = 2; k <= state.speciesCount; ++k) {
        fastest = std::max(fastest, setup.speciesD[static_cast<std::size_t>(k)]);
        slowest = std::min(slowest, setup.speciesD[static_cast<std::size_t>(k)]);
    }
    if (!(fastest <= kExplicitDiffusionRatio * slowest))
        return "D (cm \xC2\xB2/s): the diffusion coefficients of the species differ by more than a factor of "
               "1.5";

    // Products in the bulk: every species but A, and but B where the electrode reduces B made
    // from A (mechanisms 4 and 5), relative to C of A.
    for (int k = m == 4 || m == 5 ? 3 : 2; k <= state.speciesCount; ++k)
        if (!(setup.normConc[static_cast<std::size_t>(k)] <= kExplicitProductBulk))
            return std::string("C (M) of species ") + kSpeciesNames[k] +
                   ": more of this product in the bulk than of A";

    if (!(startFractionReacted(state, setup) <= kExplicitStartFraction))
        return "E start (V): the sweep starts away from the electrode's equilibrium with the bulk, and the "
               "first currents of the explicit engine swing";

    if ((state.geometry == 2 && setup.electrodeRadius < kExplicitSphereRadius) ||
        (state.geometry == 3 && setup.electrodeRadius < kExplicitCylinderRadius))
        return "Area (cm \xC2\xB2): the electrode is too small beside the explicit engine's grid";

    if (m == 2 || m == 3) {
        // The potential furthest along the sweep: its end, or the vertex of a cyclic scan.
        const double E = state.X(state.sweepPointCount);
        const double x = setup.boxCentre[1];
        for (int j = 2; j <= state.electronTransferCount; ++j) {
            const auto a = static_cast<std::size_t>(j);
            const ElectrodeRates k = linearSweepRates(state, setup, j, E);
            const double activity =
                k.forward / (1.0 + k.forward * x / setup.modelD[a] + k.backward * x / setup.modelD[a + 1]);
            if (!(activity <= kExplicitCoupledStepActivity))
                return "E\xC2\xB0 (V) of reaction " + std::to_string(j) +
                       ": the sweep reaches this further electron transfer, which the explicit engine "
                       "couples "
                       "too loosely";
        }
    }
    return {};
}

double diskReach(const AppState& state, const PotentialProgram& program) {
    double fastest = 0.0;
    if (state.writtenMechanismOn) {
        for (const SchemeSpecies& x : state.writtenMechanism.species) fastest = std::max(fastest, x.D);
    } else {
        for (int k = 1; k <= state.speciesCount && k <= kMaxSpecies; ++k)
            fastest = std::max<double>(fastest, state.diffCoef[static_cast<std::size_t>(k)]);
    }
    const double radius = diskRadius(state.electrodeArea);
    if (!(radius > 0.0)) return std::numeric_limits<double>::infinity();
    return std::sqrt(fastest * program.duration) / radius;
}

bool diskRunsAsPlanar(const AppState& state, const PotentialProgram& program) {
    return diskReach(state, program) <= kDiskPlanarReach;
}

Int16 chooseLinearSweepEngine(const AppState& state) {
    return explicitEngineLimit(state).empty() ? kEngineExplicit : kEngineImplicit;
}

}  // namespace ondrel
