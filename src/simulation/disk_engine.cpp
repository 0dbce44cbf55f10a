// The disk engine: finite volumes on an (r, z) grid that expands from the disk's edge, BDF2 in time
// (started by backward Euler), each species' sparse system factorised once per step length, and the
// electrode kinetics solved on the disk's surface through the capacitance matrix of that factor.
#include "simulation/disk_engine.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ondrel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The time steps follow those of the one-dimensional implicit engine: a few per potential step
// where one step moves the electrode by much of RT/nF, fine backward-Euler steps at the start, and
// after a potential step a first step of about a thousandth of the run's, growing and staying below
// a share of the time since the jump. Each length of step costs a factorisation here, so the
// lengths after a jump are taken from the rungs τ·2^−k, each held for many steps.
constexpr double kPhasePerStep = 0.1;
constexpr int kStartDivision = 8;
constexpr int kRestartSteps = 2;
constexpr double kJumpGrowth = 2.0;
constexpr int kJumpRungs = 11;  // 2^−11: the first step after a jump, about 5e-4 of the run's
constexpr double kJumpShare = 0.05;

// The grid: cells next to the disk's edge of this share of the run's shortest length, each cell
// this much wider than the one nearer the edge, out to kReach diffusion lengths of the run.
// Chosen so that halving the first cell and the logarithm of the growth moves no result by more
// than 0.2 %.
constexpr double kFirstBoxFraction = 0.03;
constexpr double kGrowth = 1.35;
constexpr double kReach = 8.0;

// The largest counts a grid may have along either axis, whatever the memory.
constexpr double kMaxCellsPerAxis = 5000.0;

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
};

// Cells along one axis from the disk's edge to a distance d, the first h0 wide, growing by g.
double cellsTo(double d, double h0, double g) {
    return std::ceil(std::log1p(d * (g - 1.0) / h0) / std::log(g));
}

