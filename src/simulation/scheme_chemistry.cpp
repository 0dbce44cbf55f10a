// Cycles, bulk equilibrium and conserved amounts of a written mechanism.
#include "simulation/scheme_chemistry.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace ondrel {

namespace {

// Net change of each species by each of the chosen steps: product counts minus reactant counts.
Eigen::MatrixXd stoichiometry(const ReactionScheme& scheme, const std::vector<int>& steps) {
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(scheme.species.size()),
                                              static_cast<Eigen::Index>(steps.size()));
    for (std::size_t j = 0; j < steps.size(); ++j) {
        const SchemeStep& s = scheme.steps[static_cast<std::size_t>(steps[j])];
        const auto col = static_cast<Eigen::Index>(j);
        for (const SchemeTerm& t : s.left) N(t.species, col) -= t.count;
        for (const SchemeTerm& t : s.right) N(t.species, col) += t.count;
    }
    return N;
}

// An electron transfer's sign: +1 for a reduction as written, −1 for an oxidation.
double reductionSign(const SchemeStep& s) { return s.oxidation ? -1.0 : 1.0; }

// ln K of a step as written, K = Π[products]/Π[reactants] at equilibrium; for an electron
// transfer at the potential 0 V, where a reduction `a + n e = b` has [b]/[a] = exp(n·F/RT·E0).
double logK(const SchemeStep& s, double FoverRT) {
    if (s.kind == StepKind::ElectronTransfer) return reductionSign(s) * s.electrons * FoverRT * s.E0;
    return s.byK ? std::log(s.K) : std::log(s.kf / s.kb);
}

std::string format(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    return buffer;
}

std::string stepList(const std::vector<int>& steps) {
    std::string out;
    for (int k : steps) out += (out.empty() ? "" : ", ") + std::to_string(k + 1);
    return out;
}

std::string constantName(const SchemeStep& s, int k) {
    return (s.kind == StepKind::ElectronTransfer ? "E0." : s.byK ? "K." : "kb.") + std::to_string(k + 1);
}

// Net rate of each chemical step and its derivatives by the concentrations.
void rates(const ReactionScheme& scheme, const Eigen::VectorXd& c, Eigen::VectorXd& R, Eigen::MatrixXd& J) {
    R.setZero();
    J.setZero();
    for (const SchemeStep& s : scheme.steps) {
        if (s.kind != StepKind::Chemical) continue;
        const auto side = [&](const std::vector<SchemeTerm>& terms, double k, Eigen::VectorXd& d) {
            double r = k;
            for (const SchemeTerm& t : terms) r *= std::pow(c(t.species), t.count);
            d.setZero();
            for (const SchemeTerm& t : terms) {
                double x = k * t.count * std::pow(c(t.species), t.count - 1);
                for (const SchemeTerm& u : terms)
                    if (u.species != t.species) x *= std::pow(c(u.species), u.count);
                d(t.species) += x;
            }
            return r;
        };
        Eigen::VectorXd df(c.size()), db(c.size());
        const double rate = side(s.left, s.kf, df) - side(s.right, s.kb, db);
        const Eigen::VectorXd dr = df - db;
        for (const SchemeTerm& t : s.left) {
            R(t.species) -= t.count * rate;
            J.row(t.species) -= t.count * dr.transpose();
        }
        for (const SchemeTerm& t : s.right) {
            R(t.species) += t.count * rate;
            J.row(t.species) += t.count * dr.transpose();
        }
    }
}

}  // namespace

