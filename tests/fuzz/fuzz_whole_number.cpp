// Any text and separator: the strict reading is finite when it succeeds, and agrees with the lenient one.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "params/number_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char separator = data[0] % 2 == 0 ? '.' : ',';
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto value = ondrel::readWholeNumber(text, separator);
    if (!value) return 0;
    if (!std::isfinite(*value)) std::abort();
    // A whole number written with the point reads the same leniently.
    if (text.find(',') == std::string_view::npos) {
        const auto lenient = ondrel::readLeadingNumber(text);
        if (!lenient || *lenient != *value) std::abort();
    }
    return 0;
}
