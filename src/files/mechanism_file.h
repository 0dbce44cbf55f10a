// File > Save Mechanism and Open Mechanism: a written mechanism as a small text file of its steps
// and every parameter, that a user can also write by hand.
#pragma once

#include <string>

#include "params/settings.h"
#include "state/refusal.h"

namespace ondrel {

// Writes the dialog's written mechanism to `path`. Refused, nothing written, when the mechanism
// does not read (its text or a value) or the file cannot be written.
Verdict saveMechanismFile(const MechanismSettings& dialog, const std::string& path);

// Reads `path` into the dialog's written mechanism, which becomes the chosen one. Refused, the
// dialog untouched, with the line and the reason for anything malformed.
Verdict openMechanismFile(const std::string& path, MechanismSettings& dialog);

}  // namespace ondrel
