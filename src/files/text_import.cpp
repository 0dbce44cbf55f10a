// Reading delimited text exports: delimiter and decimal mark, header, columns, units, cycles.
#include "files/text_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "files/gamry_table.h"
#include "params/number_reading.h"
#include "state/app_state.h"
#include "state/printed_line.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

constexpr const char* kImport = "Import Data";
constexpr std::size_t kSampledLines = 50;  // lines at the end of the file that choose the delimiter
constexpr std::size_t kPreviewLines = 12;

std::string prefixFor(const std::string& file) {
    return std::string(kImport) + ": " + quotedText(file) + " ";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The byte that ends the lines: the line feed, or the carriage return of a text that holds
// carriage returns and no line feed (as older Mac programs write).
char lineBreak(std::string_view text) {
    const bool returnsAlone =
        text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos;
    return returnsAlone ? '\r' : '\n';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines = textLines(text);
    while (!lines.empty() && trimmed(lines.back()).empty()) lines.pop_back();
    return lines;
}

// Fields parted by a tab or by two blanks or more.
std::vector<std::string_view> splitOnWideGaps(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (isBlank(line[i]) || line[i] == '\r')) ++i;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != '\t' && line[i] != '\r' &&
               !(line[i] == ' ' && i + 1 < line.size() && isBlank(line[i + 1])))
            ++i;
        if (i > begin) fields.push_back(trimmed(line.substr(begin, i - begin)));
    }
    return fields;
}