Verdict closeCycles(ReactionScheme& scheme, double FoverRT, std::vector<DerivedConstant>& derived) {
    derived.clear();
    std::vector<int> reversible;
    for (std::size_t k = 0; k < scheme.steps.size(); ++k)
        if (scheme.steps[k].reversible) reversible.push_back(static_cast<int>(k));
    if (reversible.empty()) return std::nullopt;
    // The electrons count as a species: steps that return to where they began but take electrons
    // from the electrode on the way (or give them) are no equilibrium, their chemical steps
    // standing for reactions with what the text leaves out, such as a catalyst's substrate.
    Eigen::MatrixXd N = stoichiometry(scheme, reversible);
    N.conservativeResize(N.rows() + 1, Eigen::NoChange);
    for (std::size_t j = 0; j < reversible.size(); ++j) {
        const SchemeStep& s = scheme.steps[static_cast<std::size_t>(reversible[j])];
        N(N.rows() - 1, static_cast<Eigen::Index>(j)) =
            s.kind == StepKind::ElectronTransfer ? -reductionSign(s) * s.electrons : 0.0;
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(N);
    if (lu.rank() == N.cols()) return std::nullopt;
    Eigen::MatrixXd cycles = lu.kernel();  // one column per independent cycle, one row per step

    // Pivot rows: steps left at their defaults first, the latest first; then the typed ones.
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int j = static_cast<int>(reversible.size()) - 1; j >= 0; --j)
            if (scheme.steps[static_cast<std::size_t>(reversible[static_cast<std::size_t>(j)])].constantTyped == (pass == 1))
                order.push_back(j);
    std::vector<int> pivotOf(static_cast<std::size_t>(cycles.cols()), -1);
    std::vector<bool> used(static_cast<std::size_t>(cycles.cols()), false);
    for (int row : order) {
        int best = -1;
        for (Eigen::Index c = 0; c < cycles.cols(); ++c)
            if (!used[static_cast<std::size_t>(c)] && std::fabs(cycles(row, c)) > 1e-9 &&
                (best < 0 || std::fabs(cycles(row, c)) > std::fabs(cycles(row, best))))
                best = static_cast<int>(c);
        if (best < 0) continue;
        used[static_cast<std::size_t>(best)] = true;
        pivotOf[static_cast<std::size_t>(best)] = row;
        cycles.col(best) /= cycles(row, best);
        for (Eigen::Index c = 0; c < cycles.cols(); ++c)
            if (c != best) cycles.col(c) -= cycles(row, c) * cycles.col(best);
    }

    ReactionScheme next = scheme;
    std::vector<DerivedConstant> found;
    for (Eigen::Index c = 0; c < cycles.cols(); ++c) {
        const int pivotRow = pivotOf[static_cast<std::size_t>(c)];
        if (pivotRow < 0) continue;
        const int pivot = reversible[static_cast<std::size_t>(pivotRow)];
        DerivedConstant d;
        d.step = pivot;
        double sum = 0.0;
        for (std::size_t j = 0; j < reversible.size(); ++j) {
            const double w = cycles(static_cast<Eigen::Index>(j), c);
            if (std::fabs(w) < 1e-9) continue;
            d.cycle.push_back(reversible[j]);
            if (static_cast<int>(j) == pivotRow) continue;
            const SchemeStep& s = scheme.steps[static_cast<std::size_t>(reversible[j])];
            const double l = logK(s, FoverRT);
            if (!std::isfinite(l))
                return refuse("Step " + std::to_string(reversible[j] + 1) + " (" + s.text +
                              "): its equilibrium constant is 0 or infinite, and it closes the cycle of steps " +
                              stepList(d.cycle) + "; give it kf and kb above 0, or write it with '->'.");
            sum += w * l;
        }
        std::sort(d.cycle.begin(), d.cycle.end());
        SchemeStep& p = next.steps[static_cast<std::size_t>(pivot)];
        const double lnK = -sum;
        const std::string name = constantName(p, pivot);
        if (p.kind == StepKind::ElectronTransfer) {
            d.value = lnK / (reductionSign(p) * p.electrons * FoverRT);
            if (p.constantTyped && std::fabs(d.value - p.E0) > 1e-6)
                return refuse(name + ": " + format(p.E0) + " V contradicts the cycle of steps " + stepList(d.cycle) +
                              ", whose other constants fix it at " + format(d.value) +
                              " V; leave it out to have it derived, or change the others.");
            p.E0 = d.value;
        } else {
            d.value = std::exp(lnK);
            const double typed = p.byK ? p.K : p.kf / p.kb;
            if (p.constantTyped && !(std::fabs(std::log(typed) - lnK) <= 1e-6))
                return refuse(name + ": " + format(p.byK ? p.K : p.kb) + " contradicts the cycle of steps " +
                              stepList(d.cycle) + ", whose other constants fix K." + std::to_string(pivot + 1) +
                              " at " + format(d.value) + "; leave it out to have it derived, or change the others.");
            if (!(d.value > 0.0 && std::isfinite(d.value)))
                return refuse("K." + std::to_string(pivot + 1) + ": the cycle of steps " + stepList(d.cycle) +
                              " fixes it at " + format(d.value) + ", beyond the range of a number.");
            p.K = d.value;
            p.byK = true;
            p.kb = p.kf / p.K;
        }
        found.push_back(d);
    }
    scheme = std::move(next);
    derived = std::move(found);
    return std::nullopt;
}

