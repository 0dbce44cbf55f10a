// The currents of a written mechanism under the run's potential program.
#include "simulation/written_run.h"

#include <string>
#include <vector>

#include "simulation/disk_engine.h"
#include "simulation/implicit_engine.h"
#include "simulation/scheme_chemistry.h"

namespace ondrel {

namespace {

// The implicit engine's grid for any physical run has a few hundred boxes at most.
constexpr int kMaxBoxes = 20000;

// The name of a reversible step's second constant, as it was typed: K.k, or kb.k.
std::string backName(const SchemeStep& step, std::size_t k) {
    return (step.byK ? "K." : "kb.") + std::to_string(k + 1);
}

// The parameters that set how thin the reaction layer is: each chemical step's rate constants,
// the concentrations a step of two molecules reacts at, and every D; then the electrode's size.
std::string thinLayerFields(const AppState& state, const ReactionScheme& scheme) {
    std::string fields;
    std::vector<bool> paired(scheme.species.size(), false);
    for (std::size_t k = 0; k < scheme.steps.size(); ++k) {
        const SchemeStep& step = scheme.steps[k];
        if (step.kind != StepKind::Chemical) continue;
        fields += "kf." + std::to_string(k + 1) + ", ";
        if (step.reversible) fields += backName(step, k) + ", ";
        for (const std::vector<SchemeTerm>* side : {&step.left, &step.right}) {
            int molecules = 0;
            for (const SchemeTerm& t : *side) molecules += t.count;
            if (molecules >= 2)
                for (const SchemeTerm& t : *side) paired[static_cast<std::size_t>(t.species)] = true;
        }
    }
    for (std::size_t i = 0; i < scheme.species.size(); ++i)
        if (paired[i]) fields += "C." + scheme.species[i].name + ", ";
    for (const SchemeSpecies& x : scheme.species) fields += "D." + x.name + ", ";
    if (state.geometry != 1) fields += "Area (cm \xC2\xB2), ";
    if (state.geometry == 3) fields += "Length (cm), ";
    fields.resize(fields.size() - 2);
    return fields;
}

// The field that sets how finely a technique's program is sampled in time.
std::string timingField(const AppState& state) {
    if (state.methodCode == kMethodCA) return "t sample (s)";
    if (state.methodCode == kMethodSWV) return "Frequency (Hz)";
    if (state.pulseOnEngine) return "tp (s)";
    return "E step (V)";
}

}  // namespace

Verdict simulateWrittenMechanism(const AppState& state, std::vector<std::string>& lines,
                                 const PotentialProgram* given, std::vector<double>& currents, bool disk) {
    ReactionScheme scheme = state.writtenMechanism;
    if (auto refusal = checkSchemeValues(scheme)) return refusal;
    std::vector<std::string> notes;
    if (auto refusal = prepareScheme(scheme, state.FoverRT, state.scanSign, notes)) return refusal;
    const PotentialProgram program = given ? *given : sweepProgram(state);
    if (disk) {
        if (const std::string refusal = diskSchemeRefusal(state, scheme, program); !refusal.empty())
            return refuse(refusal);
        currents = simulateSchemeDisk(state, scheme, program);
        if (const std::string refusal = diskSchemeFailureRefusal(scheme, currents); !refusal.empty())
            return refuse(refusal);
        lines.push_back("Engine = implicit, disk in two dimensions");
        lines.insert(lines.end(), notes.begin(), notes.end());
        return std::nullopt;
    }
    const ImplicitGridShape grid = implicitGridShape(state, scheme, program);
    if (!(grid.stepsPerPoint > 0 &&
          static_cast<double>(grid.stepsPerPoint) * static_cast<double>(program.time.size()) <=
              kMaxImplicitTimeSteps)) {
        const std::string field = timingField(state);
        if (field != "E step (V)")
            return refuse(field + ": the program would need more than " +
                          std::to_string(kMaxImplicitTimeSteps) +
                          " time steps of the implicit simulation; take fewer samples.");
        return refuse("E step (V): one potential step moves the electrode by so many RT/nF that the implicit "
                      "simulation would need more than " +
                      std::to_string(kMaxImplicitTimeSteps) +
                      " time steps; take a smaller E step, or fewer electrons in a step of the mechanism.");
    }
    if (!(grid.boxes > 0 && grid.boxes <= kMaxBoxes))
        return refuse("Simulate: the reaction layer or the electrode is too thin beside the diffusion layer of "
                      "the run for the implicit simulation to resolve; check " +
                      thinLayerFields(state, scheme) + ".");
    currents = simulateSchemeImplicit(state, scheme, program);
    lines.push_back("Engine = implicit");
    lines.insert(lines.end(), notes.begin(), notes.end());
    return std::nullopt;
}

std::string writtenRangeFields(const RunParameters& params) {
    const ReactionScheme& scheme = params.writtenMechanism;
    std::string fields;
    for (std::size_t k = 0; k < scheme.steps.size(); ++k) {
        const SchemeStep& step = scheme.steps[k];
        if (step.kind == StepKind::ElectronTransfer) continue;
        fields += "kf." + std::to_string(k + 1) + ", ";
        if (step.reversible) fields += backName(step, k) + ", ";
    }
    for (std::size_t k = 0; k < scheme.steps.size(); ++k)
        if (scheme.steps[k].kind == StepKind::ElectronTransfer) fields += "ks." + std::to_string(k + 1) + ", ";
    for (const SchemeSpecies& x : scheme.species) fields += "C." + x.name + ", ";
    for (const SchemeSpecies& x : scheme.species) fields += "D." + x.name + ", ";
    fields += "Area (cm \xC2\xB2)";
    if (params.resistance > 0.0) fields += ", Ru (\xCE\xA9), Cdl (F/cm2)";
    return fields;
}

double writtenFirstTransferE0(const ReactionScheme& written, double FoverRT) {
    ReactionScheme scheme = written;
    std::vector<DerivedConstant> derived;
    closeCycles(scheme, FoverRT, derived);  // refused, the typed E° (the run then says why)
    for (const SchemeStep& step : scheme.steps)
        if (step.kind == StepKind::ElectronTransfer) return step.E0;
    return 0.0;
}

}  // namespace ondrel