std::vector<std::string_view> splitFields(std::string_view line, char delimiter) {
    std::vector<std::string_view> fields;
    if (delimiter == ' ') {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (isBlank(line[i]) || line[i] == '\r')) ++i;
            if (i == line.size()) break;
            const std::size_t begin = i;
            while (i < line.size() && !isBlank(line[i]) && line[i] != '\r') ++i;
            fields.push_back(line.substr(begin, i - begin));
        }
        return fields;
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t end = line.find(delimiter, at);
        fields.push_back(
            trimmed(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();  // a delimiter ending the line
    return fields;
}

struct Format {
    char delimiter;
    char mark;
    bool thousands;  // digits grouped by threes with the other mark: "1.234,5" where the mark is ','
};

// Tried in this order, which wins a tie: grouped digits only where no other format reads as many.
constexpr Format kFormats[] = {{'\t', '.', false}, {'\t', ',', false}, {';', '.', false}, {';', ',', false},
                               {',', '.', false},  {' ', '.', false},  {' ', ',', false}, {'\t', '.', true},
                               {'\t', ',', true},  {';', '.', true},   {';', ',', true},  {' ', '.', true},
                               {' ', ',', true}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The field without its thousands marks when its whole part is grouped by threes ("12.345.678,9"
// gives "12345678,9"); empty when it is not.
std::optional<std::string> ungrouped(std::string_view field, char other) {
    std::string out;
    std::size_t i = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) out.push_back(field[i++]);
    // One to three digits, not beginning with 0 ("0.123" is a decimal, not a group).
    std::size_t lead = 0;
    while (i < field.size() && isDigit(field[i]) && lead < 4) {
        out.push_back(field[i++]);
        ++lead;
    }
    if (lead == 0 || lead > 3 || field[i - lead] == '0') return std::nullopt;
    int groups = 0;
    while (i < field.size() && field[i] == other) {
        ++i;
        for (int d = 0; d < 3; ++d) {
            if (i >= field.size() || !isDigit(field[i])) return std::nullopt;
            out.push_back(field[i++]);
        }
        ++groups;
    }
    if (groups == 0 || (i < field.size() && isDigit(field[i]))) return std::nullopt;
    const std::string_view rest = field.substr(i);
    if (rest.find(other) != std::string_view::npos) return std::nullopt;
    out += rest;
    return out;
}

// A field written in the format's decimal mark and no other: "1,5" is no number where the
// mark is the point, so a comma-delimited line cannot pass for blank-delimited numbers.
std::optional<double> numberIn(std::string_view field, const Format& f) {
    const char other = f.mark == '.' ? ',' : '.';
    if (field.find(other) == std::string_view::npos) return readWholeNumber(field, f.mark);
    if (!f.thousands) return std::nullopt;
    const auto plain = ungrouped(field, other);
    return plain ? readWholeNumber(*plain, f.mark) : std::nullopt;
}

// A field that stands for a value the instrument has not: dots or dashes alone.
bool isPlaceholder(std::string_view field) {
    return !field.empty() && (field.find_first_not_of('.') == std::string_view::npos ||
                              field.find_first_not_of('-') == std::string_view::npos);
}

// The fields of a line as numbers; empty when a field that is not empty is no number or no
// field holds a number. `bad`, when given, receives the first field that is no number.
std::optional<std::vector<std::optional<double>>> rowOf(std::string_view line, const Format& f,
                                                        std::string_view* bad = nullptr,
                                                        std::size_t* badField = nullptr) {
    const auto fields = splitFields(line, f.delimiter);
    std::vector<std::optional<double>> row;
    bool any = false;
    for (const auto field : fields) {
        if (field.empty() || isPlaceholder(field)) {
            row.emplace_back();
            continue;
        }
        const auto value = numberIn(field, f);
        if (!value) {
            if (bad) *bad = field;
            if (badField) *badField = row.size() + 1;
            return std::nullopt;
        }
        row.push_back(value);
        any = true;
    }
    if (!any) return std::nullopt;
    return row;
}

// The units a column name can give, with the quantity they measure and their scale to V or A.
struct KnownUnit {
    const char* name;  // with the micro sign written as u
    bool volts;
    double scale;
};
constexpr KnownUnit kUnits[] = {{"V", true, 1.0},    {"mV", true, 1e-3},  {"uV", true, 1e-6},
                                {"A", false, 1.0},   {"mA", false, 1e-3}, {"uA", false, 1e-6},
                                {"nA", false, 1e-9}, {"pA", false, 1e-12}};

// The micro sign as UTF-8 (U+00B5, or the Greek mu U+03BC) or as the Latin-1 byte, written u.
std::string withPlainMicro(std::string unit) {
    for (const std::string micro : {"\xC2\xB5", "\xCE\xBC", "\xB5"})
        for (std::size_t at = unit.find(micro); at != std::string::npos; at = unit.find(micro))
            unit.replace(at, micro.size(), "u");
    return unit;
}

std::optional<KnownUnit> knownUnit(std::string_view text) {
    const std::string unit = withPlainMicro(std::string(trimmed(text)));
    for (const KnownUnit& u : kUnits)
        if (unit == u.name) return u;
    // Units in other cases than the usual ("MV", "ua") are not guessed at, except V and A alone.
    if (unit == "v") return kUnits[0];
    if (unit == "a") return kUnits[3];
    return std::nullopt;
}

bool isWordBreak(char c) { return isBlank(c) || c == '(' || c == '['; }

// The name without the reference electrode that follows "vs" or "versus": within brackets up
// to their end ("E (V vs. Ag/AgCl)"), else the one word after it ("E vs. SCE / V"). Brackets
// left empty go with it.
std::string withoutReference(std::string n) {
    const std::string low = lowered(n);
    for (std::size_t at = 0; at < low.size(); ++at) {
        if (at > 0 && !isWordBreak(low[at - 1])) continue;
        std::size_t end = at;
        if (low.compare(at, 6, "versus") == 0)
            end += 6;
        else if (low.compare(at, 2, "vs") == 0)
            end += 2;
        else
            continue;
        if (end < low.size() && low[end] == '.') ++end;
        if (end < low.size() && !isBlank(low[end])) continue;  // a word that begins with "vs"
        int depth = 0;
        for (std::size_t k = 0; k < at; ++k)
            depth += low[k] == '(' || low[k] == '[' ? 1 : low[k] == ')' || low[k] == ']' ? -1 : 0;
        if (depth > 0) {
            while (end < low.size() && low[end] != ')' && low[end] != ']') ++end;
        } else {
            while (end < low.size() && isBlank(low[end])) ++end;
            while (end < low.size() && !isBlank(low[end]) && low[end] != ',' && low[end] != '(' &&
                   low[end] != '[')
                ++end;
        }
        n.erase(at, end - at);
        break;
    }
    std::string out(trimmed(n));
    // "E (vs. SCE)" leaves "E ()".
    for (const char* empty : {"()", "[]"}) {
        const std::size_t at = out.rfind(empty[0]);
        if (at != std::string::npos && out.back() == empty[1] &&
            trimmed(std::string_view(out).substr(at + 1, out.size() - at - 2)).empty())
            out = std::string(trimmed(std::string_view(out).substr(0, at)));
    }
    return out;
}

// A column name parted into its name and its unit: the unit in the last parentheses or
// brackets, after the last slash or comma, the whole name when it is a unit, or its last word
// when that is a unit with a prefix ("Potential in mV"); else no unit.
struct NameParts {
    std::string base;
    std::string unit;
};
NameParts partsOf(const std::string& name) {
    const std::string n = withoutReference(std::string(trimmed(name)));
    const auto at = [&](std::size_t from, std::size_t skip) {
        return NameParts{std::string(trimmed(std::string_view(n).substr(0, from))),
                         std::string(trimmed(std::string_view(n).substr(from + skip)))};
    };
    if (!n.empty() && (n.back() == ')' || n.back() == ']')) {
        const std::size_t open = n.rfind(n.back() == ')' ? '(' : '[');
        if (open != std::string::npos) {
            NameParts parts = at(open, 1);
            parts.unit.pop_back();
            parts.unit = std::string(trimmed(parts.unit));
            return parts;
        }
    }
    for (const char mark : {'/', ','}) {
        const std::size_t found = n.rfind(mark);
        if (found != std::string::npos) return at(found, 1);
    }
    if (knownUnit(n)) return {"", n};
    // A last word of V or A alone is left to the name: "Potential channel A".
    const std::size_t blank = n.find_last_of(" \t");
    const auto last =
        blank == std::string::npos ? std::nullopt : knownUnit(std::string_view(n).substr(blank + 1));
    if (last && last->scale != 1.0) return at(blank, 1);
    return {n, ""};
}

// The part of a column name that names the unit.
std::string unitOf(const std::string& name) { return partsOf(name).unit; }

// The name without its unit, lower case.
std::string baseOf(const std::string& name) { return lowered(partsOf(name).base); }

// A name that is a unit of the potential or the current alone: "V", "(mA)".
std::optional<KnownUnit> unitAlone(const std::string& name) {
    const NameParts parts = partsOf(name);
    return parts.base.empty() ? knownUnit(parts.unit) : std::nullopt;
}

// Letters and digits only.
std::string keyOf(const std::string& base) {
    std::string key;
    for (char c : base)
        if (std::isalnum(static_cast<unsigned char>(c))) key.push_back(c);
    return key;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool namesPotential(const std::string& name) {
    const std::string base = baseOf(name);
    const std::string key = keyOf(base);
    const auto alone = unitAlone(name);
    return contains(base, "potential") || contains(base, "voltage") || key == "e" || key == "ewe" ||
           key == "u" || key == "ev" || key == "vf" || (alone && alone->volts);
}

bool namesCurrent(const std::string& name) {
    const std::string base = baseOf(name);
    const std::string key = keyOf(base);
    const auto alone = unitAlone(name);
    return (contains(base, "current") && !contains(base, "range") && !contains(base, "density")) ||
           key == "i" || key == "iwe" || key == "ia" || key == "im" || (alone && !alone->volts);
}

bool namesCycle(const std::string& name) {
    const std::string base = baseOf(name);
    return (contains(base, "scan") || contains(base, "cycle") || contains(base, "sweep")) &&
           !contains(base, "rate");
}

// The scale of a time column's values to seconds: "Time", "T", "t", "Elapsed Time", "Time (s)",
// "t/ms", "Time (min)"; empty for a name that is not a time's, or a time in an unknown unit.
std::optional<double> timeScale(const std::string& name) {
    const std::string key = keyOf(baseOf(name));
    if (key != "t" && key != "time" && key != "elapsedtime" && key != "timeelapsed") return std::nullopt;
    const std::string unit = withPlainMicro(unitOf(name));
    if (unit.empty() || unit == "s" || unit == "sec") return 1.0;
    if (unit == "ms") return 1e-3;
    if (unit == "us") return 1e-6;
    if (unit == "min") return 60.0;
    if (unit == "h") return 3600.0;
    return std::nullopt;
}

std::string columnLabel(const TextTable& table, int column) {
    std::string label = "column " + std::to_string(column);
    if (column >= 1 && column <= static_cast<int>(table.columnNames.size()) &&
        !table.columnNames[static_cast<std::size_t>(column - 1)].empty())
        label += " " + quotedText(table.columnNames[static_cast<std::size_t>(column - 1)]);
    return label;
}

std::string listOf(const TextTable& table, const std::vector<int>& columns) {
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i)
        text += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + columnLabel(table, columns[i]);
    return text;
}

// A column by its number from 1 or by its header name (with or without the unit).
std::optional<int> findColumn(const TextTable& table, const std::string& wanted) {
    int number = 0;
    bool digits = !wanted.empty();
    for (char c : wanted) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits && wanted.size() <= 4) {
        number = std::stoi(wanted);
        if (number >= 1 && number <= table.columnCount) return number;
        return std::nullopt;
    }
    const std::string w = lowered(trimmed(wanted));
    for (std::size_t i = 0; i < table.columnNames.size(); ++i)
        if (lowered(trimmed(table.columnNames[i])) == w) return static_cast<int>(i) + 1;
    for (std::size_t i = 0; i < table.columnNames.size(); ++i)
        if (baseOf(table.columnNames[i]) == w) return static_cast<int>(i) + 1;
    return std::nullopt;
}

// The fields of a header line. Names of blank-delimited columns hold blanks of their own
// ("Potential (mV)  Current (uA)"): there, two blanks or more part the names when single
// ones part more fields than the table has columns.
std::vector<std::string_view> headerFields(std::string_view line, const TextTable& table) {
    auto fields = splitFields(line, table.delimiter);
    if (table.delimiter == ' ' && static_cast<int>(fields.size()) > table.columnCount) {
        auto wide = splitOnWideGaps(line);
        if (wide.size() >= 2) fields = std::move(wide);
    }
    return fields;
}

bool hasLetter(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
}

// A line of units under the names ("V", "(mA)", "s", "#", "V vs. Ref."): every field a short
// word, and at least one a unit of the potential or the current.
bool isUnitsLine(const std::vector<std::string>& fields) {
    bool any = false;
    for (const auto& field : fields) {
        if (unitAlone(field)) {
            any = true;
            continue;
        }
        const std::string word = withoutReference(field);
        if (word.size() > 4 || word.find_first_of(" \t") != std::string::npos) return false;
    }
    return any;
}

// Whether a header line names a unit that scales the potential or the current ("mV", "µA").
bool namesScaledUnit(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const auto inWord = [&](std::size_t k) {
            const auto u = static_cast<unsigned char>(line[k]);
            return std::isalnum(u) || u >= 0x80;
        };
        while (i < line.size() && !inWord(i)) ++i;
        const std::size_t begin = i;
        while (i < line.size() && inWord(i)) ++i;
        const auto unit = knownUnit(line.substr(begin, i - begin));
        if (i > begin && unit && unit->scale != 1.0) return true;
    }
    return false;
}