std::vector<double> equilibratedBulk(const ReactionScheme& scheme) {
    const auto S = static_cast<Eigen::Index>(scheme.species.size());
    Eigen::VectorXd c(S);
    for (Eigen::Index i = 0; i < S; ++i) c(i) = scheme.species[static_cast<std::size_t>(i)].bulk;
    double total = c.sum();
    // The fastest pseudo-first-order rate sets the first step of the march to equilibrium.
    double fastest = 0.0;
    for (const SchemeStep& s : scheme.steps) {
        if (s.kind != StepKind::Chemical) continue;
        const auto scale = [&](const std::vector<SchemeTerm>& side) {
            int n = 0;
            for (const SchemeTerm& t : side) n += t.count;
            return n >= 2 ? 2.0 * total : 1.0;
        };
        fastest = std::max({fastest, s.kf * scale(s.left), s.kb * scale(s.right)});
    }
    std::vector<double> out(c.data(), c.data() + S);
    if (!(fastest > 0.0) || !(total > 0.0)) return out;

    // Backward Euler with growing steps: each keeps the conserved totals exactly, and a step
    // far longer than every time constant lands on the equilibrium.
    Eigen::VectorXd R(S);
    Eigen::MatrixXd J(S, S);
    double dt = 1e-3 / fastest;
    for (int step = 0; step < 200 && dt < 1e30; ++step, dt *= 3.0) {
        const Eigen::VectorXd start = c;
        Eigen::VectorXd x = c;
        for (int iteration = 0; iteration < 60; ++iteration) {
            rates(scheme, x, R, J);
            const Eigen::VectorXd residual = x - start - dt * R;
            const Eigen::MatrixXd A = Eigen::MatrixXd::Identity(S, S) - dt * J;
            Eigen::VectorXd dx = -A.fullPivLu().solve(residual);
            // Never below zero: a step that would empty a species goes nine tenths of the way.
            double scale = 1.0;
            for (Eigen::Index i = 0; i < S; ++i)
                if (x(i) + dx(i) < 0.0) scale = std::min(scale, 0.9 * x(i) / -dx(i));
            x += scale * dx;
            if (dx.cwiseAbs().maxCoeff() * scale <= 1e-15 * total) break;
        }
        c = x;
        if ((c - start).cwiseAbs().maxCoeff() <= 1e-14 * total && dt * fastest > 1e6) break;
    }
    for (Eigen::Index i = 0; i < S; ++i) out[static_cast<std::size_t>(i)] = std::max(0.0, c(i));
    return out;
}

