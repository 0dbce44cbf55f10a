// Any file's bytes: decoded and read as a text export, they are either refused or yield at most
// 2000 finite points, whatever columns and cycle are asked for.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/text_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    if (ondrel::decodedText(bytes, "fuzz.txt", text)) return 0;
    ondrel::TextTable table;
    if (ondrel::readTextTable(text, "fuzz.txt", table)) return 0;
    for (const auto& row : table.rows)
        if (static_cast<int>(row.size()) != table.columnCount) std::abort();
    const ondrel::TextPreview preview = ondrel::previewOf(table, {});
    if (static_cast<int>(preview.columns.size()) != table.columnCount) std::abort();

    ondrel::TextImportChoices asked[3];
    asked[1].potentialColumn = "2";
    asked[1].currentColumn = "1";
    asked[2] = preview.choices;
    for (const auto& choices : asked) {
        ondrel::MeasuredCurve curve;
        if (ondrel::readMeasurement(table, "fuzz.txt", choices, curve)) continue;
        if (curve.potentials.empty() || curve.potentials.size() > 2000) std::abort();
        if (curve.potentials.size() != curve.currents.size()) std::abort();
        for (std::size_t i = 0; i < curve.potentials.size(); ++i)
            if (!std::isfinite(curve.potentials[i]) || !std::isfinite(curve.currents[i])) std::abort();
    }
    return 0;
}
