// A reaction scheme as the engines take it: species, electron transfers and chemical steps in
// the order the user wrote them, every constant in the units of the dialogs. The written
// mechanisms are read into it, and the twelve built-in mechanisms are the same kind of scheme.
#pragma once

#include <string>
#include <vector>

namespace ondrel {

// The most species and steps a scheme may have.
inline constexpr int kMaxSchemeSpecies = 16;
inline constexpr int kMaxSchemeSteps = 16;

struct SchemeSpecies {
    std::string name;   // a letter, then letters, digits or '_'
    double D = 1e-5;    // cm²/s
    double bulk = 0.0;  // mol/L, as typed (before any equilibration)
};

// `count` molecules of species `species` (counted from 0 in written order).
struct SchemeTerm {
    int species = 0;
    int count = 1;
};

enum class StepKind { ElectronTransfer, Chemical };

// One written step, numbered from 1 in written order whatever its kind.
//
// An electron transfer has one species on each side, count 1, and is read as written whichever
// way the potential runs: `left + n e = right` is the reduction of left to right (left is reduced
// below E0, the potential of the couple), `left = right + n e` the oxidation of left to right
// (left is oxidised above E0). Either runs at the Butler–Volmer rate
// ks·(e^(−α·ξ)·[left] − e^((1−α)·ξ)·[right]), ξ = n·F/RT·(E − E0) for a reduction and
// −n·F/RT·(E − E0) for an oxidation: α is the transfer coefficient of the direction written.
//
// A chemical step has one or two terms a side, each count 1 or 2, at most two molecules a side.
// Its rate is kf·Π[reactant]^count − kb·Π[product]^count (mol/L/s with concentrations in mol/L),
// and each species changes by its count times that rate: −count for the left, +count for the
// right. kf, kb in 1/s for one molecule a side, 1/(M·s) for two. A forward-only step has kb = 0.
struct SchemeStep {
    StepKind kind = StepKind::Chemical;
    std::string text;  // as written, for messages
    std::vector<SchemeTerm> left;
    std::vector<SchemeTerm> right;
    // Electron transfer.
    int electrons = 1;
    bool oxidation = false;  // written with the electrons on the right: `left = right + n e`
    double E0 = 0.0;     // V
    double ks = 1e4;     // cm/s; 0: no electron transfer
    double alpha = 0.5;
    // Chemical step.
    double kf = 0.0;
    double kb = 0.0;
    bool reversible = true;  // written `=`; `->` is forward only
    // A reversible step given by its equilibrium constant K = kf/kb (units of kf over those of
    // kb) keeps K when kf changes: kb = kf/K. Given by kb, it keeps kb.
    double K = 1e3;
    bool byK = true;
    // The constant that closes a cycle (E0 of an electron transfer, K or kb of a reversible
    // chemical step) was typed by the user rather than left at its default: a cycle that would
    // derive it refuses a typed value that contradicts the others.
    bool constantTyped = false;
};

struct ReactionScheme {
    std::vector<SchemeSpecies> species;
    std::vector<SchemeStep> steps;
    // The chemical steps brought to equilibrium in the bulk before the run, the totals kept;
    // off, the bulk stays as typed and reacts during the run.
    bool equilibrate = true;
};

}  // namespace ondrel
