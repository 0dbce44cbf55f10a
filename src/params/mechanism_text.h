// Written mechanisms: the text of steps read into a reaction scheme, its parameters by name
// (D.X, C.X, E0.k, ks.k, alpha.k, kf.k, kb.k, K.k), the mechanism file, and the twelve built-in
// mechanisms as texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/settings.h"
#include "state/app_state.h"
#include "state/reaction_scheme.h"
#include "state/refusal.h"

namespace ondrel {

// Reads the steps, separated by ';' or line breaks, into `scheme` with every parameter at its
// default: D 1e-5 cm²/s; C 1e-3 M for the first species written, 0 for the others; E0 0 V,
// ks 1e4 cm/s, alpha 0.5; kf 0, K 1e3 (kb = kf/K) for a reversible step, kb 0 for `->`.
// Parameters of `previous` whose name still means the same species or the same step with the
// same kind are kept. Refused with `scheme` untouched; the message names the step (number and
// text) and the reason.
Verdict readMechanismText(std::string_view text, ReactionScheme& scheme, const ReactionScheme* previous = nullptr);

// The steps as text, one step a line joined by "; ", as readMechanismText reads them back.
std::string mechanismText(const ReactionScheme& scheme);

// One parameter of a scheme, as the table, the fit and the command line name it.
struct SchemeParameter {
    std::string name;     // "D.A", "kf.2", ...
    std::string caption;  // "D of A (cm²/s)", ...
    std::string unit;     // "cm²/s", "M", "V", "cm/s", "", "1/s", "1/(M·s)"
    double value = 0.0;
    // E0, K or kb left at its default: a cycle through the step derives it, where a typed value
    // is checked instead.
    bool untypedConstant = false;
};

// Every parameter of the scheme: D and C of each species, then each step's own (E0, ks, alpha
// for an electron transfer; kf, then K for a reversible step, for a forward-only step kf alone).
std::vector<SchemeParameter> schemeParameters(const ReactionScheme& scheme);

// The value of a parameter, or nothing for a name the scheme does not have (kb.k is also read).
std::optional<double> schemeParameter(const ReactionScheme& scheme, std::string_view name);

// Sets a parameter by name. Refused, the scheme untouched, for a name the scheme does not have
// (the message says why: no such species or step, or a parameter of the other kind of step) or a
// value it cannot take (negative D, C or rate constant, alpha outside 0..1, K ≤ 0).
Verdict setSchemeParameter(ReactionScheme& scheme, std::string_view name, double value);

// Whether the name has the form of a scheme parameter (a prefix above, a dot, a species name or
// a step number), whatever the scheme.
bool isSchemeParameterName(std::string_view name);

// The mechanism file: '#' starts a comment; "step TEXT" lines give the steps in order; every
// other line is "NAME = VALUE" for a parameter, or "equilibrate = on|off". Refused with the line
// number and the reason, `scheme` untouched.
Verdict readMechanismFile(std::string_view content, ReactionScheme& scheme);
std::string writeMechanismFile(const ReactionScheme& scheme);

// Whether the technique of the Mechanism dialog runs its written mechanism: chosen in the LSV
// list, which LSV, CA and SWV run, as do the pulse techniques where they simulate the mechanism
// for LSV (not where they compute the couples A + ne = X in closed form).
bool writtenMechanismRuns(const MechanismSettings& dialog);

// The written mechanism of the Mechanism dialog into the state: the text read, each typed value
// set in turn, equilibrate on or off; where the technique does not run one (see
// writtenMechanismRuns), writtenMechanismOn cleared. Refused, the state
// untouched, for a faulty text, a value that is not a number, or a parameter the text does not
// have or cannot take.
Verdict readWrittenMechanism(const MechanismSettings& dialog, AppState& state);
// The same reading into a scheme alone (the dialog's written mechanism, whether chosen or not).
Verdict writtenScheme(const MechanismSettings& dialog, ReactionScheme& scheme);
// The dialog's written mechanism made `scheme`: chosen, its text and every parameter's value.
void setWrittenScheme(const ReactionScheme& scheme, MechanismSettings& dialog);

// The built-in mechanism of `params` (mechanismIndex 1..12) as a written scheme with its
// parameters, for a run in the direction scanSign (see runDirection): the same currents from the
// written machinery. Each "A + ne = B" runs the way the run drives it, so it is written as the
// reduction `A + ne = B` for a run towards negative potentials (scanSign −1) and as the oxidation
// `A = B + ne` for one towards positive potentials; the names, E°, ks and α stay the built-in's.
// A dimerisation's back reaction is written with kb/2, since the built-in one splits the dimer
// at kb·[Y]/2.
ReactionScheme builtinScheme(const RunParameters& params, double scanSign);

}  // namespace ondrel
