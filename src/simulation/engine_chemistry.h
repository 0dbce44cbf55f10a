// The chemistry the implicit engines share: the twelve built-in mechanisms as species, electron
// transfers and homogeneous reactions, a written mechanism's chemical steps by mass action, the net
// rates of the homogeneous reactions at one point with their derivatives, and what a run's grid and
// time steps must resolve.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "state/app_state.h"
#include "state/reaction_scheme.h"

namespace ondrel {

struct Couple {  // electron transfer turning species a into b (species counted from 0)
    int a = 0;
    int b = 0;
};

struct Reaction {  // from → to, or 2 from → to for a dimerisation
    int from = 0;
    int to = 0;
    bool dimer = false;
};

// A chemical step of a written mechanism: rate kf·Π c^count (left) − kb·Π c^count (right).
struct MassAction {
    std::array<SchemeTerm, 2> left{};
    std::array<SchemeTerm, 2> right{};
    int leftTerms = 0;
    int rightTerms = 0;
    double kf = 0.0;
    double kb = 0.0;
    bool secondOrder = false;  // a side of two molecules with a rate constant above 0
};

struct Scheme {
    int species = 0;
    int transfers = 0;
    int reactions = 0;
    std::array<Couple, 3> couple{};
    std::array<Reaction, 2> reaction{};
};

// The twelve mechanisms. Homogeneous reaction r runs forward with kf(r) and back with kb(r); a
// dimerisation 2X = Y forms Y at kf·[X]² and splits it at kb·[Y]/2, so that X changes by
// kb·[Y] − 2·kf·[X]².
inline constexpr std::array<Scheme, 13> kSchemes = [] {
    std::array<Scheme, 13> t{};
    t[1] = {2, 1, 0, {{{0, 1}}}, {}};                                         // A + ne = B
    t[2] = {3, 2, 0, {{{0, 1}, {1, 2}}}, {}};                                 // A + ne = B, B + ne = C
    t[3] = {4, 3, 0, {{{0, 1}, {1, 2}, {2, 3}}}, {}};                         // ..., C + ne = D
    t[4] = {3, 1, 1, {{{1, 2}}}, {{{0, 1, false}}}};                          // A = B, B + ne = C
    t[5] = {3, 1, 1, {{{1, 2}}}, {{{0, 1, true}}}};                           // 2A = B, B + ne = C
    t[6] = {3, 1, 1, {{{0, 1}}}, {{{1, 2, false}}}};                          // A + ne = B, B = C
    t[7] = {3, 1, 1, {{{0, 1}}}, {{{1, 2, true}}}};                           // A + ne = B, 2B = C
    t[8] = {2, 1, 1, {{{0, 1}}}, {{{1, 0, false}}}};                          // A + ne = B, B = A
    t[9] = {2, 1, 1, {{{0, 1}}}, {{{1, 0, true}}}};                           // A + ne = B, 2B = A
    t[10] = {4, 2, 1, {{{0, 1}, {2, 3}}}, {{{1, 2, false}}}};                 // A + ne = B, B = C, C + ne = D
    t[11] = {4, 2, 1, {{{0, 1}, {2, 3}}}, {{{1, 3, false}}}};                 // A + ne = B, B = D, C + ne = D
    t[12] = {4, 2, 2, {{{0, 1}, {2, 3}}}, {{{1, 3, false}, {3, 0, false}}}};  // ..., D = A
    return t;
}();

// What the grid and the time steps of a run must resolve: the most electrons of a transfer, the
// range of the diffusion coefficients, the pseudo-first-order rate of each chemical step.
struct Demands {
    int nMax = 1;
    double Dmin = 0.0;
    double Dmax = 0.0;
    std::vector<double> rates;
};

inline Demands builtinDemands(const RunParameters& s, const Scheme& scheme) {
    Demands d;
    for (int j = 1; j <= scheme.transfers; ++j)
        d.nMax = std::max<int>(d.nMax, s.nElectrons[static_cast<std::size_t>(j)]);
    d.Dmin = s.diffCoef[1];
    d.Dmax = s.diffCoef[1];
    for (int k = 2; k <= scheme.species; ++k) {
        const double D = s.diffCoef[static_cast<std::size_t>(k)];
        d.Dmin = std::min(d.Dmin, D);
        d.Dmax = std::max(d.Dmax, D);
    }
    for (int r = 0; r < scheme.reactions; ++r) {
        const auto i = static_cast<std::size_t>(r + 1);
        const double kf = s.kf[i];
        const double forward = scheme.reaction[static_cast<std::size_t>(r)].dimer ? 2.0 * kf * s.conc[1] : kf;
        d.rates.push_back(std::max(forward, static_cast<double>(s.kb[i])));
    }
    return d;
}

inline int molecules(const std::vector<SchemeTerm>& side) {
    int n = 0;
    for (const SchemeTerm& t : side) n += t.count;
    return n;
}

inline Demands writtenDemands(const ReactionScheme& scheme) {
    double total = 0.0;
    for (const SchemeSpecies& x : scheme.species) total += x.bulk;
    Demands demands;
    demands.Dmin = demands.Dmax = scheme.species[0].D;
    for (const SchemeSpecies& x : scheme.species) {
        demands.Dmin = std::min(demands.Dmin, x.D);
        demands.Dmax = std::max(demands.Dmax, x.D);
    }
    for (const SchemeStep& step : scheme.steps) {
        if (step.kind == StepKind::ElectronTransfer) {
            demands.nMax = std::max(demands.nMax, step.electrons);
            continue;
        }
        // A side of two molecules reacts at k·c², pseudo-first-order at most 2·k·(all the bulk).
        const int ml = molecules(step.left);
        const int mr = molecules(step.right);
        demands.rates.push_back(
            std::max(step.kf * (ml >= 2 ? 2.0 * total : 1.0), step.kb * (mr >= 2 ? 2.0 * total : 1.0)));
    }
    return demands;
}

// A written chemical step for concentrations relative to `reference` (mol/L): a side of two
// molecules takes the reference into its rate constant.
inline MassAction massActionOf(const SchemeStep& step, double reference) {
    const int ml = molecules(step.left);
    const int mr = molecules(step.right);
    MassAction m;
    for (const SchemeTerm& t : step.left) m.left[static_cast<std::size_t>(m.leftTerms++)] = t;
    for (const SchemeTerm& t : step.right) m.right[static_cast<std::size_t>(m.rightTerms++)] = t;
    m.kf = step.kf * (ml >= 2 ? reference : 1.0);
    m.kb = step.kb * (mr >= 2 ? reference : 1.0);
    m.secondOrder = (ml >= 2 && m.kf != 0.0) || (mr >= 2 && m.kb != 0.0);
    return m;
}

// Net rates R of the homogeneous reactions of a built-in mechanism at one point, concentrations c
// (relative to the bulk of A), and their derivatives K = ∂R/∂c.
template <typename Species, typename Full>
void homogeneousRates(const Scheme& scheme, const std::array<double, 2>& forward,
                      const std::array<double, 2>& backward, const Species& c, Species& R, Full& K) {
    R.setZero();
    K.setZero();
    for (int r = 0; r < scheme.reactions; ++r) {
        const Reaction& re = scheme.reaction[static_cast<std::size_t>(r)];
        const double kf = forward[static_cast<std::size_t>(r)];
        const double kb = backward[static_cast<std::size_t>(r)];
        const double x = c(re.from);
        const double y = c(re.to);
        double rate, byFrom, byTo, nuFrom;
        if (re.dimer) {
            rate = kf * x * x - 0.5 * kb * y;
            byFrom = 2.0 * kf * x;
            byTo = -0.5 * kb;
            nuFrom = -2.0;
        } else {
            rate = kf * x - kb * y;
            byFrom = kf;
            byTo = -kb;
            nuFrom = -1.0;
        }
        R(re.from) += nuFrom * rate;
        R(re.to) += rate;
        K(re.from, re.from) += nuFrom * byFrom;
        K(re.from, re.to) += nuFrom * byTo;
        K(re.to, re.from) += byFrom;
        K(re.to, re.to) += byTo;
    }
}

// The same for a written mechanism's chemical steps.
template <typename Species, typename Full>
void massActionRates(const std::vector<MassAction>& chemical, const Species& c, Species& R, Full& K) {
    R.setZero();
    K.setZero();
    // Mass action: rate kf·Π c^count − kb·Π c^count, each species changed by its count
    // times the rate.
    for (const MassAction& m : chemical) {
        std::array<double, 4> by{};  // ∂rate/∂c of the terms: left then right
        const auto side = [&](const std::array<SchemeTerm, 2>& terms, int count, double k, int offset,
                              double sign) {
            double product = k;
            for (int t = 0; t < count; ++t) {
                const SchemeTerm& u = terms[static_cast<std::size_t>(t)];
                product *= u.count == 2 ? c(u.species) * c(u.species) : c(u.species);
            }
            for (int t = 0; t < count; ++t) {
                const SchemeTerm& u = terms[static_cast<std::size_t>(t)];
                double d = k * (u.count == 2 ? 2.0 * c(u.species) : 1.0);
                for (int o = 0; o < count; ++o) {
                    if (o == t) continue;
                    const SchemeTerm& v = terms[static_cast<std::size_t>(o)];
                    d *= v.count == 2 ? c(v.species) * c(v.species) : c(v.species);
                }
                by[static_cast<std::size_t>(offset + t)] = sign * d;
            }
            return product;
        };
        const double rate = side(m.left, m.leftTerms, m.kf, 0, 1.0) - side(m.right, m.rightTerms, m.kb, 2, -1.0);
        const auto change = [&](const SchemeTerm& u, double nu) {
            R(u.species) += nu * rate;
            for (int t = 0; t < m.leftTerms; ++t)
                K(u.species, m.left[static_cast<std::size_t>(t)].species) += nu * by[static_cast<std::size_t>(t)];
            for (int t = 0; t < m.rightTerms; ++t)
                K(u.species, m.right[static_cast<std::size_t>(t)].species) +=
                    nu * by[static_cast<std::size_t>(2 + t)];
        };
        for (int t = 0; t < m.leftTerms; ++t) change(m.left[static_cast<std::size_t>(t)], -m.left[static_cast<std::size_t>(t)].count);
        for (int t = 0; t < m.rightTerms; ++t) change(m.right[static_cast<std::size_t>(t)], m.right[static_cast<std::size_t>(t)].count);
    }
}

}  // namespace ondrel
