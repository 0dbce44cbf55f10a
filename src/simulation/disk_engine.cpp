// The disk engine: finite volumes on an (r, z) grid that expands from the disk's edge, BDF2 in time
// (started by backward Euler), each species' sparse system factorised once per step length, and the
// electrode kinetics solved on the disk's surface through the capacitance matrix of that factor.
#include "simulation/disk_engine.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulation/engine_chemistry.h"
#include "simulation/ohmic_drop.h"
#include "state/printed_line.h"

namespace ondrel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The time steps follow those of the one-dimensional implicit engine: a few per potential step
// where one step moves the electrode by much of RT/nF, fine backward-Euler steps at the start, and
// after a potential step a first step of about a thousandth of the run's, growing and staying below
// a share of the time since the jump. Each length of step costs a factorisation here, so the
// lengths after a jump are taken from the rungs τ·2^−k, each held for many steps. A program sampled
// only long after its jumps (a square wave) takes whole steps from each jump on, the first backward
// Euler, as the one-dimensional engine does: two lengths in all, factorised once for the run.
constexpr double kPhasePerStep = 0.1;
constexpr int kStartDivision = 8;
constexpr int kRestartSteps = 2;
constexpr double kJumpGrowth = 2.0;
constexpr int kJumpRungs = 11;  // 2^−11: the first step after a jump, about 5e-4 of the run's
constexpr double kJumpShare = 0.05;

// The rung of the first step after a jump.
int firstRung(const PotentialProgram& program) { return program.jumpFirstPart >= 1.0 ? 0 : kJumpRungs; }

// The grid: cells next to the disk's edge of this share of the run's shortest length, each cell
// this much wider than the one nearer the edge, out to kReach diffusion lengths of the run.
// Chosen so that halving the first cell and the logarithm of the growth moves no result by more
// than 0.2 %.
constexpr double kFirstBoxFraction = 0.03;
constexpr double kGrowth = 1.35;
constexpr double kReach = 8.0;

// The largest counts a grid may have along either axis, whatever the memory.
constexpr double kMaxCellsPerAxis = 5000.0;

// Newton's iterations of a dimerisation end when no concentration moves by more than this,
// relative to the bulk of A.
constexpr double kCoupledTolerance = 1e-10;
constexpr double kCoupledFirstCorrection = 1e-4;

struct Layout {
    int stepsPerPoint = 0;
    double tau = 0.0;
    double radius = 0.0;  // cm
    double firstBox = 0.0;
    double growth = 0.0;
    double outerEdge = 0.0;
    int inner = 0;  // cells across the disk
    int outer = 0;  // cells beyond its edge
    int axial = 0;  // the last point along z
    int species = 2;
    bool coupled = false;  // every species in one system with the electrode's fluxes
};

// Cells along one axis from the disk's edge to a distance d, the first h0 wide, growing by g.
double cellsTo(double d, double h0, double g) {
    return std::ceil(std::log1p(d * (g - 1.0) / h0) / std::log(g));
}

// What the grid and the time steps must resolve: those of the one-dimensional engine.
Demands demandsOf(const RunParameters& s) {
    return builtinDemands(s, kSchemes[static_cast<std::size_t>(std::clamp<int>(s.mechanismIndex, 1, 12))]);
}

// `written`: a written mechanism, prepared for the run, in place of the built-in one.
Layout layout(const RunParameters& s, const PotentialProgram& program, const ImplicitAccuracy& accuracy,
              const ReactionScheme* written = nullptr) {
    Layout g;
    const Demands demands = written ? writtenDemands(*written) : demandsOf(s);
    const double f = s.FoverRT;
    const double h = program.potentialStep;
    const double dt = program.sampleInterval;
    double base = std::ceil(std::max(1.0, demands.nMax * f * h / kPhasePerStep));
    // With an uncompensated resistance the double layer charges with the cell's time constant
    // Ru·Cdl·A after the start and each turn; as in the one-dimensional engine the steps resolve
    // that rise where the points can see it, x = Δt/RC of order 1.
    const double cellTime = s.resistance * std::fabs(s.doubleLayerCapacitance) * s.electrodeArea;
    if (s.resistance > 0.0 && cellTime > 0.0) {
        const double x = dt / cellTime;
        base = std::max(base, std::ceil(12.0 * x * std::exp(-x / 3.0)));
    }
    const double steps = std::max(1.0, std::round(base * accuracy.timeStepDivision));
    g.stepsPerPoint = steps <= kMaxImplicitTimeSteps ? static_cast<int>(steps) : 0;
    g.tau = g.stepsPerPoint > 0 ? dt / g.stepsPerPoint : 0.0;

    const double Dmin = demands.Dmin;
    const double Dmax = demands.Dmax;
    g.radius = diskRadius(s.electrodeArea);
    // The shortest length of the run: the diffusion length of one time step (of the first part of
    // one after a jump), the reaction layer of the fastest homogeneous step, the radius.
    double shortest = std::min(std::sqrt(Dmin * g.tau), g.radius);
    for (const double k : demands.rates)
        if (k > 0.0) shortest = std::min(shortest, std::sqrt(Dmin / k));
    g.species = written ? static_cast<int>(written->species.size())
                        : kSchemes[static_cast<std::size_t>(std::clamp<int>(s.mechanismIndex, 1, 12))].species;
    g.coupled = written || s.mechanismIndex != 1;
    bool jumps = program.startsWithStep;
    for (std::size_t i = 1; i < program.time.size() && !jumps; ++i)
        jumps = program.time[i] == program.time[i - 1] && program.potential[i] != program.potential[i - 1];
    if (jumps)
        shortest = std::min(shortest, std::sqrt(Dmin * g.tau * std::pow(kJumpGrowth, -firstRung(program))));

    g.firstBox = kFirstBoxFraction * shortest * accuracy.firstBoxScale;
    g.growth = std::exp(std::log(kGrowth) * accuracy.expansionScale);
    g.outerEdge = std::max(kReach * std::sqrt(Dmax * program.duration), 100.0 * g.firstBox);
    const double inner = std::max(1.0, cellsTo(g.radius, g.firstBox, g.growth));
    const double outer = cellsTo(g.outerEdge, g.firstBox, g.growth);
    const auto count = [](double c) { return c >= 1.0 && c <= kMaxCellsPerAxis ? static_cast<int>(c) : 0; };
    g.inner = count(inner);
    g.outer = count(outer);
    g.axial = g.outer;
    return g;
}

// The time steps a run takes, and the step lengths it factorises, about: each interval's whole steps
// of the run's length, the fine parts of the steps that start the scheme, and after each jump those
// of the rungs, each held while the time since the jump grows to twenty times its length; a length
// for the start's backward Euler, its fine parts and the BDF2 of whole steps, and after each jump two
// for each rung, the step that changes to it and those that keep it.
struct Effort {
    double steps = 0.0;
    double factorisations = 0.0;
};

Effort effortOf(const Layout& g, const PotentialProgram& program) {
    if (!(g.tau > 0.0)) return {HUGE_VAL, HUGE_VAL};
    double steps = 1.0 + kRestartSteps * kStartDivision;
    double jumps = program.startsWithStep ? 1.0 : 0.0;
    for (std::size_t i = 0; i + 1 < program.time.size(); ++i) {
        const double duration = program.time[i + 1] - program.time[i];
        if (duration > 0.0)
            steps += std::max(1.0, std::round(duration / g.tau));
        else if (program.potential[i + 1] != program.potential[i])
            jumps += 1.0;
    }
    const int rungs = firstRung(program);
    if (rungs == 0) return {steps, 3.0};
    return {steps + jumps * (rungs + 1.0) / kJumpShare, 3.0 + jumps * 2.0 * (rungs + 1.0)};
}

