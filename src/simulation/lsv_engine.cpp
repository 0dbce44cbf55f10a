// The LSV engine's time steps: electrode kinetics and current, then the in-place box update.
#include "simulation/lsv_engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "simulation/current_bound.h"
#include "simulation/lsv_setup.h"
#include "state/printed_line.h"

namespace ondrel {

namespace {

const char* const kSpeciesNames[] = {"", "A", "B", "C", "D"};

// Electron-transfer step of a mechanism: converts species a into b at the electrode.
struct Transfer {
    int a = 0, b = 0;
};

struct MechanismShape {
    int species;
    int transfers;
    int homogeneous;
    std::array<Transfer, 4> step;  // 1..transfers
};

constexpr Transfer kAtoB{1, 2};
constexpr std::array<MechanismShape, 13> kShapes{{
    {0, 0, 0, {}},
    {2, 1, 0, {{{}, kAtoB}}},                              // A + ne = B
    {3, 2, 0, {{{}, kAtoB, {2, 3}}}},                // A + ne = B, B + ne = C
    {4, 3, 0, {{{}, kAtoB, {2, 3}, {3, 4}}}},  // ... C + ne = D
    {3, 1, 1, {{{}, {2, 3}}}},                       // A = B, B + ne = C
    {3, 1, 1, {{{}, {2, 3}}}},                       // 2A = B, B + ne = C
    {3, 1, 1, {{{}, kAtoB}}},                              // A + ne = B, B = C
    {3, 1, 1, {{{}, kAtoB}}},                              // A + ne = B, 2B = C
    {2, 1, 1, {{{}, kAtoB}}},                              // A + ne = B, B = A
    {2, 1, 1, {{{}, kAtoB}}},                              // A + ne = B, 2B = A
    {4, 2, 1, {{{}, kAtoB, {3, 4}}}},                // A + ne = B, B = C, C + ne = D
    {4, 2, 1, {{{}, kAtoB, {3, 4}}}},                // A + ne = B, B = D, C + ne = D
    {4, 2, 2, {{{}, kAtoB, {3, 4}}}},                // ..., D = A
}};

using Grid = std::array<std::array<double, kMaxBoxes + 1>, 5>;  // concGrid(species 0..4, box 0..400)

// The run's work data: its constants and what every step rewrites.
struct LinearSweepWork {
    LinearSweepSetup setup;
    Grid concGrid{};
    std::array<double, 5> forwardRate{}, backwardRate{};
    std::array<double, 5> surfaceLoss{};
    std::array<double, 5> currentTerm{};
};

// Per-run factors of the Butler–Volmer rates and the current terms, hoisted out of the steps.
struct TransferFactors {
    std::array<double, 5> xiScale{};        // f·(n·(−scanSign))
    std::array<double, 5> negAlpha{};       // −α
    std::array<double, 5> oneMinusAlpha{};  // 1 − α
    std::array<double, 5> E0{};
    std::array<double, 5> sqrtND{};  // √(n·Dj)
    std::array<double, 5> Cj{};
    std::array<double, 5> n{};
    std::array<double, 5> sqrtN{};
};

TransferFactors transferFactors(const AppState& state, const LinearSweepSetup& s,
                                const MechanismShape& shape) {
    TransferFactors t;
    const double f = state.FoverRT;
    for (int j = 1; j <= shape.transfers; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const double n = s.etElectrons[i];
        t.xiScale[i] = f * (n * (-state.scanSign));
        t.negAlpha[i] = -s.etAlpha[i];
        t.oneMinusAlpha[i] = 1.0 - s.etAlpha[i];
        t.E0[i] = state.E0[i];
        // Every flux is in units of bulkConc(1) times the width of box 1, and currentFactor holds
        // 1/√D₁: each step's current therefore takes D and bulk C of species A, whichever pair
        // it converts.
        t.sqrtND[i] = std::sqrt(n * s.speciesD[1]);
        t.Cj[i] = s.bulkConc[1];
        t.n[i] = n;
        t.sqrtN[i] = std::sqrt(n);
    }
    return t;
}

// Butler–Volmer: the rate towards the second species of the pair (forward) becomes fast once the
// potential has passed E0 in the direction of the sweep, whichever that direction is.
inline void electrodeRates(double E, int j, const TransferFactors& t, const LinearSweepSetup& s,
                           double& forward, double& backward) {
    const auto i = static_cast<std::size_t>(j);
    const double xi = (E - t.E0[i]) * t.xiScale[i];
    forward = std::exp(xi * t.negAlpha[i]) * s.hetRate[i];
    backward = std::exp(xi * t.oneMinusAlpha[i]) * s.hetRate[i];
}

// Net flux from species a to b at the electrode, with the surface linked to the centre of box 1
// (at distance x) by diffusion.
inline double flux(double forward, double backward, double ca, double cb, double x, double modelDa,
                   double modelDb) {
    const double r = forward * ca - backward * cb;
    double d = (forward * x) / modelDa + 1.0;
    d = (backward * x) / modelDb + d;
    return r / d;
}

struct Kinetics {
    double k1, km1, k2, km2;  // homForward(1), homBackward(1), homForward(2), homBackward(2)
};

// Whether homogeneousRates gives species J a term at all in mechanism M; the others stay 0 and
// adding that 0 would change no value.
constexpr bool reacts(int M, int J) {
    switch (M) {
        case 4:
        case 5:
        case 8:
        case 9:
            return J == 1 || J == 2;
        case 6:
        case 7:
        case 10:
            return J == 2 || J == 3;
        case 11:
            return J == 2 || J == 4;
        case 12:
            return J == 1 || J == 2 || J == 4;
        default:
            return false;
    }
}

// reactionTerm(J) of homogeneousRates(k): the change of species J in box k in one step through
// the homogeneous reactions, from the concentrations the grid holds there at this moment
// (species before J already updated, J and after not yet). Only the term asked for is formed,
// exactly as the full set of terms would form it.
template <int M, int J>
inline double homogeneousRates(const Grid& c, int k, const Kinetics& r) {
    const auto box = static_cast<std::size_t>(k);
    if constexpr (M == 4) {  // A = B
        const double R1 = c[2][box] * r.km1 - c[1][box] * r.k1;
        if constexpr (J == 1)
            return R1;
        else
            return -R1;
    } else if constexpr (M == 5) {  // 2A = B: B gains half of what A loses
        const double a = c[1][box];
        const double R1 = c[2][box] * r.km1 - a * (a * r.k1);
        if constexpr (J == 1)
            return R1;
        else
            return R1 * (-0.5);
    } else if constexpr (M == 6 || M == 10) {  // B = C
        const double R2 = c[3][box] * r.km1 - c[2][box] * r.k1;
        if constexpr (J == 2)
            return R2;
        else
            return -R2;
    } else if constexpr (M == 7) {  // 2B = C
        const double b = c[2][box];
        const double R2 = c[3][box] * r.km1 - b * (b * r.k1);
        if constexpr (J == 2)
            return R2;
        else
            return R2 * (-0.5);
    } else if constexpr (M == 8) {  // B = A
        const double R2 = c[1][box] * r.km1 - c[2][box] * r.k1;
        if constexpr (J == 2)
            return R2;
        else
            return -R2;
    } else if constexpr (M == 9) {  // 2B = A
        const double b = c[2][box];
        const double R2 = c[1][box] * r.km1 - b * (b * r.k1);
        if constexpr (J == 2)
            return R2;
        else
            return R2 * (-0.5);
    } else if constexpr (M == 11) {  // B = D
        const double R2 = c[4][box] * r.km1 - c[2][box] * r.k1;
        if constexpr (J == 2)
            return R2;
        else
            return -R2;
    } else if constexpr (M == 12) {
        // B = D as in mechanism 11, then D = A: D turns into A with k2 and back with k−2. Its
        // change d·k2 − a·k−2 is added to R1 and taken from R4 after the first reaction's terms.
        const double d = c[4][box];
        const double R2 = d * r.km1 - c[2][box] * r.k1;
        const double second = d * r.k2 - c[1][box] * r.km2;
        if constexpr (J == 1)
            return 0.0 + second;
        else if constexpr (J == 2)
            return R2;
        else
            return -R2 - second;
    } else {
        static_assert(M < 0, "no homogeneous term for this mechanism and species");
        return 0.0;
    }
}

// One species through boxes 1..active in place. A new value waits as `pending` until the next
// box has read the old one, so diffusion within the species is a plain explicit step; box
// `active` itself only serves as the fixed outer neighbour and keeps its value.
template <int M, int J>
inline void updateSpecies(LinearSweepWork& w, int active, const Kinetics& r) {
    constexpr auto j = static_cast<std::size_t>(J);
    const LinearSweepSetup& s = w.setup;
    auto& row = w.concGrid[j];
    const double modelD = s.modelD[j];
    const double* inner = s.innerCoupling.data();
    const double* outer = s.outerCoupling.data();

    double pending = row[1] + (row[2] - row[1]) * (modelD * outer[1]);
    pending = pending - w.surfaceLoss[j] * s.surfaceFactor;
    if constexpr (reacts(M, J)) pending = homogeneousRates<M, J>(w.concGrid, 1, r) + pending;

    for (int k = 2; k <= active; ++k) {
        const auto b = static_cast<std::size_t>(k);
        double term = 0.0;
        if constexpr (reacts(M, J)) term = homogeneousRates<M, J>(w.concGrid, k, r);
        const double out = (row[b + 1] - row[b]) * outer[b];
        const double in = (row[b] - row[b - 1]) * inner[b];
        double next = row[b] + (out - in) * modelD;
        if constexpr (reacts(M, J)) next = term + next;
        row[b - 1] = pending;
        pending = next;
    }
}

template <int M, int... J>
inline void updateGrid(LinearSweepWork& w, int active, const Kinetics& r, std::integer_sequence<int, J...>) {
    (updateSpecies<M, J + 1>(w, active, r), ...);  // species in increasing order
}

template <int M>
void runSteps(AppState& state, LinearSweepWork& w, int steps) {
    constexpr MechanismShape shape = kShapes[M];
    constexpr int T = shape.transfers;
    const LinearSweepSetup& s = w.setup;
    const TransferFactors t = transferFactors(state, s, shape);
    const Kinetics kinetics{s.homForward[1], s.homBackward[1], s.homForward[2], s.homBackward[2]};
    const double x = s.boxCentre[1];
    auto& c = w.concGrid;
    auto& loss = w.surfaceLoss;
    ActiveBoxesSchedule schedule(steps);
    const int vertex = cyclicVertexPoint(state);

    for (int i = 1; i <= steps; ++i) {
        // The axis lists the vertex twice, for the instants before and after the turn: no time
        // passes between them, so the solution takes no step there.
        if (vertex > 0 && i == vertex + 1) {
            state.I(i, 1) = state.I(i - 1, 1);
            continue;
        }
        const double E = state.X(i);
        for (int j = 1; j <= T; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            electrodeRates(E, j, t, s, w.forwardRate[jj], w.backwardRate[jj]);
        }
        const int active = schedule.at(i);

        // All fluxes from box 1 as it stands at the start of the step.
        std::array<double, 4> J{};
        for (int j = 1; j <= T; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            const auto a = static_cast<std::size_t>(shape.step[jj].a);
            const auto b = static_cast<std::size_t>(shape.step[jj].b);
            J[jj] =
                flux(w.forwardRate[jj], w.backwardRate[jj], c[a][1], c[b][1], x, s.modelD[a], s.modelD[b]);
        }
        if constexpr (M == 2) {
            loss[1] = J[1];
            loss[2] = J[2] - J[1];
            loss[3] = -J[2];
            loss[4] = 0.0;
        } else if constexpr (M == 3) {
            loss[1] = J[1];
            loss[2] = J[2] - J[1];
            loss[3] = J[3] - J[2];
            loss[4] = -J[3];
        } else if constexpr (M == 4 || M == 5) {  // three species: B + ne = C
            loss[1] = 0.0;
            loss[2] = J[1];
            loss[3] = -J[1];
        } else if constexpr (M >= 10) {  // A + ne = B and C + ne = D
            loss[1] = J[1];
            loss[2] = -J[1];
            loss[3] = J[2];
            loss[4] = -J[2];
        } else {  // A + ne = B
            loss[1] = J[1];
            loss[2] = -J[1];
            loss[3] = 0.0;
            loss[4] = 0.0;
        }

        // n·√Dj·Cj·Jj, in the order the program has always formed it.
        double sum = 0.0;
        for (int j = 1; j <= T; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            w.currentTerm[jj] = t.sqrtND[jj] * (t.Cj[jj] * (t.n[jj] * (J[jj] / t.sqrtN[jj])));
            sum = w.currentTerm[jj] + sum;
        }
        state.I(i, 1) = s.currentFactor * sum;

        updateGrid<M>(w, active, kinetics, std::make_integer_sequence<int, shape.species>{});
    }
}


std::string reactionField(const char* column, int j) {
    return std::string(column) + " of reaction " + std::to_string(j);
}

// Every exponential and rate of the electrode kinetics must stay finite over the potentials the
// engine will step through; the flux divisor multiplies the rates by x / modelD.
Verdict checkElectrodeKinetics(const AppState& state, const MechanismShape& shape, int steps) {
    const LinearSweepSetup s = setUpLinearSweep(state);
    const TransferFactors t = transferFactors(state, s, shape);
    const double x = s.boxCentre[1];
    double lowest = state.X(1), highest = state.X(1);
    bool numbers = true;  // no potential NaN or infinite
    for (int i = 1; i <= steps; ++i) {
        const double E = state.X(i);
        lowest = std::min(lowest, E);
        highest = std::max(highest, E);
        numbers = numbers && std::isfinite(E);
    }
    for (int j = 1; j <= shape.transfers; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const Transfer& tr = shape.step[jj];
        const double slowest =
            std::min(s.modelD[static_cast<std::size_t>(tr.a)], s.modelD[static_cast<std::size_t>(tr.b)]);
        const auto at = [&](double E) -> Verdict {
            const double xi = (E - t.E0[jj]) * t.xiScale[jj];
            if (!std::isfinite(std::exp(xi * t.negAlpha[jj])) ||
                !std::isfinite(std::exp(xi * t.oneMinusAlpha[jj])))
                return refuse(reactionField("E\xC2\xB0 (V)", j) + ", " + reactionField("alpha", j) + ", " +
                              reactionField("n", j) + " and T (\xC2\xB0" "C): at " + formatBrief(E) +
                              " V an exponential of the electrode kinetics overflows; at this temperature keep "
                              "E start and E end within " + overflowSpan(state.FoverRT) +
                              " of E\xC2\xB0, and alpha near 0.5.");
            double forward = 0.0, backward = 0.0;
            electrodeRates(E, j, t, s, forward, backward);
            if (!std::isfinite((std::max(forward, backward) * x) / slowest))
                return refuse(reactionField("ks (cm/s)", j) + ": at " + formatBrief(E) +
                              " V the electrode rate per time step lies beyond the range of a number; "
                              "choose a smaller ks or E step (V), or a larger v (V/s).");
            return std::nullopt;
        };
        // The rates are exponentials of the potential: finite at both ends of the range, finite
        // everywhere between. Otherwise the message names the first potential of the run.
        if (numbers && !at(lowest) && !at(highest)) continue;
        for (int i = 1; i <= steps; ++i)
            if (Verdict refusal = at(state.X(i))) return refusal;
    }
    return std::nullopt;
}

}  // namespace

Verdict checkLinearSweepSteps(const AppState& state) {
    const double h = std::fabs(state.Estep);
    const auto stepCount = linearSweepStepCount(state);
    if (!stepCount || *stepCount > kMaxSteps) {
        std::string needs = stepCount ? std::to_string(*stepCount) + " time steps" : "over 32767 time steps";
        return refuse(
            "E step (V): the simulation always runs two sweeps' worth of steps, and from E start to E "
            "end in steps of " +
            formatBrief(h) + " V that is " + needs + ", more than the " + std::to_string(kMaxSteps) +
            " it can hold; with this step E start and E end may lie at most " +
            formatBrief((kMaxSteps / 2 - 1) * h) + " V apart.");
    }
    return std::nullopt;
}

Verdict checkLinearSweep(const AppState& state, bool stepLimit) {
    const int m = state.mechanismIndex;
    if (m < 1 || m > 12) return refuse("Mechanism: choose one of the twelve LSV mechanisms.");
    const MechanismShape& shape = kShapes[static_cast<std::size_t>(m)];
    if (state.speciesCount != shape.species || state.electronTransferCount != shape.transfers ||
        state.homogeneousCount != shape.homogeneous)
        return refuse("Mechanism: the species and reaction counts do not belong to LSV mechanism " +
                      std::to_string(m) + "; read the Mechanism dialog again.");

    if (stepLimit)
        if (auto refusal = checkLinearSweepSteps(state)) return refusal;

    const double v = std::fabs(state.scanRate);
    if (!(v > 0.0) || !std::isfinite(v)) return refuse("v (V/s): must not be 0.");

    switch (state.geometry) {
        case 1:
            break;
        case 2:
        case 3:
            if (!(state.electrodeArea > 0.0))
                return refuse(
                    "Area (cm \xC2\xB2): must be greater than 0 for a spherical or cylindrical electrode.");
            if (state.geometry == 3 && !(state.electrodeLength > 0.0))
                return refuse("Length (cm): must be greater than 0 for a cylindrical electrode.");
            break;
        case 4:
            if (!(state.electrodeArea > 0.0) || !std::isfinite(state.electrodeArea))
                return refuse("Area (cm \xC2\xB2): must be a number greater than 0 for a disk electrode; its "
                              "radius is \xE2\x88\x9A(Area/\xCF\x80).");
            break;
        default:
            return refuse("Electrode: choose Planar, Spherical, Cylindrical or Disk.");
    }

    for (int j = 1; j <= shape.transfers; ++j) {
        const auto i = static_cast<std::size_t>(j);
        if (state.nElectrons[i] <= 0)
            return refuse(reactionField("n", j) + ": must be 1 or more for a reaction of the mechanism.");
        // A negative rate constant can make the flux divisor vanish.
        if (state.ks[i] < 0.0) return refuse(reactionField("ks (cm/s)", j) + ": must not be negative.");
    }

    for (int r = 1; r <= shape.homogeneous; ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (!std::isfinite(state.kb[i]) || !std::isfinite(state.kf[i]))
            return refuse("Keq of homogeneous reaction " + std::to_string(r) +
                          ": kf / Keq is undefined; Keq must not be 0.");
    }

    if (state.conc[1] == 0.0)
        return refuse(
            "C (M) of species A: must not be 0; every concentration of the simulation is taken "
            "relative to it.");
    for (int k = 1; k <= shape.species; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!(state.diffCoef[i] > 0.0))
            return refuse(std::string("D (cm \xC2\xB2/s) of species ") + kSpeciesNames[k] +
                          ": must be greater than 0.");
        if (!std::isfinite(state.conc[i] / state.conc[1]))
            return refuse(std::string("C (M) of species ") + kSpeciesNames[k] +
                          ": too large beside the C of species A.");
    }

