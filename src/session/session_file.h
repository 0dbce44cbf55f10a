// The session file (*.ondrel): the stored curves with their settings and origins, the dialogs,
// the last fit and the Result window's lines, as versioned JSON that reads back exactly.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "display/plot_options.h"
#include "params/settings.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// The format this program writes; it reads this one and no newer one.
inline constexpr int kSessionFormat = 1;

// Everything a session file holds.
struct SessionContents {
    std::unique_ptr<AppState> state = std::make_unique<AppState>();  // large: on the heap
    ExperimentalSettings experimental;
    MechanismSettings mechanism;
    OptionSettings options;
    std::vector<std::string> resultLines;
};

// The file's text. `program` names the writer ("Ondrel 2.5"), for the reader's information only.
// Refused, naming the field, for a number that is not finite where the format keeps only finite
// ones (where a not-finite number has a meaning, as an undetermined error, it is written as null).
std::variant<std::string, Refusal> sessionText(
    const AppState& state, const ExperimentalSettings& experimental, const MechanismSettings& mechanism,
    const OptionSettings& options, const std::vector<std::string>& resultLines, const std::string& program);

// Reads a session file's text whole and checks it before `contents` changes: refused (with
// `contents` untouched) for text that is not JSON, another or a newer format, a field of the wrong
// type, a number that is not finite, more curves, points or peaks than the store holds, or a
// field the format does not know. The message begins with `command` and the quoted `file`, then
// names the field as a path, e.g. "curves[2].points[7][1]", and the reason.
Verdict readSessionText(std::string_view text, const std::string& command, const std::string& file,
                        SessionContents& contents);

}  // namespace ondrel