// A name with the unit of another field in parentheses, as names usually carry it: "E (mV)".
std::string withUnit(std::string_view name, std::string_view unit) {
    unit = trimmed(unit);
    if (unit.empty()) return std::string(trimmed(name));
    const bool bracketed = unit.front() == '(' || unit.front() == '[';
    return std::string(trimmed(std::string(trimmed(name)) + " " +
                               (bracketed ? std::string(unit) : "(" + std::string(unit) + ")")));
}

// The column names: the last header line (with a letter in it) that splits into as many
// fields as a row or fewer, or into a name and a unit by turns for each column ("Potential,
// mV,Current, uA"). A line of units alone takes the names of the line above it. A last
// header line that names units but gave no names is noted, so that its units are not
// passed over in silence.
void nameColumns(const std::vector<std::string_view>& lines, TextTable& table) {
    const auto columns = static_cast<std::size_t>(table.columnCount);
    int namesLine = -1;
    for (int h = table.headerLineCount - 1; h >= 0 && namesLine < 0; --h) {
        const std::string_view line = lines[static_cast<std::size_t>(h)];
        if (!hasLetter(line)) continue;
        const auto fields = headerFields(line, table);
        if (fields.size() >= 2 && fields.size() <= columns) {
            table.columnNames.assign(fields.begin(), fields.end());
            namesLine = h;
        } else if (fields.size() == 2 * columns) {
            bool paired = true;
            for (std::size_t k = 1; k < fields.size() && paired; k += 2)
                paired = unitAlone(std::string(fields[k])).has_value();
            if (!paired) continue;
            for (std::size_t k = 0; k < fields.size(); k += 2)
                table.columnNames.push_back(withUnit(fields[k], fields[k + 1]));
            namesLine = h;
        }
    }
    if (namesLine > 0 && isUnitsLine(table.columnNames)) {
        const std::string_view above = lines[static_cast<std::size_t>(namesLine - 1)];
        const auto names = headerFields(above, table);
        std::vector<std::string> aboveNames(names.begin(), names.end());
        if (hasLetter(above) && names.size() == table.columnNames.size() && !isUnitsLine(aboveNames))
            for (std::size_t k = 0; k < names.size(); ++k)
                table.columnNames[k] = withUnit(aboveNames[k], table.columnNames[k]);
    }
    if (!table.columnNames.empty()) table.columnNames.resize(columns);
    table.namesLine = namesLine + 1;

    int last = table.headerLineCount - 1;
    while (last >= 0 && trimmed(lines[static_cast<std::size_t>(last)]).empty()) --last;
    if (last >= 0 && last != namesLine && namesScaledUnit(lines[static_cast<std::size_t>(last)]))
        table.unplacedUnitsLine = last + 1;
}

