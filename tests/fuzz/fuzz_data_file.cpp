// Any file text: the data-file reading either refuses or yields at most 2000 finite pairs that print and read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/data_files.h"
#include "state/printed_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ondrel::DataPoints points;
    if (ondrel::parseDataText(text, "fuzz.DAT", points)) return 0;
    if (points.potentials.size() != points.currents.size() || points.potentials.empty() ||
        points.potentials.size() > 2000)
        std::abort();
    std::string written;
    for (std::size_t i = 0; i < points.potentials.size(); ++i) {
        if (!std::isfinite(points.potentials[i]) || !std::isfinite(points.currents[i])) std::abort();
        written += ondrel::PrintedLine()
                       .number(points.potentials[i])
                       .zone()
                       .number(points.currents[i])
                       .str() +
                   "\r\n";
    }
    ondrel::DataPoints again;
    if (ondrel::parseDataText(written, "fuzz.DAT", again)) std::abort();
    if (again.potentials.size() != points.potentials.size()) std::abort();
    for (std::size_t i = 0; i < again.potentials.size(); ++i) {
        if (ondrel::formatNumber(again.potentials[i]) != ondrel::formatNumber(points.potentials[i])) std::abort();
        if (ondrel::formatNumber(again.currents[i]) != ondrel::formatNumber(points.currents[i])) std::abort();
    }
    return 0;
}