    // The scales of one time step: the current per unit of flux and the homogeneous rates.
    const LinearSweepSetup setup = setUpLinearSweep(state);
    // A sphere or cylinder of a radius near the range of a number: the volumes of the boxes
    // around it, powers of the radius in widths of box 1, overflow.
    bool coupled = std::isfinite(setup.surfaceFactor);
    for (int k = 1; k <= setup.boxCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        coupled = coupled && std::isfinite(setup.outerCoupling[i]) &&
                  (k == 1 || std::isfinite(setup.innerCoupling[i]));
    }
    if (!coupled) {
        const bool sphere = state.geometry == 2;
        const double radius = sphere ? std::sqrt(state.electrodeArea / 12.566370616)
                                     : state.electrodeArea / (state.electrodeLength * 6.283185308);
        return refuse(std::string(sphere ? "Area (cm \xC2\xB2)" : "Area (cm \xC2\xB2), Length (cm)") +
                      ", v (V/s), E step (V) and D (cm \xC2\xB2/s) of species A: the " +
                      (sphere ? "sphere's" : "cylinder's") + " radius, " + formatBrief(radius) +
                      " cm, is so many times the width of the first box, \xE2\x88\x9A(D \xC2\xB7 E step / v) "
                      "of species A, that the numbers of the boxes around it overflow; an electrode this "
                      "large is planar: choose Planar.");
    }
    if (!std::isfinite(setup.currentFactor))
        return refuse("v (V/s): with this Area (cm \xC2\xB2) and E step (V) the current of one time step "
                      "lies beyond the range of a number; choose a smaller v or area.");
    for (int r = 1; r <= shape.homogeneous; ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (!std::isfinite(setup.homForward[i]) || !std::isfinite(setup.homBackward[i]))
            return refuse("kf of homogeneous reaction " + std::to_string(r) +
                          ": with this E step (V) and v (V/s) the rate per time step lies beyond the "
                          "range of a number; choose a smaller kf or a larger Keq.");
    }

