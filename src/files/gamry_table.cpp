// Reading Gamry .DTA files: the header's scan rate and the rows of every CURVE table.
#include "files/gamry_table.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "params/number_reading.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

constexpr std::size_t kPreviewLines = 12;
constexpr const char* kMadeCycleColumn = "Cycle (CURVE table)";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The tab-separated fields of a line, each without surrounding blanks; empty fields kept.
std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = line.find('\t', at);
        fields.push_back(
            trimmed(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return fields;
}

// The fields of a table line without the empty field that its leading tab makes, and without
// the empty ones that tabs ending it make.
std::vector<std::string_view> tableFields(std::string_view line) {
    auto fields = tabFields(line);
    if (!line.empty() && line.front() == '\t') fields.erase(fields.begin());
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

bool isCurveKey(std::string_view key) {
    if (key.substr(0, 5) != "CURVE") return false;
    return std::all_of(key.begin() + 5, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The key of a line that opens a table ("CURVE1<TAB>TABLE<TAB>204"); empty for any other line.
std::string_view tableKey(std::string_view line) {
    const auto fields = tabFields(line);
    return fields.size() >= 2 && !fields[0].empty() && fields[1] == "TABLE" ? fields[0] : std::string_view();
}

// A value the instrument has not: dots or dashes alone, or the overload flags of the Over
// column, dots with a letter in place of each condition that held ("..........a").
bool isFlag(std::string_view s) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const bool dots = std::all_of(s.begin(), s.end(), [&](char c) { return c == '.' || isLetter(c); });
    const bool dashes = std::all_of(s.begin(), s.end(), [](char c) { return c == '-'; });
    return (dots && s.find('.') != std::string_view::npos) || dashes;
}

// A field of a row: a number, or empty for an empty field and for a flag; nothing for any
// other text (nan, inf, words, a number beyond the range of a double).
std::optional<std::optional<double>> valueOf(std::string_view field) {
    if (field.empty() || isFlag(field)) return std::optional<double>();
    if (const auto v = readWholeNumber(field, '.')) return std::optional<double>(*v);
    return std::nullopt;
}

// A data row: its first field is empty (the leading tab) or a number.
bool isRow(std::string_view line) {
    const auto fields = tabFields(line);
    return !fields.empty() && (fields[0].empty() || readWholeNumber(fields[0], '.').has_value());
}

std::string joined(const std::vector<std::string_view>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) line += (k == 0 ? "" : "\t") + std::string(fields[k]);
    return line;
}

// The scan rate of a header line "SCANRATE<TAB>QUANT<TAB>100<TAB>Scan Rate (mV/s)", in V/s.
std::optional<double> scanRateOf(const std::vector<std::string_view>& fields) {
    if (fields.size() < 3 || fields[0] != "SCANRATE") return std::nullopt;
    const auto value = readWholeNumber(fields[2], '.');
    if (!value || *value <= 0.0) return std::nullopt;
    const std::string description = fields.size() > 3 ? std::string(fields[3]) : std::string();
    const bool volts =
        description.find("V/s") != std::string::npos && description.find("mV/s") == std::string::npos;
    return *value * (volts ? 1.0 : 1e-3);
}

}  // namespace

bool isGamryTable(std::string_view text) {
    const auto lines = textLines(text);
    if (!lines.empty() && tabFields(lines.front())[0] == "EXPLAIN") return true;
    return std::any_of(lines.begin(), lines.end(),
                       [](std::string_view l) { return isCurveKey(tableKey(l)); });
}

Verdict readGamryTable(std::string_view text, const std::string& file, TextTable& table) {
    const std::string prefix = "Import Data: " + quotedText(file) + " ";
    const auto lines = textLines(text);
    TextTable read;
    read.delimiter = '\t';
    std::map<std::string, int> columnOf;  // by name, from 1
    int cycleColumn = 0;                  // the tables' own Cycle column
    std::vector<int> tableOfRow;          // from 1
    int tables = 0;

    std::size_t i = 0;
    while (i < lines.size()) {
        const auto fields = tabFields(lines[i]);
        if (const auto rate = scanRateOf(fields)) read.scanRate = rate;
        const std::string_view key = tableKey(lines[i]);
        ++i;
        if (key.empty()) continue;
        const bool curve = isCurveKey(key);
        if (curve) ++tables;
        // The names, then the units: lines of which no field is a number.
        const auto noNumber = [](const std::vector<std::string_view>& row) {
            return !row.empty() && std::none_of(row.begin(), row.end(), [](std::string_view f) {
                return readWholeNumber(f, '.').has_value();
            });
        };
        std::vector<std::string> names;
        std::vector<std::string> heading;  // the names and units lines, for the preview
        if (i < lines.size() && noNumber(tableFields(lines[i]))) {
            const auto nameFields = tableFields(lines[i]);
            names.assign(nameFields.begin(), nameFields.end());
            heading.push_back(joined(nameFields));
            ++i;
            if (i < lines.size() && noNumber(tableFields(lines[i]))) {
                const auto units = tableFields(lines[i]);
                heading.push_back(joined(units));
                for (std::size_t k = 0; k < names.size() && k < units.size(); ++k)
                    if (!units[k].empty()) names[k] += " (" + std::string(units[k]) + ")";
                ++i;
            }
        }
        // The columns of this table in the whole: by name, a new name a new column.
        std::vector<int> place;
        for (std::size_t k = 0; curve && k < names.size(); ++k) {
            const auto [at, added] = columnOf.try_emplace(names[k], static_cast<int>(columnOf.size()) + 1);
            if (added) read.columnNames.push_back(names[k]);
            if (cycleColumn == 0 && names[k].substr(0, 5) == "Cycle") cycleColumn = at->second;
            place.push_back(at->second);
        }
        if (columnOf.size() > kMaxTextColumns)
            return refuse(prefix + "names more than " + std::to_string(kMaxTextColumns) +
                          " columns in its CURVE tables; a text export of more than that is not read.");
        if (curve && tables == 1) read.firstLines = heading;
        for (; i < lines.size(); ++i) {
            if (trimmed(lines[i]).empty()) continue;
            if (!isRow(lines[i])) break;
            if (!curve) continue;
            const auto cells = tableFields(lines[i]);
            if (read.rows.empty()) read.headerLineCount = static_cast<int>(i);
            if (tables == 1 && read.firstLines.size() < kPreviewLines)
                read.firstLines.push_back(joined(cells));
            if (cells.size() > kMaxTextColumns)
                return refuse(prefix + "holds " + std::to_string(cells.size()) + " fields on line " +
                              std::to_string(i + 1) + "; a text export of more than " +
                              std::to_string(kMaxTextColumns) + " columns is not read.");
            std::vector<std::optional<double>> row;
            for (std::size_t k = 0; k < cells.size(); ++k) {
                const auto value = valueOf(cells[k]);
                if (!value) {
                    std::string shown(cells[k].substr(0, 40));
                    if (cells[k].size() > 40) shown += "...";
                    return refuse(prefix + "holds " + quotedText(shown) + " in field " +
                                  std::to_string(k + 1) + " of line " + std::to_string(i + 1) +
                                  ", which is not a number.");
                }
                // Fields beyond the named ones stand after all the named columns.
                const int column =
                    k < place.size() ? place[k] : static_cast<int>(columnOf.size() + (k - place.size())) + 1;
                if (static_cast<std::size_t>(column) > row.size())
                    row.resize(static_cast<std::size_t>(column));
                row[static_cast<std::size_t>(column - 1)] = *value;
                if (cells[k].find(',') != std::string_view::npos && value->has_value())
                    read.decimalMark = ',';
            }
            read.columnCount = std::max(read.columnCount, static_cast<int>(row.size()));
            read.rows.push_back(std::move(row));
            read.rowLines.push_back(static_cast<int>(i) + 1);
            tableOfRow.push_back(tables);
        }
    }
    if (read.rows.empty())
        return refuse(prefix + "is a Gamry file without a CURVE table of rows of numbers.");
    read.columnCount = std::max(read.columnCount, static_cast<int>(read.columnNames.size()));
    if (read.columnCount > static_cast<int>(kMaxTextColumns))
        return refuse(prefix + "holds more than " + std::to_string(kMaxTextColumns) +
                      " columns in its CURVE tables; a text export of more than that is not read.");
    // Several tables without a Cycle column of their own: the tables number the cycles.
    if (tables > 1 && cycleColumn == 0) {
        ++read.columnCount;
        read.columnNames.resize(static_cast<std::size_t>(read.columnCount));
        read.columnNames.back() = kMadeCycleColumn;
        for (std::size_t r = 0; r < read.rows.size(); ++r) {
            read.rows[r].resize(static_cast<std::size_t>(read.columnCount));
            read.rows[r].back() = static_cast<double>(tableOfRow[r]);
        }
    }
    if (!read.columnNames.empty()) read.columnNames.resize(static_cast<std::size_t>(read.columnCount));
    for (auto& row : read.rows) row.resize(static_cast<std::size_t>(read.columnCount));
    table = std::move(read);
    return std::nullopt;
}

}  // namespace ondrel
