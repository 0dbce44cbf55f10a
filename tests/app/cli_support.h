// Calling ondrel-sim's commands in-process and reading what they printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"

namespace ondrel::testing {

struct Call {
    int status = -1;
    std::vector<std::string> out;  // stdout, line by line
    std::string err;
};

inline Call runCommands(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    Call call;
    call.status = runCli(std::move(args), out, err);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) call.out.push_back(line);
    call.err = err.str();
    return call;
}

inline int countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace ondrel::testing
