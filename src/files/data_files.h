// File > Export Data and File > Import Data: two-column *.DAT files of potential and current.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/text_import.h"
#include "platform/interfaces.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// One line per point of the current curve, on its own axis: X(i) | Y(i, currentCurve).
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

// Asks for a path ("*.DAT"), then reads and checks the whole file (as UTF-8, decodedText)
// before it changes anything:
// a cancel or a refusal leaves the state as it was and prints nothing. A file that the
// two-column reading refuses (or any file, when `choices` gives anything) is read as a text
// export (see text_import.h): `chooser`, when given, shows it and may change the choices or
// cancel. On success chooses the slot (the next one when overlap is set and fewer than five
// curves are stored, else slot 1), prints "No. of Curve =" (for a text export then the
// columns, the cycle or scan, the scan rate the file gives, a word on a cycle that looks
// broken off, and any thinning), stores the potentials and currents, sets pointCount,
// firstPoint and lastPoint, and prints "Number of data point = ". The curve keeps `settings`
// (those of the dialogs at the import), with the sweep taken from its potentials and the scan
// rate from the file where it gives one, and its record is marked imported.
Verdict importData(AppState& state, bool overlap, const CurveSettings& settings,
                   const TextImportChoices& choices, ImportChooser* chooser, platform::FileDialogs& files,
                   platform::TextOutput& result);

// The sweep of a measured axis: a cyclic scan when the potentials turn back from the first
// vertex by at least half the way out, which is then the switching point (sweepPointCount);
// else a single sweep of all the points. The first vertex is the first of the highest
// potentials when they first move up (firstMovement), of the lowest when they first move
// down. Estart and Eend are the first potential and the first vertex's, Estep the first step.
void takeSweepFrom(const std::vector<double>& potentials, CurveSettings& settings);

}  // namespace ondrel