// The work of a run on this grid, in units of its measured cost (about 1.5 ns of one core each): each
// time step solves the sparse system of each species it solves (one where A and B diffuse alike; a
// coupled run its sparse LU of every species, about three times the cost of an LDLT a species) and
// applies the responses to the disk's cells; each factorisation of a coupled system, with its
// responses, costs about 0.4 s at 16750 unknowns, growing as their number to the power 1.6 (the
// factorisations of a single transfer cost little beside its steps).
double workOf(const Layout& g, const Effort& effort, bool oneSolve) {
    const double unknowns = (static_cast<double>(g.inner) + g.outer) * (g.axial + 1.0);
    const double solved = g.coupled ? 3.0 * g.species : oneSolve ? 1.0 : 2.0;
    double work = effort.steps * solved * unknowns * (g.inner + 16.0);
    if (g.coupled) work += effort.factorisations * 2.9e8 * std::pow(g.species * unknowns / 16750.0, 1.6);
    return work;
}

// The most work a disk run may take: about half a minute of one core where it was measured; a
// longer run is refused at once rather than left to run for minutes.
constexpr double kMaxDiskWork = 2e10;

// Bytes of a run on this grid: per species the systems of three step lengths with their sparse
// factors (about 4·N·log2 N entries of 12 bytes for N unknowns on a plane grid) and their dense
// responses to the electrode (N by the disk's cells), and the concentrations.
// A coupled run: the sparse LU of all species and the fluxes (about 8·M·log2 M entries of 12 bytes
// for M unknowns), its matrix, and the concentrations.
double megabytesOf(const Layout& g) {
    const double radial = static_cast<double>(g.inner) + g.outer;
    const double N = radial * (g.axial + 1.0);
    if (g.coupled) {
        const double M = g.species * N + 4.0 * g.inner;
        return (12.0 * 8.0 * M * std::log2(std::max(M, 2.0)) + 16.0 * (g.species + 5.0) * M +
                5.0 * 8.0 * M) / 1e6;
    }
    const double factor = 12.0 * 4.0 * N * std::log2(std::max(N, 2.0)) + 8.0 * N * g.inner;
    return (2.0 * 3.0 * factor + 2.0 * 8.0 * 8.0 * N) / 1e6;
}

// The grid's geometry, in cm. Radial cells 0..R−1 with faces rFace(0..R), the first `disk` of them
// on the disk (rFace(disk) = radius); axial points 0..Z, point 0 on the plane. The unknown of cell
// i at point j is j·R + i. Every volume, face and electrode area is divided by 2π.
struct Grid {
    int R = 0;
    int disk = 0;
    int Z = 0;
    std::vector<double> rFace, rCentre;
    std::vector<double> height;   // of the box around each axial point
    std::vector<double> zCouple;  // 1/(dz/dξ) at the face between points j and j + 1
    std::vector<double> ring;     // (rFace(i+1)² − rFace(i)²)/2: the area of cell i's faces along z
    int unknowns() const { return R * (Z + 1); }
};

// Along each axis x(ξ) = h0·(g^ξ − 1)/(g − 1) from the edge: faces of the radial cells at whole ξ
// (inside the disk scaled so that the last reaches the axis), their centres at ξ + ½; the axial
// points at whole ξ, the faces of their boxes at ξ ± ½.
Grid makeGrid(const Layout& g) {
    const double lnG = std::log(g.growth);
    const auto at = [&](double xi) { return g.firstBox * std::expm1(xi * lnG) / (g.growth - 1.0); };
    const auto slope = [&](double xi) { return g.firstBox * lnG * std::exp(xi * lnG) / (g.growth - 1.0); };
    Grid grid;
    grid.disk = g.inner;
    grid.R = g.inner + g.outer;
    grid.Z = g.axial;
    const double a = g.radius;
    const double scale = a / at(g.inner);
    grid.rFace.resize(static_cast<std::size_t>(grid.R) + 1);
    grid.rCentre.resize(static_cast<std::size_t>(grid.R));
    for (int k = 0; k <= g.inner; ++k) grid.rFace[static_cast<std::size_t>(k)] = a - scale * at(g.inner - k);
    grid.rFace[0] = 0.0;
    for (int k = 1; k <= g.outer; ++k) grid.rFace[static_cast<std::size_t>(g.inner + k)] = a + at(k);
    for (int k = 0; k < grid.R; ++k)
        grid.rCentre[static_cast<std::size_t>(k)] =
            k < g.inner ? a - scale * at(g.inner - k - 0.5) : a + at(k - g.inner + 0.5);
    grid.ring.resize(static_cast<std::size_t>(grid.R));
    for (int k = 0; k < grid.R; ++k) {
        const double lo = grid.rFace[static_cast<std::size_t>(k)];
        const double hi = grid.rFace[static_cast<std::size_t>(k) + 1];
        grid.ring[static_cast<std::size_t>(k)] = 0.5 * (hi - lo) * (hi + lo);
    }
    const int Z = grid.Z;
    grid.height.resize(static_cast<std::size_t>(Z) + 1);
    grid.zCouple.resize(static_cast<std::size_t>(Z));
    for (int j = 0; j <= Z; ++j) {
        const double lo = j == 0 ? 0.0 : at(j - 0.5);
        const double hi = j == Z ? at(j) : at(j + 0.5);
        grid.height[static_cast<std::size_t>(j)] = hi - lo;
        if (j < Z) grid.zCouple[static_cast<std::size_t>(j)] = 1.0 / slope(j + 0.5);
    }
    return grid;
}

using Sparse = Eigen::SparseMatrix<double>;
using Vector = Eigen::VectorXd;

// The diffusion of one species over the grid, without the time derivative: Σ over the faces of
// D·(face area)/(distance between the unknowns) coupling each pair of neighbours.
Sparse laplacian(const Grid& grid, double D) {
    std::vector<Eigen::Triplet<double>> entries;
    const int R = grid.R;
    entries.reserve(static_cast<std::size_t>(grid.unknowns()) * 5);
    const auto couple = [&](int p, int q, double w) {
        entries.emplace_back(p, p, w);
        entries.emplace_back(q, q, w);
        entries.emplace_back(p, q, -w);
        entries.emplace_back(q, p, -w);
    };
    for (int j = 0; j <= grid.Z; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        for (int i = 0; i < R; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const int p = j * R + i;
            if (i + 1 < R)
                couple(p, p + 1,
                       D * grid.rFace[ii + 1] * grid.height[jj] / (grid.rCentre[ii + 1] - grid.rCentre[ii]));
            if (j < grid.Z) couple(p, p + R, D * grid.ring[ii] * grid.zCouple[jj]);
        }
    }
    Sparse L(grid.unknowns(), grid.unknowns());
    L.setFromTriplets(entries.begin(), entries.end());
    L.makeCompressed();
    return L;
}

// One step's factorised system for a species: volume·rate + diffusion, symmetric positive definite
// (a sparse LDLᵀ with its fill-reducing ordering), and the response G to the electrode: column k
// the concentrations that a unit flux out of the surface of the disk's cell k leaves; its rows on
// the disk's surface, H, are the capacitance matrix of the electrode.
struct Factor {
    Eigen::SimplicialLDLT<Sparse> lu;
    Eigen::MatrixXd response;
    Eigen::MatrixXd surface;
    double rate = -1.0;
    bool analysed = false;
};

// A linear coupled system factorised for one step length, and its response to the fluxes.
struct Linear {
    Eigen::SparseLU<Sparse, Eigen::COLAMDOrdering<int>> lu;
    Eigen::MatrixXd response;  // S·N × T·E: the concentrations a unit flux leaves
    Eigen::MatrixXd atA, atB;  // its rows at each flux's reactant and product
    double rate = -1.0;
    bool analysed = false;
};

