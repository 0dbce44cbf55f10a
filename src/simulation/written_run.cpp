// The currents of a linear sweep from a written mechanism.
#include "simulation/written_run.h"

#include "simulation/disk_engine.h"
#include "simulation/implicit_engine.h"
#include "simulation/scheme_chemistry.h"

namespace ondrel {

namespace {

// The implicit engine's grid for any physical run has a few hundred boxes at most.
constexpr int kMaxBoxes = 20000;

}  // namespace

Verdict simulateWrittenMechanism(AppState& state, std::vector<std::string>& lines, const PotentialProgram* given,
                                 const std::vector<std::size_t>& samples, bool disk) {
    ReactionScheme scheme = state.writtenMechanism;
    if (auto refusal = checkSchemeValues(scheme)) return refusal;
    std::vector<std::string> notes;
    if (auto refusal = prepareScheme(scheme, state.FoverRT, state.scanSign, notes)) return refusal;
    const PotentialProgram program = given ? *given : sweepProgram(state);
    // The currents of every knot, or of the knots `samples` keeps.
    const auto store = [&state, &samples](const std::vector<double>& currents) {
        if (samples.empty())
            for (std::size_t i = 0; i < currents.size(); ++i) state.I(static_cast<int>(i) + 1, 1) = currents[i];
        else
            for (std::size_t i = 0; i < samples.size(); ++i)
                state.I(static_cast<int>(i) + 1, 1) = currents[samples[i]];
    };
    if (disk) {
        if (const std::string refusal = diskSchemeRefusal(state, scheme, program); !refusal.empty())
            return refuse(refusal);
        const std::vector<double> currents = simulateSchemeDisk(state, scheme, program);
        if (const std::string refusal = diskSchemeFailureRefusal(scheme, currents); !refusal.empty())
            return refuse(refusal);
        store(currents);
        state.engineUsed = kEngineImplicit;
        lines.push_back("Engine = implicit, disk in two dimensions");
        lines.insert(lines.end(), notes.begin(), notes.end());
        return std::nullopt;
    }
    const ImplicitGridShape grid = implicitGridShape(state, scheme, program);
    if (!(grid.stepsPerPoint > 0 &&
          static_cast<double>(grid.stepsPerPoint) * static_cast<double>(program.time.size()) <=
              kMaxImplicitTimeSteps))
        return refuse("E step (V): one potential step moves the electrode by so many RT/nF that the implicit "
                      "simulation would need more than " +
                      std::to_string(kMaxImplicitTimeSteps) +
                      " time steps; take a smaller E step, or fewer electrons in a step of the mechanism.");
    if (!(grid.boxes > 0 && grid.boxes <= kMaxBoxes))
        return refuse("Simulate: the reaction layer or the electrode is too thin beside the diffusion layer of "
                      "the run for the implicit simulation to resolve; check the kf, kb and D of the written "
                      "mechanism, Area (cm \xC2\xB2) and Length (cm).");
    store(simulateSchemeImplicit(state, scheme, program));
    state.engineUsed = kEngineImplicit;
    lines.push_back("Engine = implicit");
    lines.insert(lines.end(), notes.begin(), notes.end());
    return std::nullopt;
}

}  // namespace ondrel