// The numbers of the cycles that hold data, at most 20 of them named.
std::string numbersWithData(const std::vector<Cycle>& cycles) {
    std::string numbers;
    int named = 0;
    int more = 0;
    for (const Cycle& c : cycles) {
        if (c.points == 0) continue;
        if (named == 20) {
            ++more;
            continue;
        }
        numbers += (named == 0 ? "" : ", ") + std::to_string(c.number);
        ++named;
    }
    if (more > 0) numbers += " and " + std::to_string(more) + " more";
    return named == 0 ? std::string("none") : numbers;
}

// Scans side by side: names of the potential and the current by turns, two pairs or more, and
// no cycle column. Their names come from the line above the names, one at the start of each
// pair ("CV I vs E Scan 1,,CV I vs E Scan 2").
void findScans(const std::vector<std::string_view>& lines, TextTable& table) {
    const auto& names = table.columnNames;
    const std::size_t n = names.size();
    if (n < 4 || n % 2 != 0 || table.columnCount != static_cast<int>(n)) return;
    for (std::size_t k = 0; k < n; ++k)
        if (namesCycle(names[k]) || !(k % 2 == 0 ? namesPotential(names[k]) : namesCurrent(names[k]))) return;
    std::vector<std::string_view> above;
    if (table.namesLine >= 2)
        above = splitFields(lines[static_cast<std::size_t>(table.namesLine - 2)], table.delimiter);
    for (std::size_t k = 0; k < n; k += 2)
        table.scans.push_back({static_cast<int>(k) + 1, static_cast<int>(k) + 2,
                               k < above.size() ? std::string(above[k]) : std::string()});
}

std::optional<double> cell(const TextTable& table, std::size_t row, int column) {
    const auto& r = table.rows[row];
    const auto c = static_cast<std::size_t>(column - 1);
    return c < r.size() ? r[c] : std::nullopt;
}

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string withoutByteOrderMarks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t mark = text.find(kUtf8ByteOrderMark, at);
        out += text.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at);
        if (mark == std::string_view::npos) break;
        at = mark + kUtf8ByteOrderMark.size();
    }
    return out;
}

bool isControl(unsigned char u) { return (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F; }

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto u = static_cast<unsigned char>(s[i]);
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (u < 0x80) {
            ++i;
            continue;
        }
        if (u >= 0xC2 && u <= 0xDF) {
            more = 1;
        } else if (u >= 0xE0 && u <= 0xEF) {
            more = 2;
            if (u == 0xE0) low = 0xA0;   // no overlong forms
            if (u == 0xED) high = 0x9F;  // no surrogates
        } else if (u >= 0xF0 && u <= 0xF4) {
            more = 3;
            if (u == 0xF0) low = 0x90;
            if (u == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Windows-1252 at 0x80..0x9F; 0 where it has no character (the byte is then taken as Latin-1).
constexpr char16_t kWindows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 1 for UTF-16 little endian, 2 for big endian, 0 for neither: by the byte-order mark, or by
// the start of the file holding ASCII characters each with a zero byte on the same side.
int utf16Order(std::string_view bytes, std::size_t& skip) {
    skip = 2;
    if (bytes.substr(0, 2) == "\xFF\xFE") return 1;
    if (bytes.substr(0, 2) == "\xFE\xFF") return 2;
    skip = 0;
    const std::size_t n = std::min<std::size_t>(bytes.size(), 512) & ~std::size_t{1};
    if (n < 4) return 0;
    bool little = true;
    bool big = true;
    for (std::size_t i = 0; i < n; i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        little = little && b == 0 && a != 0 && a < 0x80;
        big = big && a == 0 && b != 0 && b < 0x80;
    }
    return little ? 1 : big ? 2 : 0;
}

}  // namespace

std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    const char lineEnd = lineBreak(text);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find(lineEnd, at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(at, stop - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return lines;
}

Verdict decodedText(std::string_view bytes, const std::string& file, std::string& text) {
    std::size_t skip = 0;
    if (const int order = utf16Order(bytes, skip)) {
        const std::string prefix = prefixFor(file) + "is UTF-16 text that ";
        const std::string_view units = bytes.substr(skip);
        if (units.size() % 2 != 0) return refuse(prefix + "ends in half a character.");
        const auto unitAt = [&](std::size_t k) {
            const auto a = static_cast<unsigned char>(units[2 * k]);
            const auto b = static_cast<unsigned char>(units[2 * k + 1]);
            return static_cast<char32_t>(order == 1 ? a | (b << 8) : (a << 8) | b);
        };
        std::string out;
        out.reserve(units.size() / 2);
        const std::size_t count = units.size() / 2;
        for (std::size_t k = 0; k < count; ++k) {
            char32_t c = unitAt(k);
            if (c >= 0xD800 && c <= 0xDFFF) {
                const char32_t next = k + 1 < count ? unitAt(k + 1) : 0;
                if (c > 0xDBFF || next < 0xDC00 || next > 0xDFFF)
                    return refuse(prefix + "holds half a character at byte " +
                                  std::to_string(skip + 2 * k + 1) + ".");
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++k;
            }
            if (c != kByteOrderMark) appendUtf8(out, c);
        }
        text = std::move(out);
        return std::nullopt;
    }
    std::string unmarked;  // a mark may also stand alone on the last line
    if (bytes.find(kUtf8ByteOrderMark) != std::string_view::npos) {
        unmarked = withoutByteOrderMarks(bytes);
        bytes = unmarked;
    }
    const bool control = std::any_of(bytes.begin(), bytes.end(),
                                     [](char c) { return isControl(static_cast<unsigned char>(c)); });
    if (isValidUtf8(bytes) || control) {
        text = std::string(bytes);  // a file with control bytes is left for the readings to refuse
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const char32_t wide =
            u >= 0x80 && u < 0xA0 && kWindows1252[u - 0x80] != 0 ? kWindows1252[u - 0x80] : u;
        appendUtf8(out, wide);
    }
    text = std::move(out);
    return std::nullopt;
}

Verdict readTextTable(std::string_view text, const std::string& file, TextTable& table, int* firstRow) {
    const std::string prefix = prefixFor(file);
    if (firstRow) *firstRow = 0;
    // Byte-order marks, also one alone on a line (which leaves it blank).
    std::string unmarked;
    if (text.find(kUtf8ByteOrderMark) != std::string_view::npos) {
        unmarked = withoutByteOrderMarks(text);
        text = unmarked;
    }
    {
        const char lineEnd = lineBreak(text);
        int line = 1;
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == lineEnd) ++line;
            if (isControl(u))
                return refuse(prefix + "is not a text file: line " + std::to_string(line) +
                              " holds control bytes.");
        }
    }
    if (isGamryTable(text)) {
        if (auto refusal = readGamryTable(text, file, table)) return refusal;
        if (firstRow) *firstRow = table.headerLineCount + 1;
        return std::nullopt;
    }
    const std::vector<std::string_view> lines = splitLines(text);

    // The format that reads the most of the last lines as rows of two fields or more.
    std::vector<std::string_view> sample;
    for (auto it = lines.rbegin(); it != lines.rend() && sample.size() < kSampledLines; ++it)
        if (!trimmed(*it).empty()) sample.push_back(*it);
    const Format* best = nullptr;
    std::size_t bestScore = 0;
    for (const Format& f : kFormats) {
        std::size_t score = 0;
        for (const auto line : sample) {
            const auto row = rowOf(line, f);
            if (row && row->size() >= 2) ++score;
        }
        if (score > bestScore) {
            bestScore = score;
            best = &f;
        }
    }
    if (!best) return refuse(prefix + "holds no lines of two or more numbers.");

    TextTable read;
    read.delimiter = best->delimiter;
    read.decimalMark = best->mark;
    read.thousands = best->thousands;
    for (std::size_t i = 0; i < lines.size() && i < kPreviewLines; ++i)
        read.firstLines.emplace_back(lines[i]);
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        const auto row = rowOf(lines[i], *best);
        if (row && row->size() >= 2) break;
    }
    read.headerLineCount = static_cast<int>(i);
    if (firstRow) *firstRow = read.headerLineCount + 1;
    for (; i < lines.size(); ++i) {
        if (trimmed(lines[i]).empty()) continue;
        std::string_view bad;
        std::size_t badField = 0;
        auto row = rowOf(lines[i], *best, &bad, &badField);
        if (!row) {
            const std::string_view culprit = badField != 0 ? bad : trimmed(lines[i]);
            std::string shown(culprit.substr(0, 40));
            if (culprit.size() > 40) shown += "...";
            if (badField == 0)
                return refuse(prefix + "holds " + quotedText(shown) + " on line " + std::to_string(i + 1) +
                              ", which is not a row of numbers like the lines above it.");
            return refuse(prefix + "holds " + quotedText(shown) + " in field " + std::to_string(badField) +
                          " of line " + std::to_string(i + 1) +
                          ", which is not a number like the fields above it.");
        }
        // Blank-delimited rows cannot leave a field empty: each holds as many numbers as the first.
        if (read.delimiter == ' ' && !read.rows.empty() && row->size() != read.rows.front().size())
            return refuse(prefix + "holds " + std::to_string(row->size()) + " numbers on line " +
                          std::to_string(i + 1) + " where the lines above hold " +
                          std::to_string(read.rows.front().size()) + ".");
        if (row->size() > kMaxTextColumns)
            return refuse(prefix + "holds " + std::to_string(row->size()) + " fields on line " +
                          std::to_string(i + 1) + "; a text export of more than " +
                          std::to_string(kMaxTextColumns) + " columns is not read.");
        read.columnCount = std::max(read.columnCount, static_cast<int>(row->size()));
        read.rows.push_back(std::move(*row));
        read.rowLines.push_back(static_cast<int>(i) + 1);
    }
    for (auto& row : read.rows) row.resize(static_cast<std::size_t>(read.columnCount));
    nameColumns(lines, read);
    findScans(lines, read);
    table = std::move(read);
    return std::nullopt;
}