class DiskSolver {
public:
    DiskSolver(const RunParameters& s, const Layout& g, const ReactionScheme* written = nullptr)
        : layout_(g), grid_(makeGrid(g)) {
        const int m = std::clamp<int>(s.mechanismIndex, 1, 12);
        coupled_ = g.coupled;
        if (written) {
            setUpWritten(s, *written);
        } else {
            scheme_ = &kSchemes[static_cast<std::size_t>(m)];
            S_ = scheme_->species;
            T_ = scheme_->transfers;
            reactions_ = scheme_->reactions;
            D_.assign(static_cast<std::size_t>(S_), 0.0);
            bulk_.assign(static_cast<std::size_t>(S_), 0.0);
            for (int k = 0; k < S_; ++k) {
                D_[static_cast<std::size_t>(k)] = s.diffCoef[static_cast<std::size_t>(k) + 1];
                bulk_[static_cast<std::size_t>(k)] = s.conc[static_cast<std::size_t>(k) + 1] / s.conc[1];
            }
            for (int r = 0; r < scheme_->reactions; ++r) {
                const auto i = static_cast<std::size_t>(r + 1);
                const auto k = static_cast<std::size_t>(r);
                // Concentrations relative to the bulk of A: a dimerisation's kf takes it in.
                kf_[k] = scheme_->reaction[k].dimer ? s.kf[i] * s.conc[1] : static_cast<double>(s.kf[i]);
                kb_[k] = s.kb[i];
                if (scheme_->reaction[k].dimer && kf_[k] != 0.0) nonlinear_ = true;
            }
            transfer_.resize(static_cast<std::size_t>(T_));
            for (int j = 0; j < T_; ++j) {
                const auto i = static_cast<std::size_t>(j + 1);
                Transfer& x = transfer_[static_cast<std::size_t>(j)];
                x.couple = scheme_->couple[static_cast<std::size_t>(j)];
                x.on = s.ks[i] > 0.0;
                x.logKs = x.on ? std::log(s.ks[i]) : 0.0;
                x.alpha = s.alpha[i];
                x.E0 = s.E0[i];
                x.n = s.nElectrons[i];
                x.xiScale = s.FoverRT * (x.n * (-s.scanSign));
            }
            referenceScale_ = 96.4846 * s.conc[1] * 2.0 * kPi;  // F/1000·C(A)·2π
        }
        for (auto* v : {&transferKf_, &transferKb_, &transferSelf_}) v->assign(static_cast<std::size_t>(T_), 0.0);
        shared_ = !coupled_ && D_[0] == D_[1];
        total_ = bulk_[0] + bulk_[1];
        newton_ = coupled_ && nonlinear_;
        transfers_ = s.ks[1] > 0.0;
        logKs_ = transfers_ ? std::log(s.ks[1]) : 0.0;
        alpha_ = s.alpha[1];
        E0_ = s.E0[1];
        xiScale_ = s.FoverRT * (s.nElectrons[1] * (-s.scanSign));
        currentScale_ = 96.4846 * s.conc[1] * s.nElectrons[1] * 2.0 * kPi;  // F/1000·C(A)·n·2π
        resistance_ = s.resistance > 0.0 ? static_cast<double>(s.resistance) : 0.0;
        capacitance_ = s.doubleLayerCapacitance * s.electrodeArea;
        scanSign_ = s.scanSign;
        // With a resistance the charging current jumps at the start and at each turn and decays
        // with the cell's time constant; the restarts follow it as the one-dimensional engine's do.
        const double cellTime = resistance_ * capacitance_;
        const double ratio = cellTime > 0.0 ? g.tau / cellTime : 0.0;
        if (ratio >= 1.0 / 8.0 && ratio <= 5.0) {
            startDivision_ = std::max(kStartDivision, static_cast<int>(std::ceil(16.0 * ratio)));
            restartSteps_ = std::max(kRestartSteps, 1 + static_cast<int>(std::ceil(8.0 / ratio)));
            partsInBdf2_ = true;
        }
        const int N = grid_.unknowns();
        volume_.resize(N);
        for (int j = 0; j <= grid_.Z; ++j)
            for (int i = 0; i < grid_.R; ++i)
                volume_(j * grid_.R + i) =
                    grid_.ring[static_cast<std::size_t>(i)] * grid_.height[static_cast<std::size_t>(j)];
        laplacian_.resize(static_cast<std::size_t>(S_));
        for (auto* v : {&old_, &now_, &next_, &rhs_, &mark_}) v->assign(static_cast<std::size_t>(S_), Vector(N));
        for (int k = 0; k < S_; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            laplacian_[kk] = k == 1 && shared_ ? laplacian_[0] : laplacian(grid_, D_[kk]);
        }
        const int E = grid_.disk;
        flux_.resize(E);
        area_.resize(E);
        for (int i = 0; i < E; ++i) area_(i) = grid_.ring[static_cast<std::size_t>(i)];
        if (coupled_) {
            fluxes_ = Vector::Zero(T_ * E);
            // The species each one's rate depends on: its own, and those of its reactions.
            linked_.assign(static_cast<std::size_t>(S_ * S_), false);
            for (int k = 0; k < S_; ++k) linked_[static_cast<std::size_t>(k * S_ + k)] = true;
            std::vector<int> involved;
            for (int r = 0; r < reactions_; ++r) {
                involved.clear();
                if (scheme_) {
                    const Reaction& re = scheme_->reaction[static_cast<std::size_t>(r)];
                    involved = {re.from, re.to};
                } else {
                    const MassAction& ma = chemical_[static_cast<std::size_t>(r)];
                    for (int t = 0; t < ma.leftTerms; ++t) involved.push_back(ma.left[static_cast<std::size_t>(t)].species);
                    for (int t = 0; t < ma.rightTerms; ++t)
                        involved.push_back(ma.right[static_cast<std::size_t>(t)].species);
                }
                for (const int a : involved)
                    for (const int b : involved) linked_[static_cast<std::size_t>(a * S_ + b)] = true;
            }
        }
    }

