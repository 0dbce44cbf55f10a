// The implicit LSV engine: finite volumes on an expanding grid, BDF2 in time (started by one
// backward-Euler step), the species of every box solved together and eliminated from the bulk
// inwards, the electrode kinetics solved with the surface concentrations.
#include "simulation/implicit_engine.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "simulation/engine_chemistry.h"
#include "simulation/lsv_setup.h"
#include "simulation/ohmic_drop.h"
#include "simulation/potential_program.h"
#include "simulation/scheme_chemistry.h"

namespace ondrel {

namespace {

// After a potential step the current falls as 1/√t from an infinite start. The steps follow it:
// a first backward-Euler step of a part of the run's time step that the program gives (a
// thousandth unless it says otherwise), then variable-step BDF2 with steps that grow at most
// 1.5-fold from one to the next and stay below a share of the time since the jump, until they
// reach the run's own.
constexpr double kJumpGrowth = 1.5;
constexpr double kJumpShare = 0.05;

// Chosen so that halving the time step and every box width moves no result by more than 0.1 %.
constexpr double kGrowth = 1.18;            // width of a box over the width of the box inside it
constexpr double kFirstBoxFraction = 0.05;  // first box over the shortest length of the run
constexpr double kPhasePerStep = 0.05;      // n·f·ΔE of one time step, at most
constexpr double kReach = 8.0;              // outer edge, in diffusion lengths √(Dmax·t) of the run
constexpr double kNewtonTolerance = 1e-12;     // of the concentrations, relative to the bulk of A
// A first Newton correction below this, from the extrapolated start, leaves an error of the
// order of its square: far below what the results can show (no current of the dimerisations
// moves by 3e-7 of the peak for it), so the time step ends there.
constexpr double kNewtonFirstCorrection = 1e-4;

// Everything a run needs, in cm, s and concentrations relative to the bulk concentration of A.
struct Run {
    int stepsPerPoint = 1;
    double tau = 0.0;            // s, one time step
    int last = 0;                // the outermost grid point; point 0 lies on the electrode
    std::vector<double> volume;  // of the box around each point, per unit electrode area
    std::vector<double> face;    // face(i): area between points i and i + 1 over their distance
    std::array<double, kMaxSchemeSpecies> D{};
    std::array<double, kMaxSchemeSpecies> bulk{};
    std::array<double, 2> kf{};  // 1/s; a dimerisation's kf includes the bulk concentration of A
    std::array<double, 2> kb{};
    std::array<bool, kMaxSchemeSteps> transfers{};  // false: ks = 0, no electron transfer
    std::array<double, kMaxSchemeSteps> logKs{};    // ln(ks / (cm/s))
    std::array<double, kMaxSchemeSteps> alpha{};
    std::array<double, kMaxSchemeSteps> xiScale{};  // f·n·(−scanSign): ξ = (E − E0)·xiScale
    std::array<double, kMaxSchemeSteps> E0{};
    std::array<double, kMaxSchemeSteps> n{};
    // A written mechanism: its species and electron transfers, and its chemical steps with the
    // rate constants for concentrations relative to the reference bulk.
    int species = 0;
    int transferCount = 0;
    std::array<Couple, kMaxSchemeSteps> couple{};
    std::vector<MassAction> chemical;
    double currentScale = 0.0;  // A per unit of Σ n·J
    double resistance = 0.0;    // Ω, uncompensated
    double capacitance = 0.0;   // F, Cdl·A
    double scanSign = 1.0;
};

struct Layout {
    double firstBox = 0.0;
    double growth = 0.0;
    double outerEdge = 0.0;
    int boxes = 0;
    int stepsPerPoint = 1;
    double tau = 0.0;
    double radius = 0.0;  // cm; spherical and cylindrical electrodes
    int power = 0;        // the faces grow as (1 + x/radius)^power
};

Layout layout(const RunParameters& s, const PotentialProgram& program, const Demands& demands,
              const ImplicitAccuracy& accuracy) {
    Layout g;
    const double h = program.potentialStep;
    const double f = s.FoverRT;
    const double dt = program.sampleInterval;

    const int nMax = demands.nMax;
    // A few steps per potential step when one step moves the potential by much of RT/nF.
    double base = std::ceil(std::max(1.0, nMax * f * h / kPhasePerStep));
    // With an uncompensated resistance the double layer charges with the cell's time constant
    // Ru·Cdl·A after the start and each turn of the sweep. The steps resolve that rise where the
    // points can see it, x = Δt/RC of order 1 (at most 13 steps); a much longer time constant
    // is followed by the steps of the sweep, a much shorter one is over within the fine
    // backward-Euler steps that restart the scheme at each turn.
    const double cellTime = s.resistance * std::fabs(s.doubleLayerCapacitance) * s.electrodeArea;
    if (s.resistance > 0.0 && cellTime > 0.0) {
        const double x = dt / cellTime;
        base = std::max(base, std::ceil(12.0 * x * std::exp(-x / 3.0)));
    }
    // 0 for a count beyond any run (n of thousands, or volts per step): the run refuses it.
    const double steps = std::max(1.0, std::round(base * accuracy.timeStepDivision));
    g.stepsPerPoint = steps <= kMaxImplicitTimeSteps ? static_cast<int>(steps) : 0;
    g.tau = dt / g.stepsPerPoint;

    const double Dmin = demands.Dmin;
    const double Dmax = demands.Dmax;

    // The shortest length of the run: the diffusion length of one time step, the reaction layer
    // of the fastest homogeneous step, the electrode radius.
    double shortest = std::sqrt(Dmin * g.tau);
    for (const double k : demands.rates)
        if (k > 0.0) shortest = std::min(shortest, std::sqrt(Dmin / k));
    if (s.geometry == 2) {
        g.radius = std::sqrt(s.electrodeArea / 12.566370616);  // a sphere of area A
        g.power = 2;
    } else if (s.geometry == 3) {
        g.radius = s.electrodeArea / (s.electrodeLength * 6.283185308);  // a cylinder whose side is A
        g.power = 1;
    }
    if (g.power > 0) shortest = std::min(shortest, g.radius);
    // After a potential step the first of the fine parts of a time step is the shortest time.
    bool jumps = program.startsWithStep;
    for (std::size_t i = 1; i < program.time.size() && !jumps; ++i)
        jumps = program.time[i] == program.time[i - 1] && program.potential[i] != program.potential[i - 1];
    if (jumps) shortest = std::min(shortest, std::sqrt(Dmin * g.tau * std::min(1.0, program.jumpFirstPart)));

    g.firstBox = kFirstBoxFraction * shortest * accuracy.firstBoxScale;
    g.growth = std::exp(std::log(kGrowth) * accuracy.expansionScale);
    const double runTime = program.duration;
    g.outerEdge = std::max(kReach * std::sqrt(Dmax * runTime), 100.0 * g.firstBox);
    // 0 where the lengths leave the range of a number (a reaction layer of 0, an edge at inf).
    const double boxes =
        std::ceil(std::log1p(g.outerEdge * (g.growth - 1.0) / g.firstBox) / std::log(g.growth));
    g.boxes = boxes >= 1.0 && boxes <= 1e6 ? static_cast<int>(boxes) : 0;
    return g;
}

// Volume between x1 and x2 per unit electrode area, exact for the three geometries.
double volumeBetween(double x1, double x2, const Layout& g) {
    const double w = x2 - x1;
    if (g.power == 1) return w * (1.0 + (x1 + x2) / (2.0 * g.radius));
    if (g.power == 2)
        return w * (1.0 + (x1 + x2) / g.radius + (x1 * x1 + x1 * x2 + x2 * x2) / (3.0 * g.radius * g.radius));
    return w;
}

double areaAt(double x, const Layout& g) {
    if (g.power == 0) return 1.0;
    const double a = 1.0 + x / g.radius;
    return g.power == 1 ? a : a * a;
}

// The run's time step and grid. The grid is uniform in ξ with x(ξ) = h0·(g^ξ − 1)/(g − 1): point
// i at x(i), the faces of its box at x(i ± ½). Each box holds the exact volume between its faces,
// and the flux through a face is the difference of the neighbouring points over dx/dξ there,
// which keeps the scheme second order in ξ however fast the boxes grow. No flux crosses the
// outer edge.
void fillGrid(Run& run, const Layout& g) {
    run.stepsPerPoint = g.stepsPerPoint;
    run.tau = g.tau;
    run.last = g.boxes;
    const int N = run.last;
    const double lnG = std::log(g.growth);
    const auto at = [&](double xi) { return g.firstBox * std::expm1(xi * lnG) / (g.growth - 1.0); };
    const auto slope = [&](double xi) { return g.firstBox * lnG * std::exp(xi * lnG) / (g.growth - 1.0); };
    run.volume.assign(static_cast<std::size_t>(N) + 1, 0.0);
    run.face.assign(static_cast<std::size_t>(N) + 1, 0.0);
    for (int i = 0; i <= N; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double inner = i == 0 ? 0.0 : at(i - 0.5);
        const double outer = i == N ? at(i) : at(i + 0.5);
        run.volume[k] = volumeBetween(inner, outer, g);
        if (i < N) run.face[k] = areaAt(outer, g) / slope(i + 0.5);
    }
}

Run prepare(const RunParameters& s, const PotentialProgram& program, const ImplicitAccuracy& accuracy) {
    const Scheme& scheme = kSchemes[static_cast<std::size_t>(s.mechanismIndex)];
    const Layout g = layout(s, program, builtinDemands(s, scheme), accuracy);
    Run run;
    fillGrid(run, g);

    for (int k = 0; k < scheme.species; ++k) {
        const auto i = static_cast<std::size_t>(k + 1);
        run.D[static_cast<std::size_t>(k)] = s.diffCoef[i];
        run.bulk[static_cast<std::size_t>(k)] = s.conc[i] / s.conc[1];
    }
    for (int r = 0; r < scheme.reactions; ++r) {
        const auto i = static_cast<std::size_t>(r + 1);
        const auto k = static_cast<std::size_t>(r);
        const double kf = s.kf[i];
        run.kf[k] = scheme.reaction[k].dimer ? kf * s.conc[1] : kf;
        run.kb[k] = s.kb[i];
    }
    for (int j = 0; j < scheme.transfers; ++j) {
        const auto i = static_cast<std::size_t>(j + 1);
        const auto k = static_cast<std::size_t>(j);
        run.transfers[k] = s.ks[i] > 0.0;
        run.logKs[k] = run.transfers[k] ? std::log(s.ks[i]) : 0.0;
        run.alpha[k] = s.alpha[i];
        run.n[k] = s.nElectrons[i];
        run.xiScale[k] = s.FoverRT * (run.n[k] * (-s.scanSign));
        run.E0[k] = s.E0[i];
    }
    run.currentScale = 96.4846 * s.electrodeArea * s.conc[1];  // F/1000 · A · C(A): mol/L to mol/cm³
    run.resistance = s.resistance > 0.0 ? static_cast<double>(s.resistance) : 0.0;
    run.capacitance = s.doubleLayerCapacitance * s.electrodeArea;
    run.scanSign = s.scanSign;
    return run;
}

// The run of a written mechanism whose cycles are closed, from the bulk of its species. The
// concentrations are taken relative to the largest bulk concentration.
Run prepareWritten(const RunParameters& s, const ReactionScheme& scheme, const PotentialProgram& program,
                   const ImplicitAccuracy& accuracy) {
    const int S = static_cast<int>(scheme.species.size());
    double reference = 0.0;
    for (const SchemeSpecies& x : scheme.species) reference = std::max(reference, x.bulk);
    Run run;
    run.species = S;
    for (const SchemeStep& step : scheme.steps) {
        if (step.kind == StepKind::ElectronTransfer) {
            const auto k = static_cast<std::size_t>(run.transferCount++);
            run.couple[k] = {step.left[0].species, step.right[0].species};
            run.transfers[k] = step.ks > 0.0;
            run.logKs[k] = run.transfers[k] ? std::log(step.ks) : 0.0;
            run.alpha[k] = step.alpha;
            run.n[k] = step.electrons;
            run.xiScale[k] = s.FoverRT * (run.n[k] * (-s.scanSign));
            run.E0[k] = step.E0;
            continue;
        }
        run.chemical.push_back(massActionOf(step, reference));
    }
    fillGrid(run, layout(s, program, writtenDemands(scheme), accuracy));
    for (int k = 0; k < S; ++k) {
        const auto i = static_cast<std::size_t>(k);
        run.D[i] = scheme.species[i].D;
        run.bulk[i] = scheme.species[i].bulk / reference;
    }
    run.currentScale = 96.4846 * s.electrodeArea * reference;  // F/1000 · A · C: mol/L to mol/cm³
    run.resistance = s.resistance > 0.0 ? static_cast<double>(s.resistance) : 0.0;
    run.capacitance = s.doubleLayerCapacitance * s.electrodeArea;
    run.scanSign = s.scanSign;
    return run;
}

// The species that homogeneous reactions tie together form a group. Groups meet only at the
// electrode, so each is eliminated on its own, with blocks of its own size.
struct Grouping {
    int count = 0;
    std::array<int, 4> size{};
    std::array<std::array<int, 4>, 4> member{};
};

constexpr Grouping groupsOf(const Scheme& scheme) {
    std::array<int, 4> root{0, 1, 2, 3};
    const auto find = [&root](int x) {
        while (root[static_cast<std::size_t>(x)] != x) x = root[static_cast<std::size_t>(x)];
        return x;
    };
    for (int r = 0; r < scheme.reactions; ++r) {
        const Reaction& re = scheme.reaction[static_cast<std::size_t>(r)];
        const int a = find(re.from);
        const int b = find(re.to);
        if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
    Grouping g;
    for (int s = 0; s < scheme.species; ++s) {
        if (find(s) != s) continue;
        const auto group = static_cast<std::size_t>(g.count);
        for (int t = 0; t < scheme.species; ++t)
            if (find(t) == s) g.member[group][static_cast<std::size_t>(g.size[group]++)] = t;
        ++g.count;
    }
    return g;
}

// A chemical step whose slower direction still runs more than this many times in one time step
// of the run is a fast equilibrium: its terms in the equations of a box outweigh those of the
// time derivative and of diffusion by so much that they would take the digits of these with them.
constexpr double kFastEquilibrium = 1e4;

// The eliminations a run keeps: those of its own time step, whole or in the parts of a start,
// Newton's, and those for steps of any other length (after a jump, at the end of a sweep that
// stops between its steps), kept by their leading coefficient: the steps after each jump of a
// pulse train or a square wave repeat the same lengths, and find them eliminated already.
enum Discretisation { kEuler = 0, kBdf2 = 1, kNewton = 2, kEulerStart = 3, kBdf2Start = 4, kOther = 5 };

// The eliminations of other step lengths a run keeps, at most, and in at most this many bytes.
constexpr std::size_t kMaxKeptEliminations = 4096;
constexpr double kKeptEliminationBytes = 32e6;
// Two leading coefficients this close (relative) share an elimination: the lengths of the steps
// of two transients differ by rounding alone.
constexpr double kSameRate = 1e-10;

// The first two time steps, where the solution may still carry the jump from the uniform start,
// are each taken as this many backward-Euler steps (more, and more steps, with a resistance).
constexpr int kStartDivision = 8;

// Discretisation of a time step: BDF2 or backward Euler, over a whole step or a part of one.
constexpr Discretisation discretisation(bool bdf2, int division) {
    if (division > 1) return bdf2 ? kBdf2Start : kEulerStart;
    return bdf2 ? kBdf2 : kEuler;
}

// One time step of length 1/invTau: dc/dt at its end ≈ invTau·(a0·c(n+1) − a1·c(n) + a2·c(n−1)),
// backward Euler (1, 1, 0) or BDF2 over steps whose lengths have the ratio ω = τ(n+1)/τ(n):
// ((1 + 2ω)/(1 + ω), 1 + ω, ω²/(1 + ω)), (3/2, 2, 1/2) for equal steps.
struct Timing {
    double invTau = 0.0;
    double a0 = 1.0;
    double a1 = 1.0;
    double a2 = 0.0;
    Discretisation which = kEuler;
    bool bdf2() const { return a2 != 0.0; }
};


// A vector or matrix of zeros of `rows` × `cols`: its own size where that is fixed.
template <typename X>
X zeros(int rows, int cols = 1) {
    if constexpr (X::SizeAtCompileTime == Eigen::Dynamic)
        return X::Zero(rows, cols);
    else
        return X::Zero();
}

// One group of G species along the grid; G = Eigen::Dynamic for a group of a written mechanism,
// of at most GMax species, sized when the run starts (its blocks stay on the stack).
template <int G, int GMax = G>
struct Chain {
    using V = Eigen::Matrix<double, G, 1, 0, GMax, 1>;
    using M = Eigen::Matrix<double, G, G, 0, GMax, GMax>;
    int count = G == Eigen::Dynamic ? 0 : G;
    int size() const {
        if constexpr (G == Eigen::Dynamic)
            return count;
        else
            return G;
    }

    // The system matrix eliminated from the outer edge inwards: y(i) = P(i)·r(i) + W(i)·y(i + 1)
    // from the right-hand sides r, then c(i) = y(i) + F(i)·c(i − 1) for every point i ≥ 1; Q is
    // the electrode point's block.
    struct Elimination {
        std::vector<M> P;  // inverse of the reduced diagonal block
        std::vector<M> W;  // P(i)·D·face(i)
        std::vector<M> F;  // P(i)·D·face(i − 1)
        std::vector<M> block;  // with a fast equilibrium: G(i), whose conserved rows carry the inflow
        M Q;
    };

    std::array<int, kMaxSchemeSpecies> member{};  // species of the mechanism, counted from 0
    bool linear = true;           // no dimerisation among them: the chemistry's Jacobian is constant
    std::vector<V> up;            // D·face(i): the coupling of point i to point i + 1
    std::vector<V> old, now, next, rhs, guess;
    std::vector<V> mark;      // the start of a time step taken in parts
    std::vector<M> jacobian;  // of the chemistry at each point
    std::array<Elimination, 5> elimination;  // by Discretisation, kOther apart
    std::vector<Elimination> others;         // of other step lengths; the first one not kept

    // A group with a fast equilibrium takes its equations as L times themselves: in the row of
    // some species (conservedRow) L holds an amount that every chemical step of the group keeps,
    // elsewhere the row of the identity. The chemistry cancels from the rows of the conserved
    // amounts exactly; they are formed without it, and the slow change of these amounts keeps
    // its digits beside the fast equilibria. P, W and F are then those of the equations times L,
    // and every right-hand side is taken times L.
    bool conserving = false;
    M L;
    std::array<bool, kMaxSchemeSpecies> conservedRow{};
    // The conserved amounts that flow into the electrode point from point 1, in the conserved
    // rows: L·D·face(0)·y(1) from the sum over the points, whose terms are all of the size of
    // the flux, not from y(1), which holds the fast equilibria's part to the digits of the
    // concentrations alone.
    V inflow;
    V rows(const V& v) const {
        if (!conserving) return v;
        V out = L * v;
        return out;
    }

    template <typename Full>
    M block(const Full& K) const {
        M m = zeros<M>(size(), size());
        for (int a = 0; a < size(); ++a)
            for (int b = 0; b < size(); ++b)
                m(a, b) = K(member[static_cast<std::size_t>(a)], member[static_cast<std::size_t>(b)]);
        return m;
    }
    template <typename Full>
    V part(const Full& c) const {
        V v = zeros<V>(size());
        for (int a = 0; a < size(); ++a) v(a) = c(member[static_cast<std::size_t>(a)]);
        return v;
    }
};

// Mech 1..12: a built-in mechanism, its groups of the fixed sizes Sizes. Mech 0: a written
// mechanism, its groups sized at run time up to GroupMax species each.
template <int Mech, int GroupMax, int... Sizes>
class Solver {
    static constexpr bool kWritten = Mech == 0;
    static constexpr Scheme kScheme = kSchemes[Mech];
    static constexpr Grouping kGroups = groupsOf(kScheme);
    static constexpr int S = kWritten ? Eigen::Dynamic : kScheme.species;
    static constexpr int T = kWritten ? Eigen::Dynamic : kScheme.transfers;
    static constexpr int Z = kWritten ? Eigen::Dynamic : kScheme.species + kScheme.transfers;
    static constexpr int SMax = kWritten ? kMaxSchemeSpecies : S;
    static constexpr int ZMax = kWritten ? kMaxSchemeSpecies + kMaxSchemeSteps : Z;
    using Species = Eigen::Matrix<double, S, 1, 0, SMax, 1>;
    using Full = Eigen::Matrix<double, S, S, 0, SMax, SMax>;
    using Big = Eigen::Matrix<double, Z, Z, 0, ZMax, ZMax>;
    using BigVec = Eigen::Matrix<double, Z, 1, 0, ZMax, 1>;
    // A written mechanism's groups of one to four species run on fixed blocks as the built-ins'
    // do; larger ones on blocks sized at run time.
    using WrittenChain = std::variant<Chain<1>, Chain<2>, Chain<3>, Chain<4>, Chain<Eigen::Dynamic, GroupMax>>;
    using Chains = std::conditional_t<kWritten, std::vector<WrittenChain>,
                                      std::tuple<Chain<Sizes>...>>;

    // The species and the electron transfers: fixed for a built-in mechanism.
    int speciesCount() const {
        if constexpr (kWritten)
            return run_.species;
        else
            return S;
    }
    int transferCount() const {
        if constexpr (kWritten)
            return run_.transferCount;
        else
            return T;
    }
    const Couple& couple(int j) const {
        if constexpr (kWritten)
            return run_.couple[static_cast<std::size_t>(j)];
        else
            return kScheme.couple[static_cast<std::size_t>(j)];
    }

    // Where the right-hand side of a point comes from: the time discretisation of the history,
    // or the Newton right-hand side prepared in rhs.
    struct Source {
        bool newton;
        Timing timing;
    };

public:
    explicit Solver(const Run& run) : run_(run), N_(run.last) {
        const int z = std::clamp(speciesCount() + transferCount(), 1, kMaxSchemeSpecies + kMaxSchemeSteps);
        surface_ = zeros<Big>(z, z);
        surfaceRhs_ = zeros<BigVec>(z);
        surfaceSolution_ = zeros<BigVec>(z);
        if constexpr (kWritten)
            setUpWritten();
        else
            setUp(std::make_index_sequence<sizeof...(Sizes)>{});
        // With a resistance the charging current jumps where the scheme starts and where the
        // sweep turns, by up to twice A·Cdl·v, and decays with the cell's time constant
        // Ru·Cdl·A. One of more than eight time steps BDF2 follows by itself, and one of less than
        // a fifth of a step has died away within the first fine backward-Euler steps. Between
        // them the decay would still show in the history that BDF2 starts from: the fine steps,
        // a sixteenth of the time constant each and second order after the first, then last
        // until eight time constants have passed.
        const double cellTime = run.resistance * run.capacitance;
        const double ratio = cellTime > 0.0 ? run.tau / cellTime : 0.0;  // time step over time constant
        if (ratio >= 1.0 / 8.0 && ratio <= 5.0) {
            startDivision_ = std::max(kStartDivision, static_cast<int>(std::ceil(16.0 * ratio)));
            restartSteps_ = std::max(2, 1 + static_cast<int>(std::ceil(8.0 / ratio)));
            partsInBdf2_ = true;
        }
        if constexpr (kWritten) {
            for (const MassAction& m : run.chemical) {
                if (!m.secondOrder) continue;
                nonlinear_ = true;
                each([&](auto& ch) {
                    for (int a = 0; a < ch.size(); ++a)
                        if (ch.member[static_cast<std::size_t>(a)] == m.left[0].species) ch.linear = false;
                });
            }
        } else {
            for (int r = 0; r < kScheme.reactions; ++r) {
                const Reaction& re = kScheme.reaction[static_cast<std::size_t>(r)];
                if (!re.dimer || run.kf[static_cast<std::size_t>(r)] == 0.0) continue;
                nonlinear_ = true;
                each([&](auto& ch) {
                    for (int a = 0; a < ch.size(); ++a)
                        if (ch.member[static_cast<std::size_t>(a)] == re.from) ch.linear = false;
                });
            }
        }
        // The groups without a second-order step are linear: their systems are eliminated once for
        // each time discretisation, and a Newton iteration of the others reuses them.
        Species unused = zeros<Species>(speciesCount());
        Full K = zeros<Full>(speciesCount(), speciesCount());
        chemistry(zeros<Species>(speciesCount()), unused, K);
        each([&](auto& ch) {
            if (ch.linear) std::fill(ch.jacobian.begin(), ch.jacobian.end(), ch.block(K));
        });
        double entryBytes = 0.0;
        each([&](auto& ch) { entryBytes += 3.0 * (N_ + 1.0) * ch.size() * ch.size() * sizeof(double); });
        keepable_ = static_cast<std::size_t>(std::clamp(kKeptEliminationBytes / std::max(entryBytes, 1.0), 0.0,
                                                        static_cast<double>(kMaxKeptEliminations)));
        eliminate(1.0 / run.tau, kEuler);
        eliminate(1.5 / run.tau, kBdf2);
        eliminate(startDivision_ / run.tau, kEulerStart);
        if (partsInBdf2_) eliminate(1.5 * startDivision_ / run.tau, kBdf2Start);
    }

    // The currents of the program, one for each knot.
    void simulate(const PotentialProgram& program, std::vector<double>& currents) {
        Species bulk = zeros<Species>(speciesCount());
        for (int k = 0; k < speciesCount(); ++k) bulk(k) = run_.bulk[static_cast<std::size_t>(k)];
        each([&](auto& ch) {
            std::fill(ch.now.begin(), ch.now.end(), ch.part(bulk));
            std::fill(ch.old.begin(), ch.old.end(), ch.part(bulk));
        });
        const std::vector<double>& X = program.potential;
        const std::vector<double>& t = program.time;
        const std::size_t knots = X.size();
        currents.assign(knots, 0.0);
        if (knots == 0) return;

        // The first knot: one step at its potential from the uniform solution, whose result only
        // gives that knot's current; the program itself starts from the uniform solution.
        electrodeNow_ = electrodeOld_ = X[0];
        currents[0] = run_.resistance > 0.0 ? atRest(X[0]) : step(X[0], timing(false, 1));
        int taken = 0;  // steps since the scheme started
        int direction = 0;
        bool jumped = program.startsWithStep;
        bool transient = false;  // following the current after a jump
        double sinceJump = 0.0;  // s
        double lastStep = 0.0;   // s, the length of the latest step of the transient
        double spacing = run_.tau;  // the length of the step between the levels old and now
        const double h = program.potentialStep;
        std::size_t renewal = 0;  // the next of the program's renewals
        for (std::size_t p = 0; p + 1 < knots; ++p) {
            while (renewal < program.renewals.size() && program.renewals[renewal] < p) ++renewal;
            if (renewal < program.renewals.size() && program.renewals[renewal] == p) {
                each([&](auto& ch) {
                    std::fill(ch.now.begin(), ch.now.end(), ch.part(bulk));
                    std::fill(ch.old.begin(), ch.old.end(), ch.part(bulk));
                });
                electrodeNow_ = electrodeOld_ = X[p];
                jumped = true;
            }
            const double from = X[p];
            const double to = X[p + 1];
            const double duration = t[p + 1] - t[p];
            // An instant: the sweep turns, or the potential steps, with no time passing.
            if (!(duration > 0.0)) {
                currents[p + 1] = currents[p];
                if (to != from) jumped = true;
                continue;
            }
            // With a resistance the charging current jumps where the sweep turns or holds; the
            // scheme restarts there, as at the start, rather than carry BDF2 across the kink.
            // After a potential step it restarts in any case.
            const int now = !(std::fabs(to - from) >= 0.5 * h) ? 0 : (to > from ? 1 : -1);
            if ((run_.resistance > 0.0 && p > 0 && now != direction) || jumped) taken = 0;
            const bool afterJump = jumped;
            jumped = false;
            direction = now;

            // The run's own time step, or the nearest length that divides the interval evenly.
            const double count = std::max(1.0, std::round(duration / run_.tau));
            const int M = static_cast<int>(count);
            double tau = duration / count;
            if (std::fabs(tau - run_.tau) <= 1e-9 * run_.tau) tau = run_.tau;
            const auto potential = [&](int m, double part) { return from + (to - from) * ((m - 1 + part) / M); };
            double current = 0.0;
            if (afterJump && !partsInBdf2_) {
                transient = true;
                sinceJump = 0.0;
                lastStep = 0.0;
            }
            if (transient) {
                double elapsed = 0.0;
                while (elapsed < duration) {
                    const double remaining = duration - elapsed;
                    double length = lastStep == 0.0
                                   ? std::min(1.0, program.jumpFirstPart) * run_.tau
                                   : std::min({run_.tau, kJumpGrowth * lastStep, std::max(lastStep, kJumpShare * sinceJump)});
                    if (length >= remaining || remaining - length < 0.3 * length) length = remaining;
                    const Timing timed = lastStep == 0.0 ? otherTiming(length, 0.0) : otherTiming(length, length / lastStep);
                    elapsed = length == remaining ? duration : elapsed + length;
                    sinceJump += length;
                    const double before = electrodeNow_;
                    current = advance(from + (to - from) * (elapsed / duration), timed);
                    electrodeOld_ = before;
                    each([](auto& ch) {
                        std::swap(ch.old, ch.now);
                        std::swap(ch.now, ch.next);
                    });
                    lastStep = length;
                }
                spacing = lastStep;
                taken = restartSteps_;
                // The steps have grown to the run's own and stay there.
                if (kJumpShare * sinceJump >= run_.tau) transient = false;
                currents[p + 1] = current;
                continue;
            }
            for (int m = 1; m <= M; ++m) {
                if (taken < restartSteps_ && !partsInBdf2_) {
                    // Fine backward-Euler steps; old keeps the start of the step for BDF2.
                    each([](auto& ch) { ch.old = ch.now; });
                    electrodeOld_ = electrodeNow_;
                    const Timing fine = tau == run_.tau ? timing(false, startDivision_)
                                                        : otherTiming(tau / startDivision_, 0.0);
                    for (int q = 1; q <= startDivision_; ++q) {
                        current = advance(potential(m, static_cast<double>(q) / startDivision_), fine);
                        each([](auto& ch) { std::swap(ch.now, ch.next); });
                    }
                } else if (taken < restartSteps_) {
                    // Fine BDF2 steps, the first after a start backward Euler; after the last,
                    // old takes the start of the step for the BDF2 of whole steps.
                    each([](auto& ch) { ch.mark = ch.now; });
                    const double start = electrodeNow_;
                    for (int q = 1; q <= startDivision_; ++q) {
                        const double before = electrodeNow_;
                        const bool bdf2 = taken > 0 || q > 1;
                        // The first part of a step whose parts differ from the last step's.
                        const bool changed = q == 1 && tau != spacing;
                        const Timing fine = tau == run_.tau && !changed ? timing(bdf2, startDivision_)
                                            : bdf2 ? otherTiming(tau / startDivision_, changed ? tau / spacing : 1.0)
                                                   : otherTiming(tau / startDivision_, 0.0);
                        current = advance(potential(m, static_cast<double>(q) / startDivision_), fine);
                        electrodeOld_ = before;
                        each([](auto& ch) {
                            std::swap(ch.old, ch.now);
                            std::swap(ch.now, ch.next);
                        });
                    }
                    if (taken + 1 == restartSteps_) {
                        each([](auto& ch) { std::swap(ch.old, ch.mark); });
                        electrodeOld_ = start;
                    }
                } else {
                    const double before = electrodeNow_;
                    // BDF2 over the run's own steps; over steps of another length, or after
                    // steps of another length, the variable-step form, which stays stable while
                    // the steps do not grow more than twofold.
                    const double omega = tau / spacing;
                    const Timing whole = tau == run_.tau && spacing == run_.tau ? timing(true, 1)
                                         : omega <= 2.0                         ? otherTiming(tau, omega)
                                                                                : otherTiming(tau, 0.0);
                    current = advance(m == M ? to : potential(m, 1.0), whole);
                    electrodeOld_ = before;
                    each([](auto& ch) {
                        std::swap(ch.old, ch.now);
                        std::swap(ch.now, ch.next);
                    });
                }
                spacing = tau;
                ++taken;
            }
            currents[p + 1] = current;
        }
    }

    // The amount of each species in the solution, per unit electrode area, relative to the
    // reference bulk: Σ volume·c over the grid.
    std::vector<double> amounts() {
        std::vector<double> out(static_cast<std::size_t>(speciesCount()), 0.0);
        each([&](auto& ch) {
            for (std::size_t k = 0; k <= static_cast<std::size_t>(N_); ++k)
                for (int a = 0; a < ch.size(); ++a)
                    out[static_cast<std::size_t>(ch.member[static_cast<std::size_t>(a)])] += run_.volume[k] * ch.now[k](a);
        });
        return out;
    }

private:
    // A step of the run's own length τ, backward Euler or BDF2, whole or a part τ/division.
    Timing timing(bool bdf2, int division) const {
        Timing t;
        t.invTau = division / run_.tau;
        if (bdf2) {
            t.a0 = 1.5;
            t.a1 = 2.0;
            t.a2 = 0.5;
        }
        t.which = discretisation(bdf2, division);
        return t;
    }

    // A step of any other length: backward Euler for omega = 0, else BDF2 after a step of
    // length/omega. Its elimination is made when the leading coefficient changes.
    Timing otherTiming(double length, double omega) {
        Timing t;
        t.invTau = 1.0 / length;
        if (omega > 0.0) {
            t.a0 = (1.0 + 2.0 * omega) / (1.0 + omega);
            t.a1 = 1.0 + omega;
            t.a2 = omega * omega / (1.0 + omega);
        }
        t.which = kOther;
        const double rate = t.a0 * t.invTau;
        if (rate != otherRate_) {
            useOther(rate);
            otherRate_ = rate;
        }
        return t;
    }

    // One time step at the applied potential E; returns the current and leaves the electrode's
    // own potential in electrodeNow_. Without a resistance the electrode sees E itself. With one,
    // the electrode potential e and the concentrations are solved together: the total current
    // I(e) = faradaic + charging of Cdl·A at de/dt (discretised as the step is) must satisfy
    // e = E − scanSign·Ru·I(e) in this program's sign convention; a secant iteration on e, each
    // evaluation solving the concentrations at that potential.
    double advance(double E, const Timing& t) {
        if (run_.resistance == 0.0) return step(E, t);
        const double invTau = t.invTau;
        const bool bdf2 = t.bdf2();
        // Without a dimerisation a time level is linear in everything but the electrode kinetics:
        // the grid is eliminated once and each trial potential solves the electrode point alone.
        const Discretisation which = t.which;
        if (!nonlinear_) sweepIn(which, Source{false, t});
        const auto total = [&](double e) {
            const double rate = bdf2 ? invTau * (t.a0 * e - t.a1 * electrodeNow_ + t.a2 * electrodeOld_)
                                     : invTau * (e - electrodeNow_);
            const double faradaic = nonlinear_ ? step(e, t) : electrode(e);
            return faradaic + run_.scanSign * run_.capacitance * rate;
        };
        const double e = solveElectrode(E, total, bdf2 ? 2.0 * electrodeNow_ - electrodeOld_ : electrodeNow_);
        if (!nonlinear_) sweepOut(which);
        electrodeNow_ = e;
        return lastTotal_;
    }

    // The first point: the electrode at rest at the start potential, no charging current.
    double atRest(double E) {
        solveElectrode(E, [&](double x) { return step(x, timing(false, 1)); }, E);
        electrodeNow_ = electrodeOld_ = E;
        return lastTotal_;
    }

    // Finds e with e − E + scanSign·Ru·total(e) = 0, leaving next and lastTotal_ at that root.
    template <typename Total>
    double solveElectrode(double E, const Total& total, double start) {
        return solveElectrodePotential(E, run_.scanSign * run_.resistance, total, start, lastTotal_);
    }

    template <typename Fn>
    void each(Fn&& fn) {
        if constexpr (kWritten) {
            for (auto& ch : chains_) std::visit(fn, ch);
        } else {
            std::apply([&](auto&... ch) { (fn(ch), ...); }, chains_);
        }
    }

    // The species that chemical steps tie together form a group, in the order of their first
    // species.
    void setUpWritten() {
        std::array<int, kMaxSchemeSpecies> root{};
        for (int k = 0; k < run_.species; ++k) root[static_cast<std::size_t>(k)] = k;
        const auto find = [&root](int x) {
            while (root[static_cast<std::size_t>(x)] != x) x = root[static_cast<std::size_t>(x)];
            return x;
        };
        const auto join = [&](int x, int y) {
            const int a = find(x);
            const int b = find(y);
            if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        };
        for (const MassAction& m : run_.chemical) {
            for (int t = 0; t < m.leftTerms; ++t) join(m.left[0].species, m.left[static_cast<std::size_t>(t)].species);
            for (int t = 0; t < m.rightTerms; ++t) join(m.left[0].species, m.right[static_cast<std::size_t>(t)].species);
        }
        for (int s = 0; s < run_.species; ++s) {
            if (find(s) != s) continue;
            std::array<int, kMaxSchemeSpecies> members{};
            int count = 0;
            for (int t = 0; t < run_.species; ++t)
                if (find(t) == s) members[static_cast<std::size_t>(count++)] = t;
            switch (count) {
                case 1:
                    chains_.emplace_back(std::in_place_index<0>);
                    break;
                case 2:
                    chains_.emplace_back(std::in_place_index<1>);
                    break;
                case 3:
                    chains_.emplace_back(std::in_place_index<2>);
                    break;
                case 4:
                    chains_.emplace_back(std::in_place_index<3>);
                    break;
                default:
                    chains_.emplace_back(std::in_place_index<4>);
                    std::get<4>(chains_.back()).count = count;
                    break;
            }
            std::visit([&](auto& ch) { setUpChain(ch, members); }, chains_.back());
        }
    }

    template <std::size_t... I>
    void setUp(std::index_sequence<I...>) {
        (setUpChain(std::get<I>(chains_), kGroups.member[I]), ...);
    }

    template <typename C, std::size_t Count>
    void setUpChain(C& ch, const std::array<int, Count>& members) {
        const auto size = static_cast<std::size_t>(N_) + 1;
        const int g = ch.size();
        for (int a = 0; a < g; ++a)
            ch.member[static_cast<std::size_t>(a)] = members[static_cast<std::size_t>(a)];
        ch.up.assign(size, zeros<typename C::V>(g));
        for (std::size_t k = 0; k < size; ++k)
            for (int a = 0; a < g; ++a)
                ch.up[k](a) =
                    run_.D[static_cast<std::size_t>(ch.member[static_cast<std::size_t>(a)])] * run_.face[k];
        for (auto* v : {&ch.old, &ch.now, &ch.next, &ch.rhs, &ch.guess, &ch.mark})
            v->assign(size, zeros<typename C::V>(g));
        ch.inflow = zeros<typename C::V>(g);
        ch.jacobian.assign(size, zeros<typename C::M>(g, g));
        setUpConservation(ch);
        for (auto& e : ch.elimination) sizeElimination(e, ch);
        ch.others.resize(1);
        sizeElimination(ch.others[0], ch);
    }

    // The amounts a group's chemical steps keep, where one of its steps is a fast equilibrium:
    // the left null space of the group's stoichiometry, in reduced row echelon form and scaled to
    // whole numbers, so that the chemistry cancels from their rows exactly.
    template <typename C>
    void setUpConservation(C& ch) {
        const int g = ch.size();
        ch.L = zeros<typename C::M>(g, g);
        ch.L.diagonal().setOnes();
        std::array<int, kMaxSchemeSpecies> slot{};
        slot.fill(-1);
        for (int a = 0; a < g; ++a) slot[static_cast<std::size_t>(ch.member[static_cast<std::size_t>(a)])] = a;
        std::vector<Eigen::VectorXd> columns;
        bool fast = false;
        const auto addStep = [&](const auto& change, double forward, double backward) {
            Eigen::VectorXd n = Eigen::VectorXd::Zero(g);
            change(n);
            columns.push_back(n);
            fast = fast || std::min(forward, backward) * run_.tau > kFastEquilibrium;
        };
        if constexpr (kWritten) {
            for (const MassAction& m : run_.chemical) {
                const SchemeTerm& first = m.leftTerms > 0 ? m.left[0] : m.right[0];
                if (slot[static_cast<std::size_t>(first.species)] < 0) continue;
                int ml = 0;
                int mr = 0;
                for (int t = 0; t < m.leftTerms; ++t) ml += m.left[static_cast<std::size_t>(t)].count;
                for (int t = 0; t < m.rightTerms; ++t) mr += m.right[static_cast<std::size_t>(t)].count;
                addStep(
                    [&](Eigen::VectorXd& n) {
                        for (int t = 0; t < m.leftTerms; ++t) {
                            const SchemeTerm& u = m.left[static_cast<std::size_t>(t)];
                            n(slot[static_cast<std::size_t>(u.species)]) -= u.count;
                        }
                        for (int t = 0; t < m.rightTerms; ++t) {
                            const SchemeTerm& u = m.right[static_cast<std::size_t>(t)];
                            n(slot[static_cast<std::size_t>(u.species)]) += u.count;
                        }
                    },
                    m.kf * (ml >= 2 ? 2.0 : 1.0), m.kb * (mr >= 2 ? 2.0 : 1.0));
            }
        } else {
            for (int r = 0; r < kScheme.reactions; ++r) {
                const Reaction& re = kScheme.reaction[static_cast<std::size_t>(r)];
                if (slot[static_cast<std::size_t>(re.from)] < 0) continue;
                addStep(
                    [&](Eigen::VectorXd& n) {
                        n(slot[static_cast<std::size_t>(re.from)]) -= re.dimer ? 2.0 : 1.0;
                        n(slot[static_cast<std::size_t>(re.to)]) += 1.0;
                    },
                    (re.dimer ? 2.0 : 1.0) * run_.kf[static_cast<std::size_t>(r)],
                    run_.kb[static_cast<std::size_t>(r)]);
            }
        }
        if (!fast) return;
        Eigen::MatrixXd N(g, static_cast<Eigen::Index>(columns.size()));
        for (std::size_t j = 0; j < columns.size(); ++j) N.col(static_cast<Eigen::Index>(j)) = columns[j];
        const Eigen::FullPivLU<Eigen::MatrixXd> lu(N.transpose());
        if (lu.dimensionOfKernel() == 0) return;
        Eigen::MatrixXd W = lu.kernel().transpose();  // one conserved amount a row
        std::array<bool, kMaxSchemeSpecies> used{};
        std::vector<int> pivot;
        for (Eigen::Index r = 0; r < W.rows(); ++r) {
            int p = -1;
            for (int c = 0; c < g; ++c)
                if (!used[static_cast<std::size_t>(c)] && (p < 0 || std::fabs(W(r, c)) > std::fabs(W(r, p)))) p = c;
            if (p < 0 || std::fabs(W(r, p)) < 1e-9) return;
            used[static_cast<std::size_t>(p)] = true;
            pivot.push_back(p);
            W.row(r) /= W(r, p);
            for (Eigen::Index o = 0; o < W.rows(); ++o)
                if (o != r) W.row(o) -= W(o, p) * W.row(r);
        }
        // Stoichiometric weights are ratios of small whole numbers: each row is scaled to whole
        // numbers, exact in floating point.
        for (Eigen::Index r = 0; r < W.rows(); ++r) {
            long scale = 1;
            for (int c = 0; c < g; ++c) {
                long q = 1;
                while (q <= 64 && std::fabs(W(r, c) * static_cast<double>(q * scale) -
                                            std::round(W(r, c) * static_cast<double>(q * scale))) > 1e-9)
                    ++q;
                if (q > 64) return;  // not a ratio of small numbers: the rows stay as they are
                scale *= q;
            }
            for (int c = 0; c < g; ++c) W(r, c) = std::round(W(r, c) * static_cast<double>(scale));
        }
        for (Eigen::Index r = 0; r < W.rows(); ++r) {
            const int p = pivot[static_cast<std::size_t>(r)];
            for (int c = 0; c < g; ++c) ch.L(p, c) = W(r, c);
            ch.conservedRow[static_cast<std::size_t>(p)] = true;
        }
        ch.conserving = true;
    }

    template <typename E, typename C>
    void sizeElimination(E& e, const C& ch) {
        using M = typename C::M;
        const int g = ch.size();
        const auto size = static_cast<std::size_t>(N_) + 1;
        e.P.assign(size, zeros<M>(g, g));
        e.W.assign(size, zeros<M>(g, g));
        e.F.assign(size, zeros<M>(g, g));
        if (ch.conserving) e.block.assign(size, zeros<M>(g, g));
        e.Q = zeros<M>(g, g);
    }

    // Points kOther at the elimination of the leading coefficient `rate`: one kept from before,
    // else a new one, kept while there is room, else made in the slot that is not kept.
    void useOther(double rate) {
        const auto near = std::lower_bound(keptRates_.begin(), keptRates_.end(), rate * (1.0 - kSameRate),
                                           [](const auto& kept, double r) { return kept.first < r; });
        if (near != keptRates_.end() && near->first <= rate * (1.0 + kSameRate)) {
            otherSlot_ = near->second;
            return;
        }
        otherSlot_ = 0;
        if (keptRates_.size() < keepable_) {
            each([&](auto& ch) {
                ch.others.emplace_back();
                sizeElimination(ch.others.back(), ch);
                otherSlot_ = ch.others.size() - 1;
            });
            keptRates_.insert(near, {rate, otherSlot_});
        }
        eliminate(rate, kOther);
    }

    // Net rates of the homogeneous reactions at one point and their derivatives.
    void chemistry(const Species& c, Species& R, Full& K) const {
        if constexpr (kWritten)
            massActionRates(run_.chemical, c, R, K);
        else
            homogeneousRates(kScheme, run_.kf, run_.kb, c, R, K);
    }

    // rate = β0/τ of the time discretisation; each chain's jacobian holds its chemistry. The
    // fixed discretisations are eliminated for the linear groups, Newton's for the others.
    void eliminate(double rate, Discretisation which) {
        each([&](auto& ch) {
            using C = std::decay_t<decltype(ch)>;
            if (ch.linear == (which == kNewton)) return;
            auto& e = which == kOther ? ch.others[otherSlot_] : ch.elimination[which];
            // G: the block of point i and all beyond it, eliminated, without the coupling to
            // point i − 1, taken times L. The part beyond point i enters as U·P·G of the point
            // outside, the conductance of the face and of the rest in series: never the
            // difference U − U·P·U, which loses every digit when the box is thin beside the layer
            // that the concentrations vary over (a reaction layer far thinner than the diffusion
            // layer). The rows of the conserved amounts of a group with a fast equilibrium are
            // those of the time derivative and of the points beyond, through F.
            using M = typename C::M;
            const int g = ch.size();
            M G = zeros<M>(g, g);
            for (int i = N_; i >= 0; --i) {
                const auto k = static_cast<std::size_t>(i);
                const double V = run_.volume[k];
                M next = -V * ch.jacobian[k];
                next.diagonal().array() += V * rate;
                if (i < N_) next += ch.up[k].asDiagonal() * (e.P[k + 1] * G);
                if (ch.conserving) {
                    const M beyond = i < N_ ? (G * e.F[k + 1]).eval() : zeros<M>(g, g);
                    for (int a = 0; a < g; ++a)
                        if (ch.conservedRow[static_cast<std::size_t>(a)])
                            next.row(a) = (V * rate) * ch.L.row(a) + beyond.row(a);
                }
                G = next;
                if (i == 0) {
                    e.Q = G;
                } else if (ch.conserving) {
                    e.block[k] = G;
                    const M inner = ch.L * ch.up[k - 1].asDiagonal();
                    e.P[k] = (G + inner).partialPivLu().inverse();
                    e.W[k] = e.P[k] * (ch.L * ch.up[k].asDiagonal());
                    e.F[k] = e.P[k] * inner;
                } else {
                    M B = G;
                    B.diagonal() += ch.up[k - 1];
                    e.P[k] = B.inverse();
                    e.W[k] = e.P[k] * ch.up[k].asDiagonal();
                    e.F[k] = e.P[k] * ch.up[k - 1].asDiagonal();
                }
            }
        });
    }

    // The elimination a chain solves with: a linear group keeps its fixed one in a Newton
    // iteration, where its right-hand side is the history's alone.
    template <typename C>
    const typename C::Elimination& eliminated(const C& ch, Discretisation which) const {
        const Discretisation d = which == kNewton && ch.linear ? newtonBase_ : which;
        return d == kOther ? ch.others[otherSlot_] : ch.elimination[d];
    }

    template <typename C>
    typename C::V source(const C& ch, std::size_t k, const Source& s) const {
        if (s.newton && !ch.linear) return ch.rhs[k];
        const double w = run_.volume[k] * s.timing.invTau;
        if (s.timing.bdf2()) return w * (s.timing.a1 * ch.now[k] - s.timing.a2 * ch.old[k]);
        return w * ch.now[k];
    }

    // Solves one time level into next; returns the current.
    double solve(Discretisation which, double E, const Source& src) {
        sweepIn(which, src);
        const double current = electrode(E);
        sweepOut(which);
        return current;
    }

    // The elimination from the outer edge to the electrode point, whose equations (all but those
    // of the electron transfers, which depend on the potential) it leaves in surface_.
    void sweepIn(Discretisation which, const Source& src) {
        // The groups are independent until the electrode point: each is eliminated in one pass,
        // its elimination and the form of its right-hand side chosen once for the pass.
        each([&](auto& ch) {
            using V = typename std::decay_t<decltype(ch)>::V;
            const auto& e = eliminated(ch, which);
            const double invTau = src.timing.invTau;
            const double a1 = src.timing.a1;
            const double a2 = src.timing.a2;
            const V* now = ch.now.data();
            const V* old = ch.old.data();
            const double* volume = run_.volume.data();
            // The history's right-hand side, times L in a group with a fast equilibrium.
            const auto history = [&](const auto& r) {
                if (ch.conserving)
                    inwards(ch, e, [&](std::size_t k) { return ch.rows(r(k)); });
                else
                    inwards(ch, e, r);
            };
            if (src.newton && !ch.linear)
                inwards(ch, e, [&](std::size_t k) -> const V& { return ch.rhs[k]; });
            else if (src.timing.bdf2())
                history([&](std::size_t k) {
                    const double w = volume[k] * invTau;
                    V r = zeros<V>(ch.size());
                    for (int a = 0; a < ch.size(); ++a) r(a) = w * (a1 * now[k](a) - a2 * old[k](a));
                    return r;
                });
            else
                history([&](std::size_t k) {
                    const double w = volume[k] * invTau;
                    V r = zeros<V>(ch.size());
                    for (int a = 0; a < ch.size(); ++a) r(a) = w * now[k](a);
                    return r;
                });
        });

        // The electrode point with the flux J of every electron transfer as further unknowns.
        Big& A = surface_;
        BigVec& b = surfaceRhs_;
        A.setZero();
        b.setZero();
        each([&](auto& ch) {
            using V = typename std::decay_t<decltype(ch)>::V;
            const V inflow = ch.up[0].cwiseProduct(ch.next[1]);
            // The Newton right-hand side is taken times L already.
            V r = src.newton && !ch.linear ? (ch.rhs[0] + ch.rows(inflow)).eval()
                                           : ch.rows(source(ch, 0, src) + inflow);
            if (ch.conserving) {
                const V own = src.newton && !ch.linear ? ch.rhs[0] : ch.rows(source(ch, 0, src));
                for (int a = 0; a < ch.size(); ++a)
                    if (ch.conservedRow[static_cast<std::size_t>(a)]) r(a) = own(a) + ch.inflow(a);
            }
            const auto& Q = eliminated(ch, which).Q;
            for (int a = 0; a < ch.size(); ++a) {
                const int row = ch.member[static_cast<std::size_t>(a)];
                b(row) = r(a);
                for (int c = 0; c < ch.size(); ++c)
                    A(row, ch.member[static_cast<std::size_t>(c)]) = Q(a, c);
            }
        });
        const int ns = speciesCount();
        for (int j = 0; j < transferCount(); ++j) {
            const Couple& cp = couple(j);
            A(cp.a, ns + j) = 1.0;   // J takes species a from the solution
            A(cp.b, ns + j) = -1.0;  // and gives it species b
        }
        // The rows of the conserved amounts take J as their species do, weighted.
        each([&](auto& ch) {
            if (!ch.conserving) return;
            for (int j = 0; j < transferCount(); ++j) {
                const Couple& cp = couple(j);
                for (int a = 0; a < ch.size(); ++a) {
                    if (!ch.conservedRow[static_cast<std::size_t>(a)]) continue;
                    double weight = 0.0;
                    for (int c = 0; c < ch.size(); ++c) {
                        const int species = ch.member[static_cast<std::size_t>(c)];
                        if (species == cp.a) weight += ch.L(a, c);
                        if (species == cp.b) weight -= ch.L(a, c);
                    }
                    A(ch.member[static_cast<std::size_t>(a)], ns + j) = weight;
                }
            }
        });
        for (int r = 0; r < ns; ++r) {
            const double scale = A.row(r).cwiseAbs().maxCoeff();
            if (scale > 0.0) {
                A.row(r) /= scale;
                b(r) /= scale;
            }
        }
    }

    // The electrode point's concentrations and fluxes at the potential E, into surfaceSolution_;
    // returns the current.
    double electrode(double E) {
        Big A = surface_;
        const int ns = speciesCount();
        const int nt = transferCount();
        for (int j = 0; j < nt; ++j) {
            const Couple& cp = couple(j);
            const auto jj = static_cast<std::size_t>(j);
            if (!run_.transfers[jj]) {
                A(ns + j, ns + j) = 1.0;  // no electron transfer: J = 0
                continue;
            }
            // J = kf·c(a) − kb·c(b) (Butler–Volmer), scaled by the larger rate so that very fast
            // kinetics become the Nernst equation instead of overflowing.
            const double xi = (E - run_.E0[jj]) * run_.xiScale[jj];
            const double lf = run_.logKs[jj] - run_.alpha[jj] * xi;
            const double lb = run_.logKs[jj] + (1.0 - run_.alpha[jj]) * xi;
            const double top = std::max({lf, lb, 0.0});
            A(ns + j, ns + j) = std::exp(-top);
            A(ns + j, cp.a) = -std::exp(lf - top);
            A(ns + j, cp.b) = std::exp(lb - top);
        }
        surfaceSolution_ = A.partialPivLu().solve(surfaceRhs_);
        double sum = 0.0;
        for (int j = 0; j < nt; ++j) sum += run_.n[static_cast<std::size_t>(j)] * surfaceSolution_(ns + j);
        return run_.currentScale * sum;
    }

    // Back from the electrode point to the outer edge.
    void sweepOut(Discretisation which) {
        const BigVec& z = surfaceSolution_;
        each([&](auto& ch) {
            const auto& F = eliminated(ch, which).F;
            auto* next = ch.next.data();
            next[0] = ch.part(z);
            for (std::size_t k = 1; k <= static_cast<std::size_t>(N_); ++k) next[k] += F[k] * next[k - 1];
        });
    }

    // y(i) = P(i)·r(i) + W(i)·y(i + 1) from the outer edge to point 1, into next; rhs(k) gives r.
    // With a fast equilibrium also the inflow of the conserved amounts into the electrode point:
    // into point i, the amounts of r(i) and of the inflow into point i + 1 less G(i)·y(i) (its
    // conserved rows, of the size of the flux).
    template <typename C, typename E, typename Rhs>
    void inwards(C& ch, const E& e, const Rhs& rhs) const {
        auto* next = ch.next.data();
        const auto* P = e.P.data();
        const auto* W = e.W.data();
        const auto last = static_cast<std::size_t>(N_);
        if (ch.conserving) {
            using V = typename C::V;
            V r = rhs(last);
            next[last] = P[last] * r;
            V inflow = r - e.block[last] * next[last];
            for (std::size_t k = last; k-- > 1;) {
                r = rhs(k);
                next[k] = P[k] * r + W[k] * next[k + 1];
                inflow += r - e.block[k] * next[k];
            }
            ch.inflow = inflow;
            return;
        }
        next[last] = P[last] * rhs(last);
        for (std::size_t k = last; k-- > 1;) next[k] = P[k] * rhs(k) + W[k] * next[k + 1];
    }

    // One time step to the potential E into next: backward Euler from now, or BDF2 from now and old;
    // the timing says how long a step and which scheme.
    double step(double E, const Timing& t) {
        const bool bdf2 = t.bdf2();
        const Source history{false, t};
        if (!nonlinear_) return solve(t.which, E, history);

        // Newton: the chemistry linearised about the latest iterate, from an extrapolated start.
        newtonBase_ = t.which;
        const std::size_t size = static_cast<std::size_t>(N_) + 1;
        each([&](auto& ch) {
            for (std::size_t k = 0; k < size; ++k)
                ch.next[k] = bdf2 ? (2.0 * ch.now[k] - ch.old[k]).eval() : ch.now[k];
        });
        double current = 0.0;
        double previous = std::numeric_limits<double>::infinity();  // the change of the iteration before
        bool refresh = true;  // the chemistry's Jacobian taken at the latest iterate, else kept
        for (int iteration = 0; iteration < 50; ++iteration) {
            for (std::size_t k = 0; k < size; ++k) {
                Species c = zeros<Species>(speciesCount());
                each([&](auto& ch) {
                    for (int a = 0; a < ch.size(); ++a)
                        c(ch.member[static_cast<std::size_t>(a)]) = ch.next[k](a);
                });
                Species R = zeros<Species>(speciesCount());
                Full K = zeros<Full>(speciesCount(), speciesCount());
                chemistry(c, R, K);
                each([&](auto& ch) {
                    if (ch.linear) return;
                    if (refresh) ch.jacobian[k] = ch.block(K);
                    const auto s = source(ch, k, history);
                    ch.rhs[k] = s + run_.volume[k] * (ch.part(R) - ch.jacobian[k] * ch.next[k]);
                    if (ch.conserving) {
                        // Times L, the rows of the conserved amounts without the chemistry.
                        const auto kept = ch.rows(s);
                        ch.rhs[k] = ch.rows(ch.rhs[k]);
                        for (int a = 0; a < ch.size(); ++a)
                            if (ch.conservedRow[static_cast<std::size_t>(a)]) ch.rhs[k](a) = kept(a);
                    }
                });
            }
            if (refresh) eliminate(t.a0 * t.invTau, kNewton);
            each([](auto& ch) { ch.guess = ch.next; });
            current = solve(kNewton, E, Source{true, t});
            double change = 0.0;
            each([&](auto& ch) {
                for (std::size_t k = 0; k < size; ++k)
                    change = std::max(change, ((ch.next[k] - ch.guess[k]).cwiseAbs().array() /
                                               (1.0 + ch.next[k].cwiseAbs().array()))
                                                  .maxCoeff());
            });
            // The iterations contract by ratio = change / previous each; what is left of the
            // error after this one is at most change · ratio / (1 − ratio).
            const double ratio = iteration > 0 ? change / previous : 1.0;
            if (change < kNewtonTolerance || (ratio < 0.5 && change * ratio / (1.0 - ratio) < kNewtonTolerance))
                break;
            if (iteration == 0 && change < kNewtonFirstCorrection) break;
            // Iterations that barely contract linearise afresh about the latest iterate.
            refresh = ratio > 0.1;
            previous = change;
        }
        return current;
    }

    const Run& run_;
    const int N_;
    bool nonlinear_ = false;
    int startDivision_ = kStartDivision;  // fine steps per time step of a start
    int restartSteps_ = 2;                // time steps taken in fine steps after a start
    bool partsInBdf2_ = false;            // the fine steps BDF2 after the first
    Discretisation newtonBase_ = kEuler;  // the time discretisation of the Newton iterations under way
    double otherRate_ = 0.0;              // the leading coefficient whose elimination kOther holds
    std::size_t otherSlot_ = 0;           // where in each chain's others it lies
    std::vector<std::pair<double, std::size_t>> keptRates_;  // leading coefficient, slot; sorted
    std::size_t keepable_ = 0;            // slots of others the run may fill
    double electrodeNow_ = 0.0;  // V, the electrode's own potential at the current time level
    double electrodeOld_ = 0.0;  // and one level before
    double lastTotal_ = 0.0;
    Big surface_;  // the electrode point's equations but the kinetics, rows scaled
    BigVec surfaceRhs_;
    BigVec surfaceSolution_;
    Chains chains_;
};

template <int Mech, std::size_t... I>
void simulateGroups(const PotentialProgram& program, const Run& run, std::vector<double>& currents,
                    std::index_sequence<I...>) {
    constexpr Grouping groups = groupsOf(kSchemes[Mech]);
    Solver<Mech, 0, groups.size[I]...> solver(run);
    solver.simulate(program, currents);
}

template <int Mech>
void simulateMechanism(const PotentialProgram& program, const Run& run, std::vector<double>& currents) {
    simulateGroups<Mech>(program, run, currents,
                         std::make_index_sequence<static_cast<std::size_t>(groupsOf(kSchemes[Mech]).count)>{});
}

// A written mechanism, on blocks of the size of its largest group.
template <int GroupMax>
void simulateWritten(const PotentialProgram& program, const Run& run, std::vector<double>& currents,
                     std::vector<double>* amounts) {
    Solver<0, GroupMax> solver(run);
    solver.simulate(program, currents);
    if (amounts) *amounts = solver.amounts();
}

// The largest group of species that the chemical steps of a written mechanism tie together.
int largestGroup(const Run& run) {
    std::array<int, kMaxSchemeSpecies> group{};
    for (int k = 0; k < run.species; ++k) group[static_cast<std::size_t>(k)] = k;
    for (bool changed = true; changed;) {
        changed = false;
        for (const MassAction& m : run.chemical) {
            int low = kMaxSchemeSpecies;
            for (int t = 0; t < m.leftTerms; ++t) low = std::min(low, group[static_cast<std::size_t>(m.left[static_cast<std::size_t>(t)].species)]);
            for (int t = 0; t < m.rightTerms; ++t) low = std::min(low, group[static_cast<std::size_t>(m.right[static_cast<std::size_t>(t)].species)]);
            const auto lower = [&](const SchemeTerm& u) {
                int& g = group[static_cast<std::size_t>(u.species)];
                if (g != low) {
                    g = low;
                    changed = true;
                }
            };
            for (int t = 0; t < m.leftTerms; ++t) lower(m.left[static_cast<std::size_t>(t)]);
            for (int t = 0; t < m.rightTerms; ++t) lower(m.right[static_cast<std::size_t>(t)]);
        }
    }
    std::array<int, kMaxSchemeSpecies> size{};
    int largest = 0;
    for (int k = 0; k < run.species; ++k) largest = std::max(largest, ++size[static_cast<std::size_t>(group[static_cast<std::size_t>(k)])]);
    return largest;
}

}  // namespace

std::vector<double> simulateSchemeImplicit(const RunParameters& params, const ReactionScheme& scheme,
                                           const PotentialProgram& program, const ImplicitAccuracy& accuracy,
                                           std::vector<double>* amounts) {
    std::vector<double> currents;
    if (scheme.species.empty() || program.potential.empty()) return currents;
    const Run run = prepareWritten(params, scheme, program, accuracy);
    if (largestGroup(run) <= 8)
        simulateWritten<8>(program, run, currents, amounts);
    else
        simulateWritten<kMaxSchemeSpecies>(program, run, currents, amounts);
    if (amounts) {
        double reference = 0.0;
        for (const SchemeSpecies& x : scheme.species) reference = std::max(reference, x.bulk);
        for (double& a : *amounts) a *= reference;
    }
    return currents;
}

ImplicitGridShape implicitGridShape(const RunParameters& params, const ReactionScheme& scheme,
                                    const PotentialProgram& program, const ImplicitAccuracy& accuracy) {
    if (scheme.species.empty()) return {};
    const Layout g = layout(params, program, writtenDemands(scheme), accuracy);
    return {g.boxes, g.stepsPerPoint, g.firstBox, g.outerEdge};
}

PotentialProgram sweepProgram(const AppState& state) {
    PotentialProgram program;
    const auto points = static_cast<std::size_t>(std::max<int>(state.pointCount, 0));
    const int vertex = cyclicVertexPoint(state);
    const double h = std::fabs(state.Estep);
    const double dt = h / std::fabs(state.scanRate);
    program.potential.resize(points);
    program.time.resize(points);
    for (std::size_t i = 0; i < points; ++i) {
        const int point = static_cast<int>(i) + 1;
        program.potential[i] = state.X(point);
        // Point vertex + 1 repeats the vertex at the same instant.
        program.time[i] = (point - 1 - (vertex > 0 && point > vertex ? 1 : 0)) * dt;
    }
    program.sampleInterval = dt;
    program.potentialStep = h;
    program.duration = std::max(1, static_cast<int>(state.pointCount) - 1) * dt;
    return program;
}

ImplicitGridShape implicitGridShape(const RunParameters& params, const PotentialProgram& program,
                                    const ImplicitAccuracy& accuracy) {
    const Scheme& scheme = kSchemes[static_cast<std::size_t>(params.mechanismIndex)];
    const Layout g = layout(params, program, builtinDemands(params, scheme), accuracy);
    return {g.boxes, g.stepsPerPoint, g.firstBox, g.outerEdge};
}

ImplicitGridShape implicitGridShape(const AppState& state, const ImplicitAccuracy& accuracy) {
    return implicitGridShape(state, sweepProgram(state), accuracy);
}

std::vector<double> simulateProgramImplicit(const RunParameters& params, const PotentialProgram& program,
                                            const ImplicitAccuracy& accuracy) {
    std::vector<double> currents;
    if (params.mechanismIndex < 1 || params.mechanismIndex > 12 || program.potential.empty()) return currents;
    const Run run = prepare(params, program, accuracy);
    switch (params.mechanismIndex) {
        case 1:
            simulateMechanism<1>(program, run, currents);
            break;
        case 2:
            simulateMechanism<2>(program, run, currents);
            break;
        case 3:
            simulateMechanism<3>(program, run, currents);
            break;
        case 4:
            simulateMechanism<4>(program, run, currents);
            break;
        case 5:
            simulateMechanism<5>(program, run, currents);
            break;
        case 6:
            simulateMechanism<6>(program, run, currents);
            break;
        case 7:
            simulateMechanism<7>(program, run, currents);
            break;
        case 8:
            simulateMechanism<8>(program, run, currents);
            break;
        case 9:
            simulateMechanism<9>(program, run, currents);
            break;
        case 10:
            simulateMechanism<10>(program, run, currents);
            break;
        case 11:
            simulateMechanism<11>(program, run, currents);
            break;
        default:
            simulateMechanism<12>(program, run, currents);
            break;
    }
    return currents;
}

void simulateLinearSweepImplicit(AppState& state, const ImplicitAccuracy& accuracy) {
    if (state.pointCount < 1) return;
    const std::vector<double> currents = simulateProgramImplicit(state, sweepProgram(state), accuracy);
    for (std::size_t i = 0; i < currents.size(); ++i) state.I(static_cast<int>(i) + 1, 1) = currents[i];
}

}  // namespace ondrel