std::optional<double> unitScale(const std::string& columnName, bool potential) {
    const std::string unit = unitOf(columnName);
    if (unit.empty()) return 1.0;
    const auto known = knownUnit(unit);
    if (known && known->volts == potential) return known->scale;
    return std::nullopt;
}

ColumnGuess guessColumns(const TextTable& table) {
    ColumnGuess guess;
    if (!table.scans.empty()) {
        // Scans side by side: the columns of the last complete one, else of the last.
        const auto scan = lastCompleteCycle(scansOf(table)).value_or(static_cast<int>(table.scans.size()));
        const ScanColumns& pair = table.scans[static_cast<std::size_t>(scan - 1)];
        guess.potential = pair.potential;
        guess.current = pair.current;
        guess.potentialSure = guess.currentSure = true;
        return guess;
    }
    std::vector<int> potentials;
    std::vector<int> currents;
    for (std::size_t i = 0; i < table.columnNames.size(); ++i) {
        const std::string& name = table.columnNames[i];
        const int column = static_cast<int>(i) + 1;
        if (namesCycle(name)) {
            if (guess.cycle == 0) guess.cycle = column;
        } else if (timeScale(name)) {
            if (guess.time == 0) guess.time = column;
        } else if (namesPotential(name)) {
            potentials.push_back(column);
        } else if (namesCurrent(name)) {
            currents.push_back(column);
        }
    }
    if (potentials.size() == 1) guess.potential = potentials.front();
    if (currents.size() == 1) guess.current = currents.front();
    if (table.columnCount == 2 && potentials.size() <= 1 && currents.size() <= 1 && guess.cycle == 0) {
        // Two columns: the one not named is the other quantity, potential first.
        if (guess.potential == 0 && guess.current == 0) {
            guess.potential = 1;
            guess.current = 2;
        } else if (guess.potential == 0) {
            guess.potential = 3 - guess.current;
        } else if (guess.current == 0) {
            guess.current = 3 - guess.potential;
        }
    }
    if (guess.potential != 0 && guess.potential == guess.current) guess.current = 0;
    guess.potentialSure = guess.potential != 0;
    guess.currentSure = guess.current != 0;

    if (potentials.size() > 1)
        guess.ambiguity = "has more than one potential column (" + listOf(table, potentials) + ")";
    else if (currents.size() > 1)
        guess.ambiguity = "has more than one current column (" + listOf(table, currents) + ")";
    else if (guess.potential == 0 && guess.current == 0)
        guess.ambiguity = table.columnNames.empty() ? "has " + std::to_string(table.columnCount) +
                                                          " columns and no header line that names them"
                                                    : "has no header names for the potential and the current";
    else if (guess.potential == 0)
        guess.ambiguity = "has no header name for the potential";
    else if (guess.current == 0)
        guess.ambiguity = "has no header name for the current";
    if (!guess.ambiguity.empty() && potentials.size() > 1) guess.potential = potentials.front();
    if (!guess.ambiguity.empty() && currents.size() > 1) guess.current = currents.front();
    return guess;
}

