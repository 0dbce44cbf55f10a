// The menu commands as sequences of operations.
#include "app/commands.h"

#include "params/readers.h"
#include "simulation/run.h"

namespace ondrel {

namespace {

bool shown(Desk& desk, const Verdict& verdict) {
    if (!verdict) return true;
    desk.messages.show(verdict->message, platform::MessageIcon::Warning);
    return false;
}

}  // namespace

void readMechanismDialog(Desk& desk) { readTechniqueAndMechanism(desk.dialogs.mechanism(), desk.state); }

bool readExperimentalDialog(Desk& desk) {
    return shown(desk, readExperimentalParameters(desk.dialogs.experimental(), desk.state, desk.decimalPoint));
}

bool simulate(Desk& desk) {
    readMechanismDialog(desk);
    if (!readExperimentalDialog(desk)) return false;
    return shown(desk, runSimulation(desk.state, desk.dialogs.options().overlap, desk.result, desk.workspace));
}

bool nextCurve(Desk& desk) {
    AppState& s = desk.state;
    s.currentCurve = s.currentCurve < s.curveCount ? static_cast<Int16>(s.currentCurve + 1) : Int16{1};
    return true;
}

// Not built yet: the analysis and file commands.
bool findPeak(Desk&) { return false; }
bool derivative(Desk&) { return false; }
bool integral(Desk&) { return false; }
bool semiDerivative(Desk&) { return false; }
bool semiIntegral(Desk&) { return false; }
bool saveReport(Desk&) { return false; }
bool exportData(Desk&) { return false; }
bool importData(Desk&) { return false; }

}  // namespace ondrel