Layout layout(const RunParameters& s, const PotentialProgram& program, const ImplicitAccuracy& accuracy) {
    Layout g;
    const double f = s.FoverRT;
    const double h = program.potentialStep;
    const double dt = program.sampleInterval;
    const double base = std::ceil(std::max(1.0, s.nElectrons[1] * f * h / kPhasePerStep));
    const double steps = std::max(1.0, std::round(base * accuracy.timeStepDivision));
    g.stepsPerPoint = steps <= kMaxImplicitTimeSteps ? static_cast<int>(steps) : 0;
    g.tau = g.stepsPerPoint > 0 ? dt / g.stepsPerPoint : 0.0;

    const double Dmin = std::min<double>(s.diffCoef[1], s.diffCoef[2]);
    const double Dmax = std::max<double>(s.diffCoef[1], s.diffCoef[2]);
    g.radius = diskRadius(s.electrodeArea);
    // The shortest length of the run: the diffusion length of one time step (of the first part of
    // one after a jump), the radius.
    double shortest = std::min(std::sqrt(Dmin * g.tau), g.radius);
    bool jumps = program.startsWithStep;
    for (std::size_t i = 1; i < program.time.size() && !jumps; ++i)
        jumps = program.time[i] == program.time[i - 1] && program.potential[i] != program.potential[i - 1];
    if (jumps) shortest = std::min(shortest, std::sqrt(Dmin * g.tau * std::pow(kJumpGrowth, -kJumpRungs)));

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

// Bytes of a run on this grid: per species the systems of three step lengths with their sparse
// factors (about 4·N·log2 N entries of 12 bytes for N unknowns on a plane grid) and their dense
// responses to the electrode (N by the disk's cells), and the concentrations.
double megabytesOf(const Layout& g) {
    const double radial = static_cast<double>(g.inner) + g.outer;
    const double N = radial * (g.axial + 1.0);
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

class DiskSolver {
public:
    DiskSolver(const RunParameters& s, const Layout& g) : layout_(g), grid_(makeGrid(g)) {
        D_[0] = s.diffCoef[1];
        D_[1] = s.diffCoef[2];
        shared_ = D_[0] == D_[1];
        bulk_[0] = 1.0;
        bulk_[1] = s.conc[2] / s.conc[1];
        total_ = bulk_[0] + bulk_[1];
        transfers_ = s.ks[1] > 0.0;
        logKs_ = transfers_ ? std::log(s.ks[1]) : 0.0;
        alpha_ = s.alpha[1];
        E0_ = s.E0[1];
        xiScale_ = s.FoverRT * (s.nElectrons[1] * (-s.scanSign));
        currentScale_ = 96.4846 * s.conc[1] * s.nElectrons[1] * 2.0 * kPi;  // F/1000·C(A)·n·2π
        const int N = grid_.unknowns();
        volume_.resize(N);
        for (int j = 0; j <= grid_.Z; ++j)
            for (int i = 0; i < grid_.R; ++i)
                volume_(j * grid_.R + i) =
                    grid_.ring[static_cast<std::size_t>(i)] * grid_.height[static_cast<std::size_t>(j)];
        for (int k = 0; k < 2; ++k) {
            laplacian_[k] = k == 1 && shared_ ? laplacian_[0] : laplacian(grid_, D_[k]);
            for (auto* v : {&old_[k], &now_[k], &next_[k], &rhs_[k]}) v->resize(N);
        }
        const int E = grid_.disk;
        flux_.resize(E);
        area_.resize(E);
        for (int i = 0; i < E; ++i) area_(i) = grid_.ring[static_cast<std::size_t>(i)];
    }

    void simulate(const PotentialProgram& program, std::vector<double>& currents) {
        for (int k = 0; k < 2; ++k) {
            now_[k].setConstant(bulk_[k]);
            old_[k].setConstant(bulk_[k]);
        }
        const std::vector<double>& X = program.potential;
        const std::vector<double>& t = program.time;
        const std::size_t knots = X.size();
        currents.assign(knots, 0.0);
        if (knots == 0) return;
        const double tau0 = layout_.tau;
        // The first knot: one step at its potential from the uniform solution, whose result gives
        // only that knot's current.
        currents[0] = step(X[0], timing(tau0, 0.0));
        int taken = 0;
        bool jumped = program.startsWithStep;
        bool transient = false;
        double sinceJump = 0.0;
        double lastStep = 0.0;
        double spacing = tau0;
        for (std::size_t p = 0; p + 1 < knots; ++p) {
            const double from = X[p];
            const double to = X[p + 1];
            const double duration = t[p + 1] - t[p];
            if (!(duration > 0.0)) {
                currents[p + 1] = currents[p];
                if (to != from) jumped = true;
                continue;
            }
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
                while (elapsed < duration) {
                    const double remaining = duration - elapsed;
                    double length = tau0 * std::pow(kJumpGrowth, -kJumpRungs);
                    if (lastStep > 0.0) {
                        // The longest rung within the limits, never shorter than the last step.
                        const double most = std::min(tau0, std::max(lastStep, kJumpShare * sinceJump));
                        const int rung =
                            std::clamp(static_cast<int>(
                                           std::floor(std::log(tau0 / most) / std::log(kJumpGrowth) + 1e-9)),
                                       0, kJumpRungs);
                        length = std::max(lastStep, tau0 * std::pow(kJumpGrowth, -rung));
                    }
                    if (length >= remaining || remaining - length < 0.3 * length) length = remaining;
                    const Timing timed = timing(length, lastStep == 0.0 ? 0.0 : length / lastStep);
                    elapsed = length == remaining ? duration : elapsed + length;
                    sinceJump += length;
                    current = step(from + (to - from) * (elapsed / duration), timed);
                    advanceLevels();
                    lastStep = length;
                }
                spacing = lastStep;
                taken = kRestartSteps;
                if (kJumpShare * sinceJump >= tau0) transient = false;
                currents[p + 1] = current;
                continue;
            }
            for (int m = 1; m <= M; ++m) {
                if (taken < kRestartSteps) {
                    // Fine backward-Euler steps; old keeps the start of the step for BDF2.
                    for (int k = 0; k < 2; ++k) old_[k] = now_[k];
                    const Timing fine = timing(tau / kStartDivision, 0.0);
                    for (int q = 1; q <= kStartDivision; ++q) {
                        current = step(potential(m, static_cast<double>(q) / kStartDivision), fine);
                        for (int k = 0; k < 2; ++k) std::swap(now_[k], next_[k]);
                    }
                } else {
                    const double omega = tau / spacing;
                    current = step(m == M ? to : potential(m, 1.0), timing(tau, omega <= 2.0 ? omega : 0.0));
                    advanceLevels();
                }
                spacing = tau;
                ++taken;
            }
            currents[p + 1] = current;
        }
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

    void advanceLevels() {
        for (int k = 0; k < 2; ++k) {
            std::swap(old_[k], now_[k]);
            std::swap(now_[k], next_[k]);
        }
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
        f.rate = rate;
        const int E = grid_.disk;
        Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(grid_.unknowns(), E);
        for (int i = 0; i < E; ++i) unit(i, i) = area_(i);
        f.response = f.lu.solve(unit);
        f.surface = f.response.topRows(E);
        return f;
    }

    // One time step to the potential E into next_; returns the current. Without the electrode the
    // step is linear: u = M⁻¹·history. The flux J(i) out of each surface cell of the disk lowers A
    // and raises B there by H·J, and obeys Butler–Volmer with the surface values:
    // J = kf·(uA − HA·J) − kb·(uB + HB·J), scaled by the larger rate so that very fast kinetics
    // become the Nernst equation instead of overflowing.
    double step(double E, const Timing& t) {
        const double rate = t.a0 * t.invTau;
        Factor* f[2] = {&factor(0, rate), nullptr};
        f[1] = shared_ ? f[0] : &factor(1, rate);
        // With equal diffusion coefficients A + B stays at its uniform bulk: B needs no solve.
        for (int k = 0; k < (shared_ ? 1 : 2); ++k) {
            if (t.a2 != 0.0)
                rhs_[k] = volume_.cwiseProduct(t.invTau * (t.a1 * now_[k] - t.a2 * old_[k]));
            else
                rhs_[k] = volume_.cwiseProduct(t.invTau * now_[k]);
            next_[k] = f[k]->lu.solve(rhs_[k]);
        }
        if (shared_) next_[1] = Vector::Constant(next_[0].size(), total_) - next_[0];
        const int cells = grid_.disk;
        if (!transfers_) return 0.0;
        const double xi = (E - E0_) * xiScale_;
        const double lf = logKs_ - alpha_ * xi;
        const double lb = logKs_ + (1.0 - alpha_) * xi;
        const double top = std::max({lf, lb, 0.0});
        const double kf = std::exp(lf - top);
        const double kb = std::exp(lb - top);
        Eigen::MatrixXd K = kf * f[0]->surface + kb * f[1]->surface;
        K.diagonal().array() += std::exp(-top);
        const Vector b = kf * next_[0].head(cells) - kb * next_[1].head(cells);
        flux_ = K.partialPivLu().solve(b);
        // The concentrations with the electrode's fluxes: A loses and B gains G·J.
        next_[0].noalias() -= f[0]->response * flux_;
        if (shared_)
            next_[1] = Vector::Constant(next_[0].size(), total_) - next_[0];
        else
            next_[1].noalias() += f[1]->response * flux_;
        return currentScale_ * area_.dot(flux_);
    }

    Layout layout_;
    Grid grid_;
    double D_[2] = {0.0, 0.0};
    bool shared_ = false;  // both species diffuse alike: one factor serves both
    double bulk_[2] = {1.0, 0.0};
    double total_ = 1.0;
    bool transfers_ = true;
    double logKs_ = 0.0, alpha_ = 0.5, E0_ = 0.0, xiScale_ = 0.0;
    double currentScale_ = 0.0;
    Vector volume_;
    Sparse laplacian_[2];
    Vector old_[2], now_[2], next_[2], rhs_[2];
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
    return shape;
}

std::string diskEngineRefusal(const RunParameters& params, const PotentialProgram& program) {
    if (!(params.electrodeArea > 0.0) || !std::isfinite(params.electrodeArea))
        return "Area (cm \xC2\xB2): must be a number greater than 0 for a disk electrode; the disk's radius "
               "is "
               "\xE2\x88\x9A(Area/\xCF\x80).";
    if (params.mechanismIndex != 1)
        return "Mechanism: the disk electrode runs the single electron transfer A + ne = B so far; choose "
               "it, "
               "or a planar, spherical or cylindrical electrode.";
    if (params.resistance > 0.0)
        return "Ru (\xCE\xA9): the disk electrode runs without an uncompensated resistance so far; set Ru "
               "(\xCE\xA9) "
               "to 0, or choose a planar, spherical or cylindrical electrode.";
    const DiskGridShape shape = diskGridShape(params, program);
    if (shape.stepsPerPoint <= 0)
        return "E step (V): one potential step moves the electrode by so many RT/nF that the disk simulation "
               "would need more than " +
               std::to_string(kMaxImplicitTimeSteps) + " time steps; take a smaller E step.";
    if (shape.radialCells <= 0 || shape.axialPoints <= 0 || !(shape.megabytes <= kMaxDiskMegabytes))
        return "Area (cm \xC2\xB2), D (cm \xC2\xB2/s) of species A and B, E step (V) and v (V/s): the disk's "
               "grid, "
               "from cells a share of \xE2\x88\x9A(D \xC2\xB7 time step) wide at its edge out to the "
               "diffusion "
               "layer of the whole run, would need more than " +
               std::to_string(static_cast<int>(kMaxDiskMegabytes)) +
               " MB; take a larger E step or v, a shorter run, or a disk of another size.";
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