std::vector<Cycle> cyclesOf(const TextTable& table, int cycleColumn, int potentialColumn, int currentColumn) {
    std::vector<Cycle> cycles;
    std::map<int, std::size_t> indexOf;
    if (cycleColumn == 0) return cycles;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto value = cell(table, r, cycleColumn);
        if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e6) continue;
        const int number = static_cast<int>(std::lround(*value));
        // In the order they first appear; a column of a new value every row stays quick.
        const auto [at, added] = indexOf.try_emplace(number, cycles.size());
        if (added) cycles.push_back({number, 0});
        if (potentialColumn != 0 && currentColumn != 0 && cell(table, r, potentialColumn) &&
            cell(table, r, currentColumn))
            ++cycles[at->second].points;
    }
    return cycles;
}

std::vector<Cycle> scansOf(const TextTable& table) {
    std::vector<Cycle> scans;
    for (std::size_t k = 0; k < table.scans.size(); ++k) {
        Cycle scan{static_cast<int>(k) + 1, 0};
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            if (cell(table, r, table.scans[k].potential) && cell(table, r, table.scans[k].current))
                ++scan.points;
        scans.push_back(scan);
    }
    return scans;
}

std::optional<int> lastCompleteCycle(const std::vector<Cycle>& cycles) {
    int longest = 0;
    for (const Cycle& c : cycles) longest = std::max(longest, c.points);
    for (auto it = cycles.rbegin(); it != cycles.rend(); ++it)
        if (it->points > 0 && 10 * it->points >= 9 * longest) return it->number;
    return std::nullopt;
}

int firstMovement(const std::vector<double>& x) {
    const std::size_t n = x.size();
    if (n < 2) return 0;
    // The noise of the potentials from their second differences, which a steady sweep leaves at
    // zero: the median of their magnitudes is 0.6745 sqrt(6) sigma for Gaussian noise.
    double sigma = 0.0;
    if (n >= 3) {
        std::vector<double> d2;
        d2.reserve(n - 2);
        for (std::size_t k = 1; k + 1 < n; ++k) d2.push_back(std::fabs(x[k + 1] - 2.0 * x[k] + x[k - 1]));
        auto middle = d2.begin() + static_cast<std::ptrdiff_t>(d2.size() / 2);
        std::nth_element(d2.begin(), middle, d2.end());
        sigma = *middle / (0.6745 * std::sqrt(6.0));
    }
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    // Five sigma, but at most 5 % of the range: a few points, mostly at vertices, or a staircase
    // overstate the noise, and noise beyond that would hide the curve itself.
    const double threshold = std::min(5.0 * sigma, 0.05 * (*high - *low));
    for (std::size_t k = 1; k < n; ++k) {
        const double moved = x[k] - x[0];
        if (std::fabs(moved) > threshold) return moved > 0.0 ? 1 : -1;
    }
    return 0;
}

std::string incompleteness(const std::vector<double>& x, const std::string& what, int points, int longest) {
    if (longest > 0) {
        if (10 * points >= 9 * longest) return {};
        return what + " is incomplete: it holds " + std::to_string(points) +
               " points where the longest holds " + std::to_string(longest) + ".";
    }
    const std::size_t n = x.size();
    const int out = firstMovement(x);
    if (n < 3 || out == 0) return {};
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    const double tolerance = 0.05 * (*high - *low);
    // The first vertex, as the sweep is taken; then whether the potentials turned back from it.
    std::size_t far = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (out * (x[i] - x[far]) > 0.0) far = i;
    if (std::fabs(x[n - 1] - x[far]) <= tolerance) return {};
    // The direction of the last sweep, from the end backwards; short of the start on the way to it.
    const int last = -firstMovement(std::vector<double>(x.rbegin(), x.rend()));
    const double gap = x[0] - x[n - 1];
    if (std::fabs(gap) <= tolerance || last * gap <= 0.0) return {};
    return what + " is incomplete: it ends at " + formatBrief(x[n - 1]) + " V, short of its start at " +
           formatBrief(x[0]) + " V.";
}

