// Any file's bytes: the session reading either refuses them, naming the file, or yields contents
// that write a file which reads back and writes again to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "session/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ondrel::SessionContents c;
    if (const auto refusal = ondrel::readSessionText(text, "Open Session", "fuzz.ondrel", c)) {
        if (refusal->message.rfind("Open Session: \"fuzz.ondrel\"", 0) != 0) std::abort();
        return 0;
    }
    if (c.state->curveCount > ondrel::kMaxCurves) std::abort();
    const auto written =
        ondrel::sessionText(*c.state, c.experimental, c.mechanism, c.options, c.resultLines, "fuzz");
    if (!std::holds_alternative<std::string>(written)) std::abort();
    ondrel::SessionContents again;
    if (ondrel::readSessionText(std::get<std::string>(written), "Open Session", "fuzz.ondrel", again))
        std::abort();
    const auto rewritten = ondrel::sessionText(*again.state, again.experimental, again.mechanism,
                                               again.options, again.resultLines, "fuzz");
    if (!std::holds_alternative<std::string>(rewritten) ||
        std::get<std::string>(rewritten) != std::get<std::string>(written))
        std::abort();
    return 0;
}