    const int steps = std::min<int>(setup.stepCount, state.pointCount);
    return checkElectrodeKinetics(state, shape, steps);
}

ElectrodeRates linearSweepRates(const AppState& state, const LinearSweepSetup& setup, int reaction,
                                double E) {
    const TransferFactors t =
        transferFactors(state, setup, kShapes[static_cast<std::size_t>(state.mechanismIndex)]);
    ElectrodeRates rates;
    electrodeRates(E, reaction, t, setup, rates.forward, rates.backward);
    return rates;
}

void simulateLinearSweep(AppState& state) {
    LinearSweepWork w{setUpLinearSweep(state)};
    const LinearSweepSetup& s = w.setup;

    // A uniform solution: every species, the products included, at its bulk value.
    for (int k = 1; k <= s.boxCount; ++k)
        for (int i = 1; i <= state.speciesCount; ++i)
            w.concGrid[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                s.normConc[static_cast<std::size_t>(i)];

    const int steps = std::min<int>(s.stepCount, state.pointCount);
    switch (state.mechanismIndex) {
        case 1:
            runSteps<1>(state, w, steps);
            break;
        case 2:
            runSteps<2>(state, w, steps);
            break;
        case 3:
            runSteps<3>(state, w, steps);
            break;
        case 4:
            runSteps<4>(state, w, steps);
            break;
        case 5:
            runSteps<5>(state, w, steps);
            break;
        case 6:
            runSteps<6>(state, w, steps);
            break;
        case 7:
            runSteps<7>(state, w, steps);
            break;
        case 8:
            runSteps<8>(state, w, steps);
            break;
        case 9:
            runSteps<9>(state, w, steps);
            break;
        case 10:
            runSteps<10>(state, w, steps);
            break;
        case 11:
            runSteps<11>(state, w, steps);
            break;
        case 12:
            runSteps<12>(state, w, steps);
            break;
        default:
            break;
    }
}

}  // namespace ondrel