    void simulate(const PotentialProgram& program, std::vector<double>& currents) {
        for (int k = 0; k < S_; ++k) {
            now_[static_cast<std::size_t>(k)].setConstant(bulk_[static_cast<std::size_t>(k)]);
            old_[static_cast<std::size_t>(k)].setConstant(bulk_[static_cast<std::size_t>(k)]);
        }
        const std::vector<double>& X = program.potential;
        const std::vector<double>& t = program.time;
        const std::size_t knots = X.size();
        currents.assign(knots, 0.0);
        if (knots == 0) return;
        const double tau0 = layout_.tau;
        const double h = program.potentialStep;
        // The first knot: one step at its potential from the uniform solution, whose result gives
        // only that knot's current; behind a resistance the electrode at rest, without charging.
        electrodeNow_ = electrodeOld_ = X[0];
        currents[0] = resistance_ > 0.0 ? atRest(X[0], timing(tau0, 0.0)) : step(X[0], timing(tau0, 0.0));
        // A system that cannot be factorised leaves no current to trust: every one is NaN.
        const auto fail = [&] { currents.assign(knots, std::numeric_limits<double>::quiet_NaN()); };
        if (failed_) return fail();
        int taken = 0;
        int direction = 0;
        bool jumped = program.startsWithStep;
        bool transient = false;
        double sinceJump = 0.0;
        double lastStep = 0.0;
        double spacing = tau0;
        for (std::size_t p = 0; p + 1 < knots; ++p) {
            if (failed_) return fail();
            const double from = X[p];
            const double to = X[p + 1];
            const double duration = t[p + 1] - t[p];
            if (!(duration > 0.0)) {
                currents[p + 1] = currents[p];
                if (to != from) jumped = true;
                continue;
            }
            // Behind a resistance the charging current jumps where the sweep turns or holds: the
            // scheme restarts there rather than carry BDF2 across the kink.
            const int heading = !(std::fabs(to - from) >= 0.5 * h) ? 0 : (to > from ? 1 : -1);
            if (resistance_ > 0.0 && p > 0 && heading != direction) taken = 0;
            direction = heading;
            if (jumped) {
                taken = 0;
                transient = true;
                sinceJump = 0.0;
                lastStep = 0.0;
            }
            jumped = false;
            const double count = std::max(1.0, std::round(duration / tau0));
            const int M = static_cast<int>(count);
            double tau = duration / count;
            if (std::fabs(tau - tau0) <= 1e-9 * tau0) tau = tau0;
            const auto potential = [&](int m, double part) {
                return from + (to - from) * ((m - 1 + part) / M);
            };
            double current = 0.0;
            if (transient) {
                double elapsed = 0.0;
                while (elapsed < duration && !failed_) {
                    const double remaining = duration - elapsed;
                    double length = tau0 * std::pow(kJumpGrowth, -firstRung(program));
                    if (lastStep > 0.0) {
                        // The longest rung within the limits, never shorter than the last step.
                        const double most = std::min(tau0, std::max(lastStep, kJumpShare * sinceJump));
                        const int rung =
                            std::clamp(static_cast<int>(
                                           std::floor(std::log(tau0 / most) / std::log(kJumpGrowth) + 1e-9)),
                                       0, kJumpRungs);
                        length = std::max(lastStep, tau0 * std::pow(kJumpGrowth, -rung));
                    }
                    // The last step takes what remains; within rounding of the rung's own length,
                    // that length, whose factors are kept.
                    const bool last = length >= remaining || remaining - length < 0.3 * length;
                    if (last && std::fabs(remaining - length) > 1e-9 * length) length = remaining;
                    const Timing timed = timing(length, lastStep == 0.0 ? 0.0 : length / lastStep);
                    elapsed = last ? duration : elapsed + length;
                    sinceJump += length;
                    current = advance(from + (to - from) * (elapsed / duration), timed);
                    advanceLevels();
                    lastStep = length;
                }
                spacing = lastStep;
                taken = restartSteps_;
                if (kJumpShare * sinceJump >= tau0) transient = false;
                currents[p + 1] = current;
                continue;
            }
            for (int m = 1; m <= M && !failed_; ++m) {
                if (taken < restartSteps_ && !partsInBdf2_) {
                    // Fine backward-Euler steps; old keeps the start of the step for BDF2.
                    old_ = now_;
                    electrodeOld_ = electrodeNow_;
                    const Timing fine = timing(tau / startDivision_, 0.0);
                    for (int q = 1; q <= startDivision_; ++q) {
                        current = advance(potential(m, static_cast<double>(q) / startDivision_), fine);
                        std::swap(now_, next_);
                    }
                } else if (taken < restartSteps_) {
                    // Fine BDF2 steps, the first after a start backward Euler; after the last, old
                    // takes the start of the step for the BDF2 of whole steps.
                    mark_ = now_;
                    const double start = electrodeNow_;
                    for (int q = 1; q <= startDivision_; ++q) {
                        const bool bdf2 = taken > 0 || q > 1;
                        const bool changed = q == 1 && tau != spacing;
                        const Timing fine =
                            timing(tau / startDivision_, bdf2 ? (changed ? tau / spacing : 1.0) : 0.0);
                        current = advance(potential(m, static_cast<double>(q) / startDivision_), fine);
                        advanceLevels();
                    }
                    if (taken + 1 == restartSteps_) {
                        std::swap(old_, mark_);
                        electrodeOld_ = start;
                    }
                } else {
                    const double omega = tau / spacing;
                    current = advance(m == M ? to : potential(m, 1.0), timing(tau, omega <= 2.0 ? omega : 0.0));
                    advanceLevels();
                }
                spacing = tau;
                ++taken;
            }
            currents[p + 1] = current;
        }
        if (failed_) fail();
    }

private:
    // dc/dt at the end of a step ≈ (a0·c(n+1) − a1·c(n) + a2·c(n−1))/τ: backward Euler for
    // ω = 0, else BDF2 after a step τ/ω.
    struct Timing {
        double invTau = 0.0;
        double a0 = 1.0, a1 = 1.0, a2 = 0.0;
    };

    static Timing timing(double length, double omega) {
        Timing t;
        t.invTau = 1.0 / length;
        if (omega > 0.0) {
            t.a0 = (1.0 + 2.0 * omega) / (1.0 + omega);
            t.a1 = 1.0 + omega;
            t.a2 = omega * omega / (1.0 + omega);
        }
        return t;
    }

    // The level just solved becomes the present one, the present one the one before.
    void advanceLevels() {
        std::swap(old_, now_);
        std::swap(now_, next_);
        electrodeOld_ = electrodeBefore_;
    }

    // The factors of a step with leading coefficient `rate`, for species k: kept for the run's own
    // lengths (three at most at a time: the start's, the sweep's and one other), factorised anew
    // only where the rate is new; the symbolic analysis of the grid is made once per slot.
    Factor& factor(int k, double rate) {
        const int species = shared_ ? 0 : k;
        auto& slots = factors_[species];
        for (auto& f : slots)
            if (f && f->rate == rate) return *f;
        // The slot made longest ago gives way.
        std::unique_ptr<Factor>& slot = slots[static_cast<std::size_t>(nextSlot_[species])];
        nextSlot_[species] = (nextSlot_[species] + 1) % static_cast<int>(slots.size());
        if (!slot) slot = std::make_unique<Factor>();
        Factor& f = *slot;
        Sparse A = laplacian_[species];
        A.diagonal() += rate * volume_;
        if (!f.analysed) {
            f.lu.analyzePattern(A);
            f.analysed = true;
        }
        f.lu.factorize(A);
        if (f.lu.info() != Eigen::Success) return failure(f);
        f.rate = rate;
        const int E = grid_.disk;
        Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(grid_.unknowns(), E);
        for (int i = 0; i < E; ++i) unit(i, i) = area_(i);
        f.response = f.lu.solve(unit);
        f.surface = f.response.topRows(E);
        return f;
    }

    // A factorisation that failed (a pivot lost at the precision of a number, where rates and sizes
    // lie many decades apart): the run stops, and the factor is never taken for its length again.
    template <typename F>
    F& failure(F& f) {
        failed_ = true;
        f.rate = -1.0;
        return f;
    }

    // One time step to the potential E into next_; returns the current.
    double step(double E, const Timing& t) {
        if (failed_) return std::numeric_limits<double>::quiet_NaN();
        if (newton_) return coupledStep(E, t);
        solveFree(t);
        if (failed_) return std::numeric_limits<double>::quiet_NaN();
        const double current = electrode(E);
        applyFlux();
        return current;
    }

    // One time step at the applied potential E; returns the current and leaves the electrode's own
    // potential in electrodeNow_. Behind a resistance the electrode potential e and the fluxes are
    // solved together: the total current, faradaic and the charging of Cdl·A at de/dt discretised
    // as the step is, must satisfy e = E − scanSign·Ru·I(e). The diffusion without the electrode
    // is solved once; each trial potential solves only the disk's surface.
    double advance(double E, const Timing& t) {
        electrodeBefore_ = electrodeNow_;
        if (resistance_ == 0.0) {
            electrodeNow_ = E;
            return step(E, t);
        }
        if (failed_) return std::numeric_limits<double>::quiet_NaN();
        if (!newton_) solveFree(t);
        if (failed_) return std::numeric_limits<double>::quiet_NaN();
        const bool bdf2 = t.a2 != 0.0;
        const auto total = [&](double e) {
            const double rate = bdf2 ? t.invTau * (t.a0 * e - t.a1 * electrodeNow_ + t.a2 * electrodeOld_)
                                     : t.invTau * (e - electrodeNow_);
            return (newton_ ? coupledStep(e, t) : electrode(e)) + scanSign_ * capacitance_ * rate;
        };
        double current = 0.0;
        const double e = solveElectrodePotential(E, scanSign_ * resistance_, total,
                                                 bdf2 ? 2.0 * electrodeNow_ - electrodeOld_ : electrodeNow_, current);
        if (!newton_) applyFlux();
        electrodeNow_ = e;
        return current;
    }

