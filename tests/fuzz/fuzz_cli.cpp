// Any argument list (split at line breaks): ondrel-sim ends with 0, 1 or 2, and never prints a
// number that is not finite. Commands that name files are left out, so the fuzzer writes nothing.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= text.size() && args.size() < 24) {
        const auto end = text.find('\n', start);
        std::string arg(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        const bool namesFile = arg.rfind("export=", 0) == 0 || arg.rfind("import=", 0) == 0 ||
                               arg.rfind("save=", 0) == 0 || arg.rfind("plot-image=", 0) == 0;
        if (!namesFile) args.push_back(std::move(arg));
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = ondrel::runCli(args, out, err);
    if (status < 0 || status > 2) std::abort();
    const std::string printed = out.str();
    if (printed.find("NaN") != std::string::npos || printed.find("Inf") != std::string::npos) std::abort();
    return 0;
}
