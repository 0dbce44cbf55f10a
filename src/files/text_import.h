// Potentiostat text exports: delimited columns under header lines, read into one curve.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/refusal.h"

namespace ondrel {

// The widest table read: potentiostat exports have a few dozen columns at most.
inline constexpr std::size_t kMaxTextColumns = 256;

// How the file writes the current. The program shows the current of the first sweep as
// positive in either direction; most potentiostats write anodic current as positive.
enum class CurrentSign { AnodicPositive, CathodicPositive, AsIs };

// What the user chose for a text import; what is left empty is taken from the file.
struct TextImportChoices {
    std::string potentialColumn;  // a column number from 1, or a header name; empty: from the header
    std::string currentColumn;
    std::optional<int> cycle;         // a value of the scan or cycle column as the file numbers them
                                      // (from 0 or 1); empty: the last complete cycle
    std::optional<CurrentSign> sign;  // empty: anodic positive, or as-is for a file without header
    bool given() const { return !potentialColumn.empty() || !currentColumn.empty() || cycle || sign; }
};

// The text of a file as UTF-8, the encoding the readings below take. UTF-16 with its byte-order
// mark, little or big endian (or plain UTF-16 text, whose every other byte is zero) is
// converted; a file that is not valid UTF-8 and holds no control bytes is taken as
// Windows-1252 (older instruments write the micro sign as the single byte 0xB5); every
// byte-order mark is dropped, the first and any later one (some programs end the file with a
// line holding only a second mark). Anything else is left as it is. Refused, naming the file, for UTF-16 that
// ends in half a character or holds a surrogate without its other half.
Verdict decodedText(std::string_view bytes, const std::string& file, std::string& text);

// The lines of a decoded text, split at each line feed, a carriage return before it dropped; the
// last line may be empty. A text without a line feed whose lines end in a carriage return alone
// (as older Mac programs write) is split at each carriage return.
std::vector<std::string_view> textLines(std::string_view text);

// A scan that stands beside others in a pair of columns: potential, then current.
struct ScanColumns {
    int potential = 0;  // from 1
    int current = 0;
    std::string name;  // as the line above the column names gives it; may be empty
};

// The table of a text export as found: delimiter, decimal mark, header and data rows.
struct TextTable {
    char delimiter = ' ';  // '\t', ';', ',' or ' ' (runs of blanks and tabs)
    char decimalMark = '.';
    bool thousands = false;                // numbers may group their digits by threes with the other mark
    int headerLineCount = 0;               // lines before the first row of numbers
    std::vector<std::string> columnNames;  // one per column; empty when no header line names them
                                           // (a line of units below the names adds them: "E V")
    int unplacedUnitsLine = 0;             // a header line (from 1) that names units none of the names took
    int columnCount = 0;
    std::vector<std::vector<std::optional<double>>> rows;  // an empty field is empty
    std::vector<int> rowLines;                             // the line number of each row, from 1
    std::vector<std::string> firstLines;                   // the file's first lines, for a preview
    int namesLine = 0;                                     // the line (from 1) of the column names; 0: none
    std::vector<ScanColumns> scans;  // scans side by side in column pairs, from the left; else empty
    std::optional<double> scanRate;  // V/s, where the file's header gives it
};

// A Gamry .DTA file (header lines, then CURVE tables) is read as gamry_table.h describes.
// Otherwise: finds the delimiter and the decimal mark that read the most lines at the end of the file as
// rows of numbers (digits grouped by thousands only where no format reads as many lines
// without), the header lines above the first such row, and every row below it. A field of
// dots or of dashes alone, as some instruments write for a value they have not, is empty.
// Refused, naming the file and the reason (and the line and field), for a file that holds
// control bytes other than tabs and line breaks, no rows of at least two numbers, or a later
// line that is not a row. `firstRow`, when given, receives the line (from 1) of the first row
// of numbers, or 0 when there is none, also when the reading is refused. Column names that
// are potential and current by turns, two pairs or more and no cycle column ("V,µA,V,µA"), are
// scans side by side: one pair each.
Verdict readTextTable(std::string_view text, const std::string& file, TextTable& table,
                      int* firstRow = nullptr);

// The columns found from the header: the names "Potential", "E", "Ewe", "Vf", "Voltage",
// "...Potential (V)" for the potential; "Current", "I", "Im", "...Current (A)" (not "Current range") for the
// current; "Scan", "Cycle", "Sweep" (not "Scan rate") for the cycle; a name that is a unit alone
// ("V", "µA") for the quantity of its unit. The units V, mV and µV (uV), A, mA, µA (uA), nA and
// pA in parentheses or brackets, after a slash or a comma, or as the last word give the scales
// to V and A; a reference electrode after "vs" ("E (V vs. Ag/AgCl)") is no part of the unit.
// Without a header (or when the header names neither), a table of two columns is potential
// and current in that order. In a table of scans side by side, the pair of the last complete
// scan.
struct ColumnGuess {
    int potential = 0;  // from 1; 0 when not found
    int current = 0;
    int cycle = 0;
    int time = 0;  // a column of the times of the points: "Time", "T", "Time (s)", "t/ms" ...
    bool potentialSure = false;  // the header names one potential column (or there are two columns)
    bool currentSure = false;
    std::string ambiguity;  // why the potential and current columns need the user's choice; else empty
};
ColumnGuess guessColumns(const TextTable& table);

// The scale that turns the values of a column into V (potential) or A (current), from the unit
// in its name; empty when the name gives a unit of another kind ("Time (s)").
std::optional<double> unitScale(const std::string& columnName, bool potential);

// The cycles of a table by the values of its cycle column, in the order they first appear,
// with their points that hold both a potential and a current.
struct Cycle {
    int number = 0;
    int points = 0;
};
std::vector<Cycle> cyclesOf(const TextTable& table, int cycleColumn, int potentialColumn, int currentColumn);

// The scans side by side of a table, numbered from 1 from the left, with their points that
// hold both a potential and a current. Empty for a table of one scan.
std::vector<Cycle> scansOf(const TextTable& table);

// The last cycle with at least 90 % of the points of the longest one: a last cycle that the
// measurement broke off, or that holds only empty fields, is passed over. Empty without cycles.
std::optional<int> lastCompleteCycle(const std::vector<Cycle>& cycles);

// The direction in which the potentials first move away from the first one by more than their
// noise: +1 up, -1 down, 0 when they never do. A scan that starts inside its window (0.15 V up
// to 0.4 V, down to -0.2 V, back to 0.15 V) moves first towards its nearer vertex.
int firstMovement(const std::vector<double>& potentials);

struct MeasuredCurve {
    std::vector<double> potentials;  // V
    std::vector<double> currents;    // A, as the program shows them
    int potentialColumn = 0;
    int currentColumn = 0;
    std::vector<double> times;   // s, one per point, where a column holds them for every point
    int timeColumn = 0;          // 0: none
    std::optional<int> cycle;    // empty when the file has no cycle column nor scans side by side
    bool scanPair = false;       // the cycle is a scan beside others, in its own pair of columns
    std::size_t pointsRead = 0;  // before thinning
    int keepEvery = 1;           // one point in keepEvery was kept
    CurrentSign sign = CurrentSign::AnodicPositive;
    std::optional<double> scanRate;  // V/s, as the file's header gives it
    std::string incomplete;          // why the points read look like a broken-off cycle; else empty
};

// Why a cycle looks broken off, empty when it does not: where the file holds other cycles
// with data, one of fewer than 90 % of the points of the longest (`points` of `longest`);
// else potentials that turned back at a vertex and then stop short of their start on the way
// towards it (by more than 5 % of their span). A scan that turns back, passes its start and
// ends at a second vertex is complete; a single sweep cannot be judged. `what` is "Cycle 2",
// "Scan 1" or "The scan".
std::string incompleteness(const std::vector<double>& potentials, const std::string& what, int points,
                           int longest);

// The points of the chosen columns and cycle (rows with an empty potential or current are
// left out), in V and A, converted to the program's current sign (the sign of the first sweep
// from the first movement of the potentials), and thinned evenly when
// there are more than 2000: the first point and every k-th after it, with the smallest k that
// leaves at most 2000, so the potential step stays even. Refused, naming the file and the
// reason, for a column that is not in the table or is in other units (or in units the header
// names but no column name took), an ambiguous header without the user's choice, and a cycle
// that the file does not hold (naming the cycles that hold data). In a table of scans side by
// side the cycle chooses the scan and its columns; columns given choose their scan, and a
// cycle given beside them must be theirs.
Verdict readMeasurement(const TextTable& table, const std::string& file, const TextImportChoices& choices,
                        MeasuredCurve& curve);

// A current against time, as chronoamperometry gives: a table whose header names a time column
// and one current column and no potential ("Time (s)", "Current (A)"). Fills `curve` with the
// times (s) in `times` and `potentials` left empty, the currents (A) as the file writes them,
// the two columns, thinned evenly beyond 2000 points as readMeasurement thins; true when the
// table is such a one and holds a row with both. False, `curve` untouched, for any other table.
bool readCurrentAgainstTime(const TextTable& table, MeasuredCurve& curve);

// What a desktop dialog shows before a text import, with the choices it starts from.
struct TextPreview {
    std::vector<std::string> firstLines;
    char delimiter = ' ';              // of the columns in those lines
    std::vector<std::string> columns;  // the header names, or "Column 3" where there are none
    ColumnGuess guess;
    std::vector<std::string> units;  // the unit each column's name gives, as written ("mV"); may be empty
    std::vector<Cycle> cycles;       // of the guessed columns, those that hold data; or the scans
    std::vector<ScanColumns> scans;  // the columns of each scan, where they stand side by side
    TextImportChoices choices;       // the guess, or what the user gave
};
TextPreview previewOf(const TextTable& table, const TextImportChoices& given);

// Shows the preview and lets the user change the choices; false when the user cancels.
class ImportChooser {
public:
    virtual ~ImportChooser() = default;
    virtual bool choose(const TextPreview& preview, TextImportChoices& choices) = 0;
};

}  // namespace ondrel
