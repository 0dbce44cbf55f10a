// The currents of a written mechanism under the run's potential program.
#include "simulation/written_run.h"

#include "simulation/disk_engine.h"
#include "simulation/implicit_engine.h"
#include "simulation/scheme_chemistry.h"

namespace ondrel {

namespace {

// The implicit engine's grid for any physical run has a few hundred boxes at most.
constexpr int kMaxBoxes = 20000;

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
                      "the run for the implicit simulation to resolve; check the kf, kb and D of the written "
                      "mechanism, Area (cm \xC2\xB2) and Length (cm).");
    currents = simulateSchemeImplicit(state, scheme, program);
    lines.push_back("Engine = implicit");
    lines.insert(lines.end(), notes.begin(), notes.end());
    return std::nullopt;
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
