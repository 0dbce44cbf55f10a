// The mechanism file on disk.
#include "files/mechanism_file.h"

#include "files/reading_file.h"
#include "files/replacing_file.h"
#include "params/mechanism_text.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

constexpr std::size_t kMaxMechanismFile = 1 << 20;  // bytes; a mechanism of 16 steps needs a few thousand

}  // namespace

Verdict saveMechanismFile(const MechanismSettings& dialog, const std::string& path) {
    ReactionScheme scheme;
    if (auto refusal = writtenScheme(dialog, scheme)) return refusal;
    ReplacingFile file("Save Mechanism", path);
    if (auto refusal = file.open()) return refusal;
    file.write(writeMechanismFile(scheme));
    return file.commit();
}

Verdict openMechanismFile(const std::string& path, MechanismSettings& dialog) {
    std::string text;
    if (auto refusal = readRegularFile("Open Mechanism", path, kMaxMechanismFile, text)) return refusal;
    ReactionScheme scheme;
    if (auto refusal = readMechanismFile(text, scheme))
        return refuse("Open Mechanism: " + quotedText(path) + ": " + refusal->message);
    setWrittenScheme(scheme, dialog);
    return std::nullopt;
}

}  // namespace ondrel