    // The first knot behind a resistance: the electrode at rest at the start potential, without
    // charging.
    double atRest(double E, const Timing& t) {
        if (!newton_) solveFree(t);
        if (failed_) return std::numeric_limits<double>::quiet_NaN();
        double current = 0.0;
        solveElectrodePotential(
            E, scanSign_ * resistance_, [&](double e) { return newton_ ? coupledStep(e, t) : electrode(e); }, E,
            current);
        if (!newton_) applyFlux();
        return current;
    }

    // The net rates R of the homogeneous steps at one cell and their derivatives K, by the one-
    // dimensional engine's chemistry.
    void rates(const Eigen::VectorXd& c, Eigen::VectorXd& R, Eigen::MatrixXd& K) const {
        if (scheme_)
            homogeneousRates(*scheme_, kf_, kb_, c, R, K);
        else
            massActionRates(chemical_, c, R, K);
    }

    // A written mechanism prepared for the run: its species, electron transfers and chemical
    // steps, the concentrations relative to the largest bulk concentration.
    void setUpWritten(const RunParameters& s, const ReactionScheme& scheme) {
        S_ = static_cast<int>(scheme.species.size());
        double reference = 0.0;
        for (const SchemeSpecies& x : scheme.species) reference = std::max(reference, x.bulk);
        for (const SchemeSpecies& x : scheme.species) {
            D_.push_back(x.D);
            bulk_.push_back(x.bulk / reference);
        }
        for (const SchemeStep& step : scheme.steps) {
            if (step.kind == StepKind::ElectronTransfer) {
                Transfer x;
                x.couple = {step.left[0].species, step.right[0].species};
                x.on = step.ks > 0.0;
                x.logKs = x.on ? std::log(step.ks) : 0.0;
                x.alpha = step.alpha;
                x.E0 = step.E0;
                x.n = step.electrons;
                x.xiScale = s.FoverRT * (x.n * (-s.scanSign));
                transfer_.push_back(x);
                continue;
            }
            chemical_.push_back(massActionOf(step, reference));
            if (chemical_.back().secondOrder) nonlinear_ = true;
        }
        T_ = static_cast<int>(transfer_.size());
        reactions_ = static_cast<int>(chemical_.size());
        referenceScale_ = 96.4846 * reference * 2.0 * kPi;  // F/1000·C·2π
    }

    // The rates of the electron transfers at E: J = kf·c(a) − kb·c(b) as self·J = kf·c(a) − kb·c(b),
    // scaled by the larger rate so that very fast kinetics become the Nernst equation.
    void transferRates(double E, std::vector<double>& kf, std::vector<double>& kb, std::vector<double>& self) const {
        for (int j = 0; j < T_; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            const Transfer& x = transfer_[jj];
            if (!x.on) {
                kf[jj] = kb[jj] = 0.0;
                self[jj] = 1.0;  // J = 0
                continue;
            }
            const double xi = (E - x.E0) * x.xiScale;
            const double lf = x.logKs - x.alpha * xi;
            const double lb = x.logKs + (1.0 - x.alpha) * xi;
            const double top = std::max({lf, lb, 0.0});
            kf[jj] = std::exp(lf - top);
            kb[jj] = std::exp(lb - top);
            self[jj] = std::exp(-top);
        }
    }

    // The factor of a linear coupled system (every species, the chemistry's constant Jacobian) for
    // the step with leading coefficient `rate`, as for the single transfer: kept for three step
    // lengths, with its response to a unit flux of each transfer at each surface cell.
    Linear& linearFactor(double rate) {
        for (auto& f : linear_)
            if (f && f->rate == rate) return *f;
        std::unique_ptr<Linear>& slot = linear_[static_cast<std::size_t>(linearSlot_)];
        linearSlot_ = (linearSlot_ + 1) % static_cast<int>(linear_.size());
        if (!slot) slot = std::make_unique<Linear>();
        Linear& f = *slot;
        const int N = grid_.unknowns();
        const int cells = grid_.disk;
        triplets_.clear();
        for (int k = 0; k < S_; ++k) {
            const Sparse& L = laplacian_[static_cast<std::size_t>(k)];
            for (int col = 0; col < L.outerSize(); ++col)
                for (Sparse::InnerIterator it(L, col); it; ++it)
                    triplets_.emplace_back(k * N + static_cast<int>(it.row()), k * N + col, it.value());
            for (int p = 0; p < N; ++p) triplets_.emplace_back(k * N + p, k * N + p, volume_(p) * rate);
        }
        Eigen::VectorXd zero = Eigen::VectorXd::Zero(S_), R(S_);
        Eigen::MatrixXd K(S_, S_);
        rates(zero, R, K);
        for (int a = 0; a < S_; ++a)
            for (int b = 0; b < S_; ++b)
                if (K(a, b) != 0.0)
                    for (int p = 0; p < N; ++p) triplets_.emplace_back(a * N + p, b * N + p, -volume_(p) * K(a, b));
        Sparse A(S_ * N, S_ * N);
        A.setFromTriplets(triplets_.begin(), triplets_.end());
        if (!f.analysed) {
            f.lu.analyzePattern(A);
            f.analysed = true;
        }
        f.lu.factorize(A);
        if (f.lu.info() != Eigen::Success) return failure(f);
        f.rate = rate;
        Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(S_ * N, T_ * cells);
        for (int j = 0; j < T_; ++j) {
            const Couple& cp = transfer_[static_cast<std::size_t>(j)].couple;
            for (int i = 0; i < cells; ++i) {
                unit(cp.a * N + i, j * cells + i) = area_(i);
                unit(cp.b * N + i, j * cells + i) = -area_(i);
            }
        }
        f.response = f.lu.solve(unit);
        f.atA.resize(T_ * cells, T_ * cells);
        f.atB.resize(T_ * cells, T_ * cells);
        for (int j = 0; j < T_; ++j) {
            const Couple& cp = transfer_[static_cast<std::size_t>(j)].couple;
            for (int i = 0; i < cells; ++i) {
                f.atA.row(j * cells + i) = f.response.row(cp.a * N + i);
                f.atB.row(j * cells + i) = f.response.row(cp.b * N + i);
            }
        }
        return f;
    }