Verdict readMeasurement(const TextTable& table, const std::string& file, const TextImportChoices& choices,
                        MeasuredCurve& curve) {
    const std::string prefix = prefixFor(file);
    const ColumnGuess guess = guessColumns(table);
    MeasuredCurve read;
    read.scanRate = table.scanRate;

    // Scans side by side: the scan chosen alone gives its columns.
    TextImportChoices asked = choices;
    const std::vector<Cycle> scans = scansOf(table);
    std::optional<int> scan;
    if (!scans.empty() && asked.potentialColumn.empty() && asked.currentColumn.empty()) {
        scan = asked.cycle ? asked.cycle : lastCompleteCycle(scans);
        if (!scan) return refuse(prefix + "holds no potential and current in any of its scans.");
        if (*scan < 1 || *scan > static_cast<int>(scans.size()) ||
            scans[static_cast<std::size_t>(*scan - 1)].points == 0)
            return refuse(prefix + "has no scan " + std::to_string(*scan) +
                          " with a potential and a current (its scans with data: " + numbersWithData(scans) +
                          ").");
        const ScanColumns& pair = table.scans[static_cast<std::size_t>(*scan - 1)];
        asked.potentialColumn = std::to_string(pair.potential);
        asked.currentColumn = std::to_string(pair.current);
    }

    // The columns: the user's, else the header's when it is not ambiguous.
    const auto choose = [&](const std::string& given, int guessed, bool sure, const char* what,
                            int& column) -> Verdict {
        if (!given.empty()) {
            const auto found = findColumn(table, given);
            if (!found)
                return refuse(prefix + "has no column " + quotedText(given) + " for the " + what +
                              " (it has " + std::to_string(table.columnCount) + " columns).");
            column = *found;
            return std::nullopt;
        }
        if (!sure || guessed == 0)
            return refuse(
                prefix +
                (guess.ambiguity.empty() ? std::string("has no column for the ") + what : guess.ambiguity) +
                "; choose the potential and current columns (columns=P,C).");
        column = guessed;
        return std::nullopt;
    };
    if (auto refusal = choose(asked.potentialColumn, guess.potential, guess.potentialSure, "potential",
                              read.potentialColumn))
        return refusal;
    if (auto refusal =
            choose(asked.currentColumn, guess.current, guess.currentSure, "current", read.currentColumn))
        return refusal;
    if (read.potentialColumn == read.currentColumn)
        return refuse(prefix + "cannot give the potential and the current from one column (" +
                      columnLabel(table, read.potentialColumn) + ").");
    // Columns given in a table of scans: the scan they are, and a cycle given beside them must be it.
    if (!scans.empty() && !scan) {
        for (std::size_t k = 0; k < table.scans.size(); ++k)
            if (table.scans[k].potential == read.potentialColumn &&
                table.scans[k].current == read.currentColumn)
                scan = static_cast<int>(k) + 1;
        if (asked.cycle && scan && *asked.cycle != *scan)
            return refuse(prefix + "holds scan " + std::to_string(*scan) + " in " +
                          columnLabel(table, read.potentialColumn) + " and " +
                          columnLabel(table, read.currentColumn) + ", not scan " +
                          std::to_string(*asked.cycle) +
                          "; choose the scan alone (cycle=N) or its columns (columns=P,C).");
        if (asked.cycle && !scan)
            return refuse(prefix + "holds its scans side by side, and " +
                          columnLabel(table, read.potentialColumn) + " and " +
                          columnLabel(table, read.currentColumn) +
                          " are not the two columns of one scan; choose the scan alone (cycle=N).");
    }

    const auto nameOf = [&](int column) {
        return column <= static_cast<int>(table.columnNames.size())
                   ? table.columnNames[static_cast<std::size_t>(column - 1)]
                   : std::string();
    };
    // A unit the header gives and the reading cannot take is refused, never taken as V or A.
    for (const auto& [column, potential] :
         {std::pair{read.potentialColumn, true}, std::pair{read.currentColumn, false}}) {
        if (unitScale(nameOf(column), potential)) continue;
        return refuse(prefix + "gives " + columnLabel(table, column) + " in " +
                      (potential ? "a unit that is not V, mV or \xC2\xB5V, so it cannot be the potential."
                                 : "a unit that is not A, mA, \xC2\xB5"
                                   "A, nA or pA, so it cannot be the current."));
    }
    if (table.unplacedUnitsLine != 0)
        for (const int column : {read.potentialColumn, read.currentColumn})
            if (unitOf(nameOf(column)).empty())
                return refuse(prefix + "names units on line " + std::to_string(table.unplacedUnitsLine) +
                              " that its column names do not hold, so the unit of " +
                              columnLabel(table, column) +
                              " is not known; name each column with its unit, such as \"Potential (mV)\".");
    const double potentialScale = *unitScale(nameOf(read.potentialColumn), true);
    const double currentScale = *unitScale(nameOf(read.currentColumn), false);

    // The cycle: the user's, else the last complete one.
    const std::vector<Cycle> cycles = cyclesOf(table, guess.cycle, read.potentialColumn, read.currentColumn);
    if (scan) {
        read.cycle = scan;
        read.scanPair = true;
    } else if (!scans.empty()) {
        // Columns of no one scan, as the user chose them: the whole file.
    } else if (guess.cycle == 0) {
        if (choices.cycle && *choices.cycle != 0 && *choices.cycle != 1)
            return refuse(prefix + "has no scan or cycle column, so it holds one cycle only.");
    } else {
        read.cycle = choices.cycle ? choices.cycle : lastCompleteCycle(cycles);
        if (!read.cycle)
            return refuse(prefix + "holds no potential and current in any cycle of " +
                          columnLabel(table, guess.cycle) + ".");
        const auto it = std::find_if(cycles.begin(), cycles.end(),
                                     [&read](const Cycle& c) { return c.number == *read.cycle; });
        if (it == cycles.end())
            return refuse(prefix + "has no cycle " + std::to_string(*read.cycle) + " in " +
                          columnLabel(table, guess.cycle) +
                          " (its cycles with data: " + numbersWithData(cycles) + ").");
        if (it->points == 0)
            return refuse(prefix + "holds no potential and current in cycle " + std::to_string(*read.cycle) +
                          " (its cycles with data: " + numbersWithData(cycles) + ").");
    }

    // The time of each point, where a column names it (and is neither of the two chosen).
    const int timeColumn =
        guess.time != read.potentialColumn && guess.time != read.currentColumn ? guess.time : 0;
    const double timeUnit = timeColumn ? timeScale(nameOf(timeColumn)).value_or(1.0) : 1.0;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> times;
    bool timed = timeColumn != 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (read.cycle && !read.scanPair) {
            const auto value = cell(table, r, guess.cycle);
            if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e6 ||
                std::lround(*value) != *read.cycle)
                continue;
        }
        const auto e = cell(table, r, read.potentialColumn);
        const auto i = cell(table, r, read.currentColumn);
        if (!e || !i) continue;
        x.push_back(*e * potentialScale);
        y.push_back(*i * currentScale);
        if (timed) {
            const auto t = cell(table, r, timeColumn);
            timed = t && std::isfinite(*t * timeUnit);  // a point without its time: no times at all
            if (timed) times.push_back(*t * timeUnit);
        }
    }
    if (x.empty()) return refuse(prefix + "holds no row with both a potential and a current.");
    read.pointsRead = x.size();

    // A cycle broken off: fewer points than the others, or a single one that stops short.
    {
        const std::vector<Cycle>& all = read.scanPair ? scans : cycles;
        int withData = 0;
        int longest = 0;
        for (const Cycle& c : all) {
            withData += c.points > 0 ? 1 : 0;
            longest = std::max(longest, c.points);
        }
        const std::string what = !read.cycle     ? std::string("The scan")
                                 : read.scanPair ? "Scan " + std::to_string(*read.cycle)
                                                 : "Cycle " + std::to_string(*read.cycle);
        read.incomplete = incompleteness(x, what, static_cast<int>(x.size()), withData > 1 ? longest : 0);
    }

    // The program's sign: the current of the first sweep positive in either direction.
    read.sign = choices.sign.value_or(table.headerLineCount == 0 && table.columnCount == 2
                                          ? CurrentSign::AsIs
                                          : CurrentSign::AnodicPositive);
    const int direction = firstMovement(x);
    const bool flip = (read.sign == CurrentSign::AnodicPositive && direction < 0) ||
                      (read.sign == CurrentSign::CathodicPositive && direction > 0);
    if (flip)
        for (double& v : y) v = -v;

    // Thinning: the first point and every k-th after it, k the smallest that leaves <= 2000.
    const std::size_t n = x.size();
    const std::size_t k = (n + kMaxPoints - 1) / kMaxPoints;
    read.keepEvery = static_cast<int>(k);
    for (std::size_t j = 0; j < n; j += k) {
        read.potentials.push_back(x[j]);
        read.currents.push_back(y[j]);
        if (timed) read.times.push_back(times[j]);
    }
    if (timed) read.timeColumn = timeColumn;
    for (double v : read.potentials)
        if (!std::isfinite(v)) return refuse(prefix + "holds a potential beyond the range of a number.");
    for (double v : read.currents)
        if (!std::isfinite(v)) return refuse(prefix + "holds a current beyond the range of a number.");
    curve = std::move(read);
    return std::nullopt;
}

