// File > Export Data and File > Import Data: two-column *.DAT files of potential and current.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// One line per point firstPoint..lastPoint: X(i) | Y(i, currentCurve).
std::vector<std::string> dataLines(const AppState& state);

// Asks for a path ("*.DAT"; a cancel ends silently) and writes dataLines through a temporary
// file that replaces the target only once complete. Changes nothing in the state. Refused,
// naming the file and the reason, when it cannot be created, written or put in place.
Verdict exportData(const AppState& state, platform::FileDialogs& files);

// The pairs of a data file's text: numbers separated by blanks, tabs, commas and line breaks,
// taken two at a time. Refused for text that is not a number, an odd count of numbers, no
// numbers at all, or more than 2000 pairs; `file` names the file in the messages.
struct DataPoints {
    std::vector<double> potentials;
    std::vector<double> currents;
};
Verdict parseDataText(std::string_view text, const std::string& file, DataPoints& points);

// Asks for a path ("*.DAT"), then reads and checks the whole file before it changes anything:
// a cancel or a refusal leaves the state as it was and prints nothing. On success chooses the
// slot (the next one when overlap is set and fewer than five curves are stored, else slot 1),
// prints "No. of Curve =", stores the potentials and currents, sets pointCount, firstPoint and
// lastPoint, and prints "Number of data point = ".
Verdict importData(AppState& state, bool overlap, platform::FileDialogs& files, platform::TextOutput& result);

}  // namespace ondrel