std::vector<std::vector<double>> conservedCombinations(const ReactionScheme& scheme) {
    std::vector<int> chemical;
    for (std::size_t k = 0; k < scheme.steps.size(); ++k)
        if (scheme.steps[k].kind == StepKind::Chemical) chemical.push_back(static_cast<int>(k));
    const auto S = static_cast<Eigen::Index>(scheme.species.size());
    Eigen::MatrixXd basis;
    if (chemical.empty()) {
        basis = Eigen::MatrixXd::Identity(S, S);
    } else {
        const Eigen::MatrixXd N = stoichiometry(scheme, chemical);
        Eigen::FullPivLU<Eigen::MatrixXd> lu(N.transpose());
        basis = lu.kernel();
        if (lu.rank() == S) basis.resize(S, 0);
    }
    std::vector<std::vector<double>> out;
    for (Eigen::Index c = 0; c < basis.cols(); ++c) out.emplace_back(basis.col(c).data(), basis.col(c).data() + S);
    return out;
}

std::string derivedConstantLine(const ReactionScheme& scheme, const DerivedConstant& d) {
    const SchemeStep& s = scheme.steps[static_cast<std::size_t>(d.step)];
    const std::string k = std::to_string(d.step + 1);
    if (s.kind == StepKind::ElectronTransfer)
        return "E0." + k + " = " + format(d.value) + " V, from the cycle of steps " + stepList(d.cycle);
    return "K." + k + " = " + format(d.value) + ", from the cycle of steps " + stepList(d.cycle);
}

Verdict checkSchemeValues(const ReactionScheme& scheme) {
    bool any = false;
    for (const SchemeSpecies& s : scheme.species) {
        if (!(s.D > 0.0)) return refuse("D." + s.name + ": must be greater than 0; every species diffuses.");
        if (s.bulk < 0.0) return refuse("C." + s.name + ": must not be negative.");
        any = any || s.bulk > 0.0;
    }
    if (!any) {
        std::string names;
        for (const SchemeSpecies& s : scheme.species) names += (names.empty() ? "C." : ", C.") + s.name;
        return refuse(names + ": no species is in the bulk; give at least one a concentration above 0.");
    }
    for (std::size_t k = 0; k < scheme.steps.size(); ++k) {
        const SchemeStep& s = scheme.steps[k];
        const std::string n = std::to_string(k + 1);
        if (s.kind == StepKind::ElectronTransfer) {
            if (s.ks < 0.0) return refuse("ks." + n + ": must not be negative.");
        } else {
            if (s.kf < 0.0) return refuse("kf." + n + ": must not be negative.");
            if (s.kb < 0.0) return refuse("kb." + n + ": must not be negative.");
        }
    }
    return std::nullopt;
}

void orientForSweep(ReactionScheme& scheme, double scanSign) {
    for (SchemeStep& s : scheme.steps) {
        if (s.kind != StepKind::ElectronTransfer || s.oxidation == (scanSign > 0.0)) continue;
        // The same couple the other way round: what reduces one way oxidises the other, and the
        // transfer coefficient of the other direction is 1 − α.
        std::swap(s.left, s.right);
        s.oxidation = !s.oxidation;
        s.alpha = 1.0 - s.alpha;
    }
}

Verdict prepareScheme(ReactionScheme& scheme, double FoverRT, double scanSign, std::vector<std::string>& notes) {
    ReactionScheme next = scheme;
    std::vector<DerivedConstant> derived;
    if (auto refusal = closeCycles(next, FoverRT, derived)) return refusal;
    std::vector<std::string> lines;
    for (const DerivedConstant& d : derived) lines.push_back("Derived: " + derivedConstantLine(next, d));
    if (next.equilibrate) {
        const std::vector<double> bulk = equilibratedBulk(next);
        std::string line;
        bool moved = false;
        for (std::size_t i = 0; i < bulk.size(); ++i) {
            const double typed = next.species[i].bulk;
            moved = moved || std::fabs(bulk[i] - typed) > 1e-9 * std::max(std::fabs(typed), 1e-12);
            line += (line.empty() ? "" : ", ") + next.species[i].name + " = " + format(bulk[i]);
            next.species[i].bulk = bulk[i];
        }
        if (moved) lines.push_back("Equilibrated bulk (M): " + line);
    }
    orientForSweep(next, scanSign);
    scheme = std::move(next);
    notes.insert(notes.end(), lines.begin(), lines.end());
    return std::nullopt;
}

}  // namespace ondrel