bool readCurrentAgainstTime(const TextTable& table, MeasuredCurve& curve) {
    if (!table.scans.empty()) return false;
    const ColumnGuess guess = guessColumns(table);
    // Two columns, one of them a time's, take the other as the potential: no column here may
    // name a potential.
    for (const std::string& name : table.columnNames)
        if (!timeScale(name) && namesPotential(name)) return false;
    if (guess.time == 0 || guess.current == 0 || guess.current == guess.time || guess.cycle != 0) return false;
    const auto nameOf = [&](int column) { return table.columnNames[static_cast<std::size_t>(column - 1)]; };
    const auto timeUnit = timeScale(nameOf(guess.time));
    const auto currentUnit = unitScale(nameOf(guess.current), false);
    if (!timeUnit || !currentUnit) return false;
    std::vector<double> t;
    std::vector<double> y;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto time = cell(table, r, guess.time);
        const auto current = cell(table, r, guess.current);
        if (!time || !current || !std::isfinite(*time * *timeUnit) || !std::isfinite(*current * *currentUnit))
            continue;
        t.push_back(*time * *timeUnit);
        y.push_back(*current * *currentUnit);
    }
    if (t.empty()) return false;
    MeasuredCurve read;
    read.timeColumn = guess.time;
    read.currentColumn = guess.current;
    read.sign = CurrentSign::AsIs;
    read.pointsRead = t.size();
    const std::size_t k = (t.size() + kMaxPoints - 1) / kMaxPoints;
    read.keepEvery = static_cast<int>(k);
    for (std::size_t j = 0; j < t.size(); j += k) {
        read.times.push_back(t[j]);
        read.currents.push_back(y[j]);
    }
    curve = std::move(read);
    return true;
}

TextPreview previewOf(const TextTable& table, const TextImportChoices& given) {
    TextPreview p;
    p.firstLines = table.firstLines;
    p.delimiter = table.delimiter;
    for (int c = 1; c <= table.columnCount; ++c) {
        const std::string name = c <= static_cast<int>(table.columnNames.size())
                                     ? table.columnNames[static_cast<std::size_t>(c - 1)]
                                     : std::string();
        p.columns.push_back(name.empty() ? "Column " + std::to_string(c) : name);
        p.units.push_back(unitOf(name));
    }
    p.guess = guessColumns(table);
    p.choices = given;
    p.scans = table.scans;
    if (!table.scans.empty()) {
        // Scans side by side: the scan given (else the last complete one) gives its columns.
        const std::vector<Cycle> scans = scansOf(table);
        for (const Cycle& c : scans)
            if (c.points > 0) p.cycles.push_back(c);
        if (p.choices.potentialColumn.empty() && p.choices.currentColumn.empty()) {
            if (!p.choices.cycle) p.choices.cycle = lastCompleteCycle(scans);
            if (p.choices.cycle && *p.choices.cycle >= 1 &&
                *p.choices.cycle <= static_cast<int>(scans.size())) {
                const ScanColumns& pair = table.scans[static_cast<std::size_t>(*p.choices.cycle - 1)];
                p.choices.potentialColumn = std::to_string(pair.potential);
                p.choices.currentColumn = std::to_string(pair.current);
            }
        }
        if (!p.choices.sign) p.choices.sign = CurrentSign::AnodicPositive;
        return p;
    }
    if (p.choices.potentialColumn.empty() && p.guess.potential != 0)
        p.choices.potentialColumn = std::to_string(p.guess.potential);
    if (p.choices.currentColumn.empty() && p.guess.current != 0)
        p.choices.currentColumn = std::to_string(p.guess.current);
    const auto potential = findColumn(table, p.choices.potentialColumn);
    const auto current = findColumn(table, p.choices.currentColumn);
    p.cycles = cyclesOf(table, p.guess.cycle, potential.value_or(0), current.value_or(0));
    if (!p.choices.cycle) p.choices.cycle = lastCompleteCycle(p.cycles);
    // Only the cycles that hold data are offered, once the columns are known.
    if (potential && current)
        p.cycles.erase(
            std::remove_if(p.cycles.begin(), p.cycles.end(), [](const Cycle& c) { return c.points == 0; }),
            p.cycles.end());
    if (!p.choices.sign)
        p.choices.sign = table.headerLineCount == 0 && table.columnCount == 2 ? CurrentSign::AsIs
                                                                              : CurrentSign::AnodicPositive;
    return p;
}

}  // namespace ondrel
