// Any file's bytes: decoded and read as a text export, they are either refused or yield at most
// 2000 finite points, whatever columns and cycle are asked for. The same bytes are also read as
// UTF-16 with a byte-order mark (each byte one character; little endian for an even count,
// big endian for an odd one) and a second mark alone on a last line, as some programs write
// them; a text of printable ASCII, tabs and line breaks reads in UTF-16 as it reads in UTF-8.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/text_import.h"

namespace {

std::string asUtf16(std::string_view bytes) {
    const bool little = bytes.size() % 2 == 0;
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    const auto unit = [&](char high, char low) {
        out.push_back(little ? low : high);
        out.push_back(little ? high : low);
    };
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // A byte of 0x80 and over stands for the character of that number (Latin-1).
        unit(static_cast<char>(u >> 8), static_cast<char>(u));
    }
    for (const char c : std::string_view("\r\n")) unit('\0', c);
    unit('\xFE', '\xFF');  // U+FEFF alone on the last line
    return out;
}

bool plainAscii(std::string_view bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (!(u == '\t' || u == '\r' || u == '\n' || (u >= 0x20 && u < 0x7F))) return false;
    }
    return true;
}

// Reads the text as the import does; the table read, or nothing when refused.
void readAsExport(std::string_view text) {
    ondrel::TextTable table;
    if (ondrel::readTextTable(text, "fuzz.txt", table)) return;
    for (const auto& row : table.rows)
        if (static_cast<int>(row.size()) != table.columnCount) std::abort();
    const ondrel::TextPreview preview = ondrel::previewOf(table, {});
    if (static_cast<int>(preview.columns.size()) != table.columnCount) std::abort();
    if (preview.units.size() != preview.columns.size()) std::abort();
    for (const auto& scan : table.scans)
        if (scan.potential < 1 || scan.current > table.columnCount) std::abort();

    ondrel::TextImportChoices asked[4];
    asked[1].potentialColumn = "2";
    asked[1].currentColumn = "1";
    asked[2] = preview.choices;
    asked[3].cycle = 2;
    for (const auto& choices : asked) {
        ondrel::MeasuredCurve curve;
        if (ondrel::readMeasurement(table, "fuzz.txt", choices, curve)) continue;
        if (curve.potentials.empty() || curve.potentials.size() > 2000) std::abort();
        if (curve.potentials.size() != curve.currents.size()) std::abort();
        for (std::size_t i = 0; i < curve.potentials.size(); ++i)
            if (!std::isfinite(curve.potentials[i]) || !std::isfinite(curve.currents[i])) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    if (!ondrel::decodedText(bytes, "fuzz.txt", text)) readAsExport(text);

    std::string wide;
    if (ondrel::decodedText(asUtf16(bytes), "fuzz.txt", wide)) std::abort();  // whole characters only
    readAsExport(wide);
    if (plainAscii(bytes) && size >= 4 && wide != text + "\r\n") std::abort();
    return 0;
}