    // One time step to the potential E into next_, every species and the fluxes of every electron
    // transfer at every surface cell of the disk solved together: the unknowns species by species
    // over the grid (k·N + cell), then the fluxes transfer by transfer over the disk's cells. Each
    // cell's equation is volume·dc/dt + diffusion − volume·(homogeneous rates) + the fluxes out of
    // it; each flux obeys Butler–Volmer, J = kf·c(a) − kb·c(b), scaled by the larger rate. Newton
    // iterations linearise the chemistry about the latest iterate: a mechanism without a
    // dimerisation is linear at a given potential, and the first iteration solves it.
    double coupledStep(double E, const Timing& t) {
        if (failed_) return std::numeric_limits<double>::quiet_NaN();
        const int N = grid_.unknowns();
        const int cells = grid_.disk;
        const int M = S_ * N + T_ * cells;
        const bool bdf2 = t.a2 != 0.0;
        for (int k = 0; k < S_; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            next_[kk] = bdf2 ? (2.0 * now_[kk] - old_[kk]).eval() : now_[kk];
        }
        std::vector<double>& kf = transferKf_;
        std::vector<double>& kb = transferKb_;
        std::vector<double>& self = transferSelf_;
        transferRates(E, kf, kb, self);
        Vector residual(M);
        Eigen::VectorXd c(S_), R(S_);
        Eigen::MatrixXd K(S_, S_);
        double current = 0.0;
        // The jacobian factorised at an earlier step of the same length is kept while the
        // corrections shrink at least tenfold an iteration (the residual is always the exact one,
        // so the iteration ends at the same solution); a slower one factorises it anew where it
        // stands.
        const double leading = t.a0 * t.invTau;
        bool factorise = !nonlinear_ || !coupledAnalysed_ || leading != coupledLeading_;
        bool exact = factorise;  // the jacobian of the present iterate
        double lastChange = 0.0;
        for (int iteration = 0; iteration < 50; ++iteration) {
            triplets_.clear();
            residual.setZero();
            for (int k = 0; k < S_; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                const Sparse& L = laplacian_[kk];
                const Vector& u = next_[kk];
                const int base = k * N;
                for (int col = 0; col < L.outerSize(); ++col)
                    for (Sparse::InnerIterator it(L, col); it; ++it) {
                        triplets_.emplace_back(base + static_cast<int>(it.row()), base + col, it.value());
                        residual(base + static_cast<int>(it.row())) += it.value() * u(col);
                    }
                for (int p = 0; p < N; ++p) {
                    const double history = bdf2 ? t.invTau * (t.a1 * now_[kk](p) - t.a2 * old_[kk](p))
                                                : t.invTau * now_[kk](p);
                    triplets_.emplace_back(base + p, base + p, volume_(p) * leading);
                    residual(base + p) += volume_(p) * (leading * u(p) - history);
                }
            }
            if (reactions_ > 0) {
                for (int p = 0; p < N; ++p) {
                    for (int k = 0; k < S_; ++k) c(k) = next_[static_cast<std::size_t>(k)](p);
                    rates(c, R, K);
                    for (int a = 0; a < S_; ++a) {
                        residual(a * N + p) -= volume_(p) * R(a);
                        for (int b = 0; b < S_; ++b)
                            if (linked_[static_cast<std::size_t>(a * S_ + b)] && a != b)
                                triplets_.emplace_back(a * N + p, b * N + p, -volume_(p) * K(a, b));
                        triplets_.emplace_back(a * N + p, a * N + p, -volume_(p) * K(a, a));
                    }
                }
            }
            for (int j = 0; j < T_; ++j) {
                const Couple& cp = transfer_[static_cast<std::size_t>(j)].couple;
                const auto jj = static_cast<std::size_t>(j);
                for (int i = 0; i < cells; ++i) {
                    const int row = S_ * N + j * cells + i;
                    const double J = fluxes_(j * cells + i);
                    // J takes species a from the surface cell and gives it species b.
                    triplets_.emplace_back(cp.a * N + i, row, area_(i));
                    triplets_.emplace_back(cp.b * N + i, row, -area_(i));
                    residual(cp.a * N + i) += area_(i) * J;
                    residual(cp.b * N + i) -= area_(i) * J;
                    triplets_.emplace_back(row, row, self[jj]);
                    triplets_.emplace_back(row, cp.a * N + i, -kf[jj]);
                    triplets_.emplace_back(row, cp.b * N + i, kb[jj]);
                    residual(row) = self[jj] * J - kf[jj] * next_[static_cast<std::size_t>(cp.a)](i) +
                                    kb[jj] * next_[static_cast<std::size_t>(cp.b)](i);
                }
            }
            if (factorise) {
                Sparse A(M, M);
                A.setFromTriplets(triplets_.begin(), triplets_.end());
                if (!coupledAnalysed_) {
                    coupledLu_.analyzePattern(A);
                    coupledAnalysed_ = true;
                }
                coupledLu_.factorize(A);
                if (coupledLu_.info() != Eigen::Success) {
                    failed_ = true;
                    coupledAnalysed_ = false;  // analysed anew should the solver run again
                    return std::numeric_limits<double>::quiet_NaN();
                }
                coupledLeading_ = leading;
            }
            const Vector delta = coupledLu_.solve(residual);
            double change = 0.0;
            for (int k = 0; k < S_; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                const auto d = delta.segment(k * N, N);
                next_[kk] -= d;
                change = std::max(change, (d.array().abs() / (1.0 + next_[kk].array().abs())).maxCoeff());
            }
            fluxes_ -= delta.tail(T_ * cells);
            current = 0.0;
            for (int j = 0; j < T_; ++j)
                current += transfer_[static_cast<std::size_t>(j)].n * area_.dot(fluxes_.segment(j * cells, cells));
            current *= referenceScale_;
            if (!nonlinear_ || change < kCoupledTolerance) break;
            // A first correction this small, from the extrapolated start, leaves an error of the order
            // of its square, as in the one-dimensional engine.
            if (iteration == 0 && exact && change < kCoupledFirstCorrection) break;
            factorise = iteration > 0 && change > 0.1 * lastChange;
            exact = factorise;
            lastChange = change;
        }
        return current;
    }

    // The step without the electrode into next_, with the factors of its length in free_: the
    // system is linear, u = M⁻¹·history.
    void solveFree(const Timing& t) {
        const double rate = t.a0 * t.invTau;
        if (coupled_) {
            linearFree_ = &linearFactor(rate);
            if (failed_) return;
            const int N = grid_.unknowns();
            stacked_.resize(S_ * N);
            for (int k = 0; k < S_; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                if (t.a2 != 0.0)
                    stacked_.segment(k * N, N) = volume_.cwiseProduct(t.invTau * (t.a1 * now_[kk] - t.a2 * old_[kk]));
                else
                    stacked_.segment(k * N, N) = volume_.cwiseProduct(t.invTau * now_[kk]);
            }
            const Vector u = linearFree_->lu.solve(stacked_);
            for (int k = 0; k < S_; ++k) next_[static_cast<std::size_t>(k)] = u.segment(k * N, N);
            return;
        }
        free_[0] = &factor(0, rate);
        free_[1] = shared_ ? free_[0] : &factor(1, rate);
        if (failed_) return;
        // With equal diffusion coefficients A + B stays at its uniform bulk: B needs no solve.
        for (int k = 0; k < (shared_ ? 1 : 2); ++k) {
            if (t.a2 != 0.0)
                rhs_[k] = volume_.cwiseProduct(t.invTau * (t.a1 * now_[k] - t.a2 * old_[k]));
            else
                rhs_[k] = volume_.cwiseProduct(t.invTau * now_[k]);
            next_[k] = free_[k]->lu.solve(rhs_[k]);
        }
        if (shared_) next_[1] = Vector::Constant(next_[0].size(), total_) - next_[0];
    }

