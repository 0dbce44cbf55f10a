// The thermodynamics of a written mechanism: the constants that close its cycles, the bulk at
// chemical equilibrium, and the amounts its chemistry conserves.
#pragma once

#include <string>
#include <vector>

#include "state/reaction_scheme.h"
#include "state/refusal.h"

namespace ondrel {

// A constant that a cycle of reversible steps fixes from the others.
struct DerivedConstant {
    int step = 0;            // counted from 0
    double value = 0.0;      // E0 in V for an electron transfer, K for a chemical step
    std::vector<int> cycle;  // the steps of the cycle, counted from 0, the derived one among them
};

// Around every closed cycle of reversible steps (any set of steps whose net change is nothing,
// electrons included) the equilibrium constants must multiply to 1. For each independent cycle
// one step's constant is derived from the others: the latest step of the cycle whose constant
// was left at its default, else the latest step, whose typed value must then agree within 1e-6.
// Each step counts as written, whichever way the potential runs: an electron transfer with
// K = [b]/[a] at 0 V, exp(n·F/RT·E0) for the reduction `a + n e = b` and exp(−n·F/RT·E0) for the
// oxidation `a = b + n e`. Refused, `scheme` untouched, for a typed constant that contradicts its
// cycle, or a cycle through a step whose K is 0 or infinite.
Verdict closeCycles(ReactionScheme& scheme, double FoverRT, std::vector<DerivedConstant>& derived);

// The bulk (mol/L, one per species) after the chemical steps have reached equilibrium from the
// typed concentrations, the totals that the steps conserve kept; the typed bulk where no step
// moves it. Forward-only steps run until a reactant is used up.
std::vector<double> equilibratedBulk(const ReactionScheme& scheme);

// The combinations of species amounts that every chemical step keeps: rows of weights, one per
// species (e.g. [A] + [B] + 2[C] for A = B, 2B = C).
std::vector<std::vector<double>> conservedCombinations(const ReactionScheme& scheme);

// The Result line for the derived constant, e.g. "E0.4 = 0.05916 V, from the cycle of steps 1, 2, 3, 4".
std::string derivedConstantLine(const ReactionScheme& scheme, const DerivedConstant& derived);

// The values no run can take: no species in the bulk, D ≤ 0 for a species (each one diffuses),
// negative concentrations or rate constants; named by parameter (D.X, C.X, ks.k, kf.k, kb.k).
Verdict checkSchemeValues(const ReactionScheme& scheme);

// Each electron transfer written the way the engines run it for the direction scanSign (+1
// oxidising, −1 reducing): left to right in the direction the potential drives, so that its
// current counts positive where the run's current does. A step written the other way is turned
// round as the same couple, `a + n e = b` (α) as `b = a + n e` (1 − α) and the other way.
void orientForSweep(ReactionScheme& scheme, double scanSign);

// Makes a written mechanism ready for a run in the direction scanSign: its cycles closed, then
// (unless scheme.equilibrate is off) its bulk brought to chemical equilibrium, then its electron
// transfers oriented for the run (orientForSweep). `notes` receives the Result lines: each
// derived constant, and the equilibrated bulk where it differs from the typed one. Refused,
// `scheme` untouched, as closeCycles refuses.
Verdict prepareScheme(ReactionScheme& scheme, double FoverRT, double scanSign, std::vector<std::string>& notes);

}  // namespace ondrel
