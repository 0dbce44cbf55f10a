// A text file written beside its target and put in the target's place only once complete.
#pragma once

#include <cstdio>
#include <string>

#include "state/refusal.h"

namespace ondrel {

// Lines go to a new temporary file in the target's folder; commit() closes it and renames it
// over the target. Until then an existing target stays as it was, and a file that is not
// committed is removed. Refusals name the command, the target and the reason.
class ReplacingTextFile {
public:
    ReplacingTextFile(std::string command, std::string target);
    ~ReplacingTextFile();
    ReplacingTextFile(const ReplacingTextFile&) = delete;
    ReplacingTextFile& operator=(const ReplacingTextFile&) = delete;

    Verdict open();
    void writeLine(const std::string& line);  // ended by CR LF
    Verdict commit();

private:
    Verdict failure(const char* what, int error) const;
    Verdict failure(const char* what, const std::string& reason) const;
    void discard();

    std::string command_;
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
};

}  // namespace ondrel
