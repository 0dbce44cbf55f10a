// ondrel-sim: each argument one command, carried out in order on one state.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "display/plot_picture_writer.h"
#include "state/app_state.h"

namespace ondrel {

// Exit statuses of ondrel-sim.
inline constexpr int kCliDone = 0;
inline constexpr int kCliRefused = 1;        // a command was refused; the later ones did not run
inline constexpr int kCliBadUsage = 2;       // nothing ran
inline constexpr int kCliFitUnfinished = 3;  // every command ran, but a fit stopped at its limit

// Checks every argument first (bad usage: a short usage text on `err`, status 2), then carries
// the commands out in order on one state. Result-window lines go to `out` exactly as the window
// shows them, message-box texts to `err`; the first refused command ends the call with status 1.
// "--help" (or "-h") lists every command with an example on `out`. With `pictures`, the
// commands plot-size=WxH and plot-image=FILE are added.
// With `finalState`, the state as the call left it is copied there (for callers that check
// the stored curve against the parameters that made it).
// A fit prints a progress line per iteration on `err`; one that stops at its iteration or time
// limit keeps its best values, the later commands run, and the call ends with status 3 (unless
// a later command is refused).
int runCli(std::vector<std::string> args, std::ostream& out, std::ostream& err,
           PlotPictureWriter* pictures = nullptr, AppState* finalState = nullptr);

// For front ends that take ondrel-sim's arguments and read the results as values (the Python
// module): the settings an argument NAME=VALUE gives, a check of one argument, and a call that
// shows what it left.

// A setting: an Experimental field (its syntax "TEXT") or a choice of the dialogs, the import
// or the fits, in the order --help lists them. The commands are not among them.
struct CliSetting {
    std::string name;
    std::string syntax;  // after "=", e.g. "single|cyclic"
};
const std::vector<CliSetting>& cliSettings();

// Empty when ondrel-sim takes `arg` (without the picture commands); else the reason it is bad
// usage, as ondrel-sim writes it after "ondrel-sim: ".
std::optional<std::string> cliUsageError(const std::string& arg);

// What a call left behind.
struct CliLeft {
    const AppState& state;
    const StoredDialogs& dialogs;
    const TextImportChoices& importChoices;
    const FitChoice& fitChoice;
};

// Carries out the arguments on a fresh state as runCli does, then shows `inspect` what the call
// left (also after a refused command). An argument that is bad usage runs nothing: its reason
// goes to `err` and the status is kCliBadUsage. Safe to call from several threads at once.
int runCliCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<void(const CliLeft&)>& inspect);

}  // namespace ondrel