    // The fluxes J(i) out of each surface cell of the disk at the electrode potential E, into flux_;
    // returns the current. A unit flux lowers A and raises B there by H·J, and the fluxes obey
    // Butler–Volmer with the surface values: J = kf·(uA − HA·J) − kb·(uB + HB·J), scaled by the
    // larger rate so that very fast kinetics become the Nernst equation instead of overflowing.
    double electrode(double E) {
        if (coupled_) {
            // (self + kf·HA − kb·HB)·J = kf·uA − kb·uB, row by row for each transfer and cell.
            const int cells = grid_.disk;
            std::vector<double>& kf = transferKf_;
            std::vector<double>& kb = transferKb_;
            std::vector<double>& self = transferSelf_;
            transferRates(E, kf, kb, self);
            Eigen::MatrixXd G(T_ * cells, T_ * cells);
            Vector b(T_ * cells);
            for (int j = 0; j < T_; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                const Couple& cp = transfer_[jj].couple;
                G.middleRows(j * cells, cells) =
                    kf[jj] * linearFree_->atA.middleRows(j * cells, cells) -
                    kb[jj] * linearFree_->atB.middleRows(j * cells, cells);
                b.segment(j * cells, cells) = kf[jj] * next_[static_cast<std::size_t>(cp.a)].head(cells) -
                                              kb[jj] * next_[static_cast<std::size_t>(cp.b)].head(cells);
                for (int i = 0; i < cells; ++i) G(j * cells + i, j * cells + i) += self[jj];
            }
            fluxes_ = G.partialPivLu().solve(b);
            double current = 0.0;
            for (int j = 0; j < T_; ++j)
                current += transfer_[static_cast<std::size_t>(j)].n * area_.dot(fluxes_.segment(j * cells, cells));
            return referenceScale_ * current;
        }
        if (!transfers_) {
            flux_.setZero();
            return 0.0;
        }
        const int cells = grid_.disk;
        const double xi = (E - E0_) * xiScale_;
        const double lf = logKs_ - alpha_ * xi;
        const double lb = logKs_ + (1.0 - alpha_) * xi;
        const double top = std::max({lf, lb, 0.0});
        const double kf = std::exp(lf - top);
        const double kb = std::exp(lb - top);
        Eigen::MatrixXd K = kf * free_[0]->surface + kb * free_[1]->surface;
        K.diagonal().array() += std::exp(-top);
        const Vector b = kf * next_[0].head(cells) - kb * next_[1].head(cells);
        flux_ = K.partialPivLu().solve(b);
        return currentScale_ * area_.dot(flux_);
    }

    // The concentrations with the electrode's fluxes: A loses and B gains G·J.
    void applyFlux() {
        if (coupled_) {
            const int N = grid_.unknowns();
            stacked_.noalias() = linearFree_->response * fluxes_;
            for (int k = 0; k < S_; ++k) next_[static_cast<std::size_t>(k)] -= stacked_.segment(k * N, N);
            return;
        }
        if (!transfers_) return;
        next_[0].noalias() -= free_[0]->response * flux_;
        if (shared_)
            next_[1] = Vector::Constant(next_[0].size(), total_) - next_[0];
        else
            next_[1].noalias() += free_[1]->response * flux_;
    }

    // An electron transfer of a coupled run.
    struct Transfer {
        Couple couple;
        bool on = true;  // ks > 0
        double logKs = 0.0, alpha = 0.5, E0 = 0.0, n = 1.0, xiScale = 0.0;
    };

    Layout layout_;
    Grid grid_;
    bool failed_ = false;  // a system could not be factorised: the run has stopped
    const Scheme* scheme_ = nullptr;
    int S_ = 2;  // species
    int T_ = 1;  // electron transfers
    bool coupled_ = false;
    bool nonlinear_ = false;  // a dimerisation: Newton iterates
    bool newton_ = false;     // coupled and nonlinear: the whole system at each iteration
    std::array<std::unique_ptr<Linear>, 3> linear_;
    int linearSlot_ = 0;
    Linear* linearFree_ = nullptr;
    Vector stacked_;
    std::array<double, 2> kf_{}, kb_{};
    std::vector<Transfer> transfer_;
    std::vector<double> transferKf_, transferKb_, transferSelf_;
    std::vector<MassAction> chemical_;  // a written mechanism's chemical steps
    int reactions_ = 0;
    std::vector<bool> linked_;  // S×S: the rate of the first depends on the second
    double referenceScale_ = 0.0;
    Vector fluxes_;
    std::vector<Eigen::Triplet<double>> triplets_;
    Eigen::SparseLU<Sparse, Eigen::COLAMDOrdering<int>> coupledLu_;
    bool coupledAnalysed_ = false;
    double coupledLeading_ = 0.0;  // a0/τ of the step whose jacobian coupledLu_ holds
    std::vector<double> D_;
    bool shared_ = false;  // both species diffuse alike: one factor serves both
    std::vector<double> bulk_;
    double total_ = 1.0;
    bool transfers_ = true;
    double logKs_ = 0.0, alpha_ = 0.5, E0_ = 0.0, xiScale_ = 0.0;
    double currentScale_ = 0.0;
    double resistance_ = 0.0;   // Ω, uncompensated
    double capacitance_ = 0.0;  // F, Cdl·A
    double scanSign_ = 1.0;
    int startDivision_ = kStartDivision;  // fine steps per time step of a start
    int restartSteps_ = kRestartSteps;    // time steps taken in fine steps after a start
    bool partsInBdf2_ = false;            // the fine steps BDF2 after the first
    double electrodeNow_ = 0.0;     // V, the electrode's own potential at the present level
    double electrodeOld_ = 0.0;     // and one level before
    double electrodeBefore_ = 0.0;  // the present level's while the next is solved
    Factor* free_[2] = {nullptr, nullptr};
    Vector volume_;
    std::vector<Sparse> laplacian_;
    std::vector<Vector> old_, now_, next_, rhs_, mark_;
    Vector flux_, area_;
    std::array<std::unique_ptr<Factor>, 3> factors_[2];
    int nextSlot_[2] = {0, 0};
};

}  // namespace

double diskRadius(double area) { return std::sqrt(area / kPi); }

DiskGridShape diskGridShape(const RunParameters& params, const PotentialProgram& program,
                            const ImplicitAccuracy& accuracy) {
    const Layout g = layout(params, program, accuracy);
    DiskGridShape shape;
    shape.radialCells = g.inner > 0 && g.outer > 0 ? g.inner + g.outer : 0;
    shape.diskCells = g.inner;
    shape.axialPoints = g.axial > 0 ? g.axial + 1 : 0;
    shape.stepsPerPoint = g.stepsPerPoint;
    shape.firstBox = g.firstBox;
    shape.outerEdge = g.outerEdge;
    shape.megabytes = shape.radialCells > 0 ? megabytesOf(g) : 0.0;
    const Effort effort = effortOf(g, program);
    shape.timeSteps = effort.steps;
    shape.work = shape.radialCells > 0 ? workOf(g, effort, params.diffCoef[1] == params.diffCoef[2]) : HUGE_VAL;
    return shape;
}

namespace {

// The refusals that the built-in and the written mechanisms share.
std::string diskAreaRefusal(double area) {
    if (area > 0.0 && std::isfinite(area)) return {};
    return "Area (cm \xC2\xB2): must be a number greater than 0 for a disk electrode; the disk's radius is "
           "\xE2\x88\x9A(Area/\xCF\x80).";
}

// "A, B and C".
std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k)
        list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return list;
}

bool allNumbers(const std::vector<double>& currents) {
    return std::all_of(currents.begin(), currents.end(), [](double I) { return std::isfinite(I); });
}

std::string diskFailure(const std::string& fields) {
    return "Simulate: the disk simulation could not solve its equations at the precision of a number, its "
           "rates and lengths lying too many decades apart; check " +
           fields + ".";
}

// A count for a message: whole up to 10^15, beyond as 2e+300.
std::string whole(double n) {
    return n < 1e15 ? std::to_string(static_cast<long long>(std::round(n))) : formatBrief(n);
}

