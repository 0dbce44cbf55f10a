// Any text: the lenient reading never yields a non-finite number, and what it reads prints and reads back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "params/number_reading.h"
#include "state/printed_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = ondrel::readLeadingNumber(text);
    if (!value) return 0;
    if (!std::isfinite(*value)) std::abort();
    const std::string printed = ondrel::formatNumber(*value);
    const auto back = ondrel::readLeadingNumber(printed);
    if (!back || ondrel::formatNumber(*back) != printed) std::abort();
    return 0;
}
