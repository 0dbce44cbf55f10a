// Placeholder until the engine lands: every LSV run is refused.
#include "simulation/lsv_engine.h"

namespace ondrel {

Verdict checkLinearSweep(const AppState&) {
    return refuse("LSV: the linear-sweep engine is not built yet.");
}

void simulateLinearSweep(AppState&) {}

}  // namespace ondrel