// A program whose time steps on the run's grid would take more work than a disk run may: what to
// change, by technique, and the fields that size the grid.
std::string diskWorkRefusal(const RunParameters& s, const PotentialProgram& program, double steps, const Layout& g,
                            const std::string& gridFields) {
    const double points = (static_cast<double>(g.inner) + g.outer) * (g.axial + 1.0);
    const std::string work = "the disk simulation would take about " + whole(steps) +
                             " time steps on its grid of " + whole(points) + " points" +
                             (g.coupled ? " for each of " + std::to_string(g.species) + " species" : "") +
                             ", more work than a disk run may take; ";
    const std::string grid = ", or check " + gridFields + ", which size the grid.";
    const auto knots = static_cast<double>(program.time.size());
    if (s.methodCode == kMethodCA) {
        const double samples = knots - static_cast<double>(s.stepPotentials.size());
        if (s.sampleTime > 0.0)
            return "t sample (s): sampled every " + formatBrief(s.sampleTime) + " s the steps give " +
                   whole(samples) + " samples, and " + work + "take a longer t sample (s) or leave it empty" +
                   grid;
        return "Steps: their " + whole(samples) + " samples, and " + work + "take fewer steps" + grid;
    }
    if (s.methodCode == kMethodSWV)
        return "E step (V): the staircase has " + whole(knots / 4.0) + " levels, and " + work +
               "take a larger E step (V)" + grid;
    if (!s.vertices.empty())
        return "Vertices (V): the scan has " + whole(knots) + " points, and " + work +
               "take a larger E step (V) or v (V/s), fewer cycles or fewer vertices" + grid;
    return "E step (V) and v (V/s): the sweep has " + whole(knots) + " points, and " + work +
           "take a larger E step (V) or v (V/s)" + grid;
}

std::string diskTimeStepRefusal() {
    return "E step (V): one potential step moves the electrode by so many RT/nF that the disk simulation would "
           "need more than " +
           std::to_string(kMaxImplicitTimeSteps) + " time steps; take a smaller E step.";
}

}  // namespace

std::string diskEngineRefusal(const RunParameters& params, const PotentialProgram& program) {
    if (const std::string refusal = diskAreaRefusal(params.electrodeArea); !refusal.empty()) return refusal;
    if (params.mechanismIndex < 1 || params.mechanismIndex > 12)
        return "Mechanism: the disk electrode runs the twelve built-in mechanisms and written ones; choose one "
               "of them.";
    const DiskGridShape shape = diskGridShape(params, program);
    if (shape.stepsPerPoint <= 0)
        return diskTimeStepRefusal();
    // The fields that size the grid: the disk, the species' diffusion, the time step and the
    // reaction layers of the homogeneous steps.
    const Scheme& scheme = kSchemes[static_cast<std::size_t>(params.mechanismIndex)];
    const char* const names[] = {"A", "B", "C", "D"};
    std::string species;
    for (int k = 0; k < scheme.species; ++k)
        species += std::string(k == 0 ? "" : k + 1 == scheme.species ? " and " : ", ") + names[k];
    std::string reactions;
    for (int r = 1; r <= scheme.reactions; ++r) reactions += ", kf of homogeneous reaction " + std::to_string(r);
    if (shape.radialCells <= 0 || shape.axialPoints <= 0 || !(shape.megabytes <= kMaxDiskMegabytes))
        return "Area (cm \xC2\xB2), D (cm \xC2\xB2/s) of species " + species + reactions +
               ", E step (V) and v (V/s): the disk's grid, from cells a share of \xE2\x88\x9A(D \xC2\xB7 time "
               "step) or of the reaction layer wide at its edge out to the diffusion layer of the whole run, "
               "would need more than " +
               std::to_string(static_cast<int>(kMaxDiskMegabytes)) +
               " MB; take a larger E step or v, a shorter run, or a disk of another size.";
    if (!(shape.work <= kMaxDiskWork))
        return diskWorkRefusal(params, program, shape.timeSteps, layout(params, program, {}),
                               "Area (cm \xC2\xB2)" + reactions + " and D (cm \xC2\xB2/s) of species " + species);
    return {};
}

std::string diskFailureRefusal(const RunParameters& params, const std::vector<double>& currents) {
    if (allNumbers(currents)) return {};
    const Scheme& scheme = kSchemes[static_cast<std::size_t>(std::clamp<int>(params.mechanismIndex, 1, 12))];
    const char* const names[] = {"A", "B", "C", "D"};
    std::string fields;
    bool dimer = false;
    for (int r = 1; r <= scheme.reactions; ++r) {
        fields += "kf of homogeneous reaction " + std::to_string(r) + ", Keq of homogeneous reaction " +
                  std::to_string(r) + ", ";
        dimer = dimer || scheme.reaction[static_cast<std::size_t>(r - 1)].dimer;
    }
    for (int j = 1; j <= scheme.transfers; ++j) fields += "ks (cm/s) of reaction " + std::to_string(j) + ", ";
    if (dimer) fields += "C (M) of species A, ";  // a dimerisation's rate
    std::vector<std::string> species(names, names + scheme.species);
    return diskFailure(fields + "D (cm \xC2\xB2/s) of species " + listed(species) +
                       " and Area (cm \xC2\xB2)");
}

std::string diskSchemeFailureRefusal(const ReactionScheme& scheme, const std::vector<double>& currents) {
    if (allNumbers(currents)) return {};
    std::vector<std::string> fields;
    for (std::size_t k = 0; k < scheme.steps.size(); ++k) {
        const SchemeStep& step = scheme.steps[k];
        const std::string n = std::to_string(k + 1);
        if (step.kind == StepKind::ElectronTransfer) {
            fields.push_back("ks." + n);
            continue;
        }
        fields.push_back("kf." + n);
        if (step.reversible) fields.push_back((step.byK ? "K." : "kb.") + n);
    }
    for (const SchemeSpecies& x : scheme.species) fields.push_back("D." + x.name);
    fields.push_back("Area (cm \xC2\xB2)");
    return diskFailure(listed(fields));
}

std::vector<double> simulateSchemeDisk(const RunParameters& params, const ReactionScheme& scheme,
                                       const PotentialProgram& program, const ImplicitAccuracy& accuracy) {
    std::vector<double> currents;
    if (program.potential.empty() || scheme.species.empty()) return currents;
    const Layout g = layout(params, program, accuracy, &scheme);
    if (g.inner <= 0 || g.outer <= 0 || g.stepsPerPoint <= 0) return currents;
    DiskSolver solver(params, g, &scheme);
    solver.simulate(program, currents);
    return currents;
}

std::string diskSchemeRefusal(const RunParameters& params, const ReactionScheme& scheme,
                              const PotentialProgram& program) {
    if (const std::string refusal = diskAreaRefusal(params.electrodeArea); !refusal.empty()) return refusal;
    const Layout g = layout(params, program, {}, &scheme);
    if (g.stepsPerPoint <= 0)
        return diskTimeStepRefusal();
    if (g.inner <= 0 || g.outer <= 0 || !(megabytesOf(g) <= kMaxDiskMegabytes))
        return "Area (cm \xC2\xB2), E step (V), v (V/s) and the D, kf and kb of the written mechanism: the "
               "disk's grid, from cells a share of \xE2\x88\x9A(D \xC2\xB7 time step) or of the reaction layer "
               "wide at its edge out to the diffusion layer of the whole run, would need more than " +
               std::to_string(static_cast<int>(kMaxDiskMegabytes)) +
               " MB; take a larger E step or v, a shorter run, or a disk of another size.";
    if (const Effort effort = effortOf(g, program); !(workOf(g, effort, false) <= kMaxDiskWork))
        return diskWorkRefusal(params, program, effort.steps, g,
                               "Area (cm \xC2\xB2) and the D, kf and kb of the written mechanism");
    return {};
}

std::vector<double> simulateProgramDisk(const RunParameters& params, const PotentialProgram& program,
                                        const ImplicitAccuracy& accuracy) {
    std::vector<double> currents;
    if (program.potential.empty()) return currents;
    const Layout g = layout(params, program, accuracy);
    if (g.inner <= 0 || g.outer <= 0 || g.stepsPerPoint <= 0) return currents;
    DiskSolver solver(params, g);
    solver.simulate(program, currents);
    return currents;
}

}  // namespace ondrel
