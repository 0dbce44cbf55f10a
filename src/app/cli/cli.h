// ondrel-sim: each argument one command, carried out in order on one state.
#pragma once

#include <ostream>
#include <string>
#include <vector>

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

}  // namespace ondrel
