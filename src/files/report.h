// File > Save: a text report of the parameters, the baseline and the peaks (*.PAR).
#pragma once

#include <string>
#include <vector>

#include "platform/interfaces.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// The report's lines: those written before the empty Result-window line, and those after.
struct ReportLines {
    std::vector<std::string> head;  // the empty line, method, data, species and their blocks
    std::vector<std::string> tail;  // sweep range .. the peaks of the current curve
    // Then what the current curve was made under (its number, origin, technique, mechanism, scan,
    // scan rate, temperature, electrode, Cdl, Ru) and, after a fit, its results.
    std::vector<std::string> settings;
};
ReportLines reportLines(const AppState& state);

// Asks for a path ("*.PAR"; a cancel ends silently with nothing changed), sets pointCount =
// lastPoint - firstPoint + 1, writes the report through a temporary file that replaces the
// target only once complete, and prints one empty line to the Result window between the
// species blocks and the rest. Refused, naming the file and the reason, when the file cannot
// be created, written or put in place; an existing file of that name then stays as it was.
Verdict saveReport(AppState& state, platform::FileDialogs& files, platform::TextOutput& result);

}  // namespace ondrel
