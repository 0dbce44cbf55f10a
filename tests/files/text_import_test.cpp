// Potentiostat text exports: delimiters, header and units, decimal comma, cycles, sign, thinning.
#include "files/text_import.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/maker_exports.h"
#include "support/near.h"
#include "support/potentiostat_export.h"

namespace ondrel {
namespace {

using testing::Near;

Verdict readAll(const std::string& text, const TextImportChoices& choices, MeasuredCurve& curve) {
    TextTable table;
    if (auto refusal = readTextTable(text, "f.txt", table)) return refusal;
    return readMeasurement(table, "f.txt", choices, curve);
}

TextImportChoices columns(const char* potential, const char* current, std::optional<int> cycle = {}) {
    TextImportChoices c;
    c.potentialColumn = potential;
    c.currentColumn = current;
    c.cycle = cycle;
    return c;
}

TextImportChoices signed_(CurrentSign sign) {
    TextImportChoices c;
    c.sign = sign;
    return c;
}

TEST(TextImport, ReadsDelimitersHeadersUnitsAndDecimalCommas) {
    struct Case {
        const char* name;
        std::string text;
        TextImportChoices choices;
        std::vector<double> potentials;  // V
        std::vector<double> currents;    // A, as the program shows them
        std::optional<int> cycle;
    };
    const std::vector<double> up = {0.1, 0.2, 0.3};
    const std::vector<double> micro = {1e-6, 2e-6, 3e-6};
    const Case cases[] = {
        {"tab", "E (V)\tI (A)\r\n0.1\t1e-6\r\n0.2\t2e-6\r\n0.3\t3e-6\r\n", {}, up, micro, std::nullopt},
        {"comma", "Potential/V,Current/A\n0.1,1e-6\n0.2,2e-6\n0.3,3e-6\n", {}, up, micro, std::nullopt},
        {"semicolon and decimal comma, mV and \xC2\xB5"
         "A",
         "Potential (mV);Current (\xC2\xB5"
         "A)\n100;1\n200;2,0\n300;3,00E+00\n",
         {},
         up,
         micro,
         std::nullopt},
        {"blanks", "   E      I\n  0.1   1e-6\n  0.2   2e-6\n  0.3   3e-6\n", {}, up, micro, std::nullopt},
        {"blanks within the names",
         "Potential (mV)  Current (\xC2\xB5"
         "A)\n100  1\n200  2\n300  3\n",
         {},
         up,
         micro,
         std::nullopt},
        {"blanks and decimal comma without header",
         "0,1 1e-6\n0,2 2e-6\n0,3 3e-6\n",
         {},
         up,
         micro,
         std::nullopt},
        {"several header lines, nA, a delimiter ending each line",
         "Instrument: bench\tcell 2\r\nDate\t2026\r\nTime (s)\tWE(1).Potential (V)\tWE(1).Current (nA)\t\r\n"
         "0\t0.1\t1000\t\r\n1\t0.2\t2000\t\r\n2\t0.3\t3000\t\r\n",
         {},
         up,
         micro,
         std::nullopt},
        {"columns by number and by name", "a\tb\tc\n9\t0.1\t1e-6\n9\t0.2\t2e-6\n9\t0.3\t3e-6\n",
         columns("B", "3"), up, micro, std::nullopt},
        {"two cycles, the last by default",
         "E/V\tI/A\tScan\n0.1\t1e-6\t1\n0.2\t2e-6\t1\n0.1\t5e-6\t2\n0.2\t6e-6\t2\n",
         {},
         {0.1, 0.2},
         {5e-6, 6e-6},
         2},
        {"two cycles, the first chosen",
         "E/V\tI/A\tScan\n0.1\t1e-6\t1\n0.2\t2e-6\t1\n0.1\t5e-6\t2\n0.2\t6e-6\t2\n",
         columns("", "", 1),
         {0.1, 0.2},
         {1e-6, 2e-6},
         1},
        {"later cycles of empty fields are passed over",
         "E/V\tI/A\tCycle\n0.1\t1e-6\t1\n0.2\t2e-6\t1\n0.1\t5e-6\t2\n0.2\t6e-6\t2\n\t\t3\n\t\t3\n",
         {},
         {0.1, 0.2},
         {5e-6, 6e-6},
         2},
        {"a broken-off last cycle is passed over",
         "E/V\tI/A\tScan\n0.1\t1e-6\t1\n0.2\t2e-6\t1\n0.3\t3e-6\t1\n0.1\t5e-6\t2\n",
         {},
         up,
         micro,
         1},
        {"reduction sweep, anodic positive: the cathodic current shown positive",
         "E (V)\tI (A)\n0.3\t-1e-6\n0.2\t-2e-6\n0.1\t-3e-6\n",
         {},
         {0.3, 0.2, 0.1},
         micro,
         std::nullopt},
        {"reduction sweep, cathodic positive",
         "E (V)\tI (A)\n0.3\t1e-6\n0.2\t2e-6\n0.1\t3e-6\n",
         signed_(CurrentSign::CathodicPositive),
         {0.3, 0.2, 0.1},
         micro,
         std::nullopt},
        {"oxidation sweep, cathodic positive: the anodic current shown positive",
         "E (V)\tI (A)\n0.1\t-1e-6\n0.2\t-2e-6\n0.3\t-3e-6\n", signed_(CurrentSign::CathodicPositive), up,
         micro, std::nullopt},
        {"reduction sweep taken as it is",
         "E (V)\tI (A)\n0.3\t1e-6\n0.2\t2e-6\n0.1\t3e-6\n",
         signed_(CurrentSign::AsIs),
         {0.3, 0.2, 0.1},
         micro,
         std::nullopt},
        {"reduction sweep without header: the program's own sign, as in a data file",
         "0.3;1e-6\n0.2;2e-6\n0.1;3e-6\n",
         {},
         {0.3, 0.2, 0.1},
         micro,
         std::nullopt},

        // Units written otherwise than in parentheses: none of them may be read as V and A.
        {"units alone on the header line",
         "V,\xC2\xB5"
         "A\n0.1,1\n0.2,2\n0.3,3\n",
         {},
         up,
         micro,
         std::nullopt},
        {"units alone under a label and its value",
         "Date and time measurement:,2026-12-13 10:00:00\r\nV,\xC2\xB5"
         "A\r\n0.1,1\r\n0.2,2\r\n0.3,3\r\n",
         {},
         up,
         micro,
         std::nullopt},
        {"units alone, the current first and in Greek mu",
         "\xCE\xBC"
         "A;mV\n1;100\n2;200\n3;300\n",
         {},
         up,
         micro,
         std::nullopt},
        {"a line of units under the names",
         "Potential\tCurrent\nmV\tuA\n100\t1\n200\t2\n300\t3\n",
         {},
         up,
         micro,
         std::nullopt},
        {"a line of units in parentheses under the names",
         "E,I\n(mV),(nA)\n100,1000\n200,2000\n300,3000\n",
         {},
         up,
         micro,
         std::nullopt},
        {"the unit after a comma",
         "Potential, mV\tCurrent, uA\n100\t1\n200\t2\n300\t3\n",
         {},
         up,
         micro,
         std::nullopt},
        {"name and unit by turns, comma-delimited",
         "Potential, mV,Current, uA\n100,1\n200,2\n300,3\n",
         {},
         up,
         micro,
         std::nullopt},
        {"name and unit by turns, blank-delimited",
         "Potential mV Current uA\n100 1\n200 2\n300 3\n",
         {},
         up,
         micro,
         std::nullopt},
        {"the unit as the last word",
         "Potential in mV\tCurrent in nA\n100\t1000\n200\t2000\n300\t3000\n",
         {},
         up,
         micro,
         std::nullopt},
        {"a reference electrode in the parentheses",
         "Potential (V vs. Ag/AgCl)\tCurrent (A)\n0.1\t1e-6\n0.2\t2e-6\n0.3\t3e-6\n",
         {},
         up,
         micro,
         std::nullopt},
        {"a reference electrode after the unit",
         "E/mV vs. SCE;I/\xC2\xB5"
         "A\n100;1\n200;2\n300;3\n",
         {},
         up,
         micro,
         std::nullopt},

        // Fields that instruments write for a value they have not, and grouped digits.
        {"a column of dots",
         "E/V\tI/A\tFlag\n0.1\t1e-6\t.\n0.2\t2e-6\t...\n0.3\t3e-6\t.\n",
         {},
         up,
         micro,
         std::nullopt},
        {"dashes for a missing value",
         "E/V\tI/A\tT\n0.1\t1e-6\t-\n0.2\t2e-6\t25\n0.3\t3e-6\t--\n",
         {},
         up,
         micro,
         std::nullopt},
        {"thousands separators with a decimal comma",
         "E (mV);I (nA)\n100;1.000,0\n200;2.000\n300;3.000,00\n",
         {},
         up,
         micro,
         std::nullopt},
        {"thousands separators with a decimal point",
         "E (mV)\tI (pA)\n100\t1,000,000\n200\t2,000,000.0\n300\t3,000,000\n",
         {},
         up,
         micro,
         std::nullopt},
        {"three digits after a comma are decimals where every line reads so",
         "E (V)\tI (mA)\n0,1\t0,001\n0,2\t0,002\n0,3\t0,003\n",
         {},
         up,
         micro,
         std::nullopt},

        // Cycles as the file numbers them, from 0.
        {"cycles from 0, cycle 0 chosen",
         "E/V\tI/A\tCycle\n0.1\t1e-6\t0\n0.2\t2e-6\t0\n0.1\t5e-6\t1\n0.2\t6e-6\t1\n",
         columns("", "", 0),
         {0.1, 0.2},
         {1e-6, 2e-6},
         0},
        {"cycles from 0, the last by default",
         "E/V\tI/A\tCycle\n0.1\t1e-6\t0\n0.2\t2e-6\t0\n0.1\t5e-6\t1\n0.2\t6e-6\t1\n",
         {},
         {0.1, 0.2},
         {5e-6, 6e-6},
         1},
        {"cycle 1 of a file without cycles", "E (V)\tI (A)\n0.1\t1e-6\n0.2\t2e-6\n0.3\t3e-6\n",
         columns("", "", 1), up, micro, std::nullopt},

        // A scan that starts inside its window: its first sweep runs the way the potential first
        // moves, not towards the farther vertex.
        {"up first inside the window, anodic positive: as written",
         "E (V)\tI (A)\n0.15\t1e-6\n0.3\t2e-6\n0.4\t3e-6\n0.1\t-1e-6\n-0.2\t-2e-6\n0.15\t-3e-6\n",
         {},
         {0.15, 0.3, 0.4, 0.1, -0.2, 0.15},
         {1e-6, 2e-6, 3e-6, -1e-6, -2e-6, -3e-6},
         std::nullopt},
        {"up first inside the window, cathodic positive: negated",
         "E (V)\tI (A)\n0.15\t-1e-6\n0.3\t-2e-6\n0.4\t-3e-6\n0.1\t1e-6\n-0.2\t2e-6\n0.15\t3e-6\n",
         signed_(CurrentSign::CathodicPositive),
         {0.15, 0.3, 0.4, 0.1, -0.2, 0.15},
         {1e-6, 2e-6, 3e-6, -1e-6, -2e-6, -3e-6},
         std::nullopt},
        {"down first inside the window, anodic positive: negated",
         "E (V)\tI (A)\n-0.05\t-1e-6\n-0.2\t-2e-6\n0.1\t1e-6\n0.4\t2e-6\n-0.05\t3e-6\n",
         {},
         {-0.05, -0.2, 0.1, 0.4, -0.05},
         {1e-6, 2e-6, -1e-6, -2e-6, -3e-6},
         std::nullopt},
    };
    for (const Case& c : cases) {
        MeasuredCurve curve;
        const Verdict v = readAll(c.text, c.choices, curve);
        ASSERT_FALSE(v) << c.name << ": " << v->message;
        ASSERT_EQ(curve.potentials.size(), c.potentials.size()) << c.name;
        for (std::size_t i = 0; i < c.potentials.size(); ++i) {
            EXPECT_TRUE(Near(curve.potentials[i], c.potentials[i], 1e-15)) << c.name << " point " << i;
            EXPECT_TRUE(Near(curve.currents[i], c.currents[i], 1e-15)) << c.name << " point " << i;
        }
        EXPECT_EQ(curve.cycle, c.cycle) << c.name;
        EXPECT_EQ(curve.keepEvery, 1) << c.name;
    }
}

TEST(TextImport, MoreThan2000PointsAreThinnedEvenly) {
    struct Case {
        int points;
        int keepEvery;
        std::size_t kept;
    };
    for (const Case c :
         {Case{2000, 1, 2000}, Case{2001, 2, 1001}, Case{4000, 2, 2000}, Case{5000, 3, 1667}}) {
        std::string text = "Potential (V)\tCurrent (A)\n";
        for (int i = 0; i < c.points; ++i)
            text += std::to_string(-0.5 + 0.0001 * i) + "\t" + std::to_string(1e-6 * (i % 7)) + "\n";
        MeasuredCurve curve;
        ASSERT_FALSE(readAll(text, {}, curve)) << c.points;
        EXPECT_EQ(curve.pointsRead, static_cast<std::size_t>(c.points));
        EXPECT_EQ(curve.keepEvery, c.keepEvery) << c.points;
        ASSERT_EQ(curve.potentials.size(), c.kept) << c.points;
        EXPECT_LE(curve.potentials.size(), 2000u);
        // The first point and every k-th after it: the potential step stays even.
        EXPECT_TRUE(Near(curve.potentials[0], -0.5, 1e-12));
        for (std::size_t i = 1; i < curve.potentials.size(); ++i)
            ASSERT_TRUE(Near(curve.potentials[i] - curve.potentials[i - 1], 0.0001 * c.keepEvery, 1e-9)) << i;
        EXPECT_TRUE(Near(curve.currents[1], 1e-6 * (c.keepEvery % 7), 1e-12)) << c.points;
    }
}

TEST(TextImport, TheFourteenColumnExportNeedsItsColumnsChosen) {
    const std::string text = testing::potentiostatExport(3, 21);
    TextTable table;
    ASSERT_FALSE(readTextTable(text, "scan.txt", table));
    EXPECT_EQ(table.delimiter, '\t');
    EXPECT_EQ(table.columnCount, 14);
    const ColumnGuess guess = guessColumns(table);
    EXPECT_EQ(guess.cycle, 9);
    EXPECT_EQ(guess.current, 12);
    EXPECT_FALSE(guess.potentialSure);
    EXPECT_NE(
        guess.ambiguity.find("column 1 \"Potential applied (V)\" and column 13 \"WE(1).Potential (V)\""),
        std::string::npos)
        << guess.ambiguity;

    MeasuredCurve curve;
    const Verdict refused = readMeasurement(table, "scan.txt", {}, curve);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->message.find("columns=P,C"), std::string::npos) << refused->message;

    ASSERT_FALSE(readMeasurement(table, "scan.txt", columns("13", "12", 2), curve));
    EXPECT_EQ(curve.cycle, 2);
    EXPECT_EQ(curve.potentials.size(), 42u);  // one cycle: up and down
    EXPECT_TRUE(Near(curve.potentials.front(), -0.2, 1e-12));
    ASSERT_FALSE(readMeasurement(table, "scan.txt", columns("13", "12"), curve));
    EXPECT_EQ(curve.cycle, 3);  // the last complete cycle

    const TextPreview preview = previewOf(table, {});
    EXPECT_EQ(preview.columns.size(), 14u);
    EXPECT_EQ(preview.columns[11], "WE(1).Current (A)");
    EXPECT_EQ(preview.choices.currentColumn, "12");
    EXPECT_EQ(preview.choices.cycle, 3);
    ASSERT_EQ(preview.cycles.size(), 3u);
    EXPECT_EQ(preview.cycles[0].points, 42);
    EXPECT_EQ(preview.firstLines.front().substr(0, 21), "Potential applied (V)");
}

TEST(TextImport, RefusalsNameTheFileAndTheReason) {
    struct Case {
        const char* name;
        std::string text;
        TextImportChoices choices;
        const char* message;  // after "Import Data: "f.txt" "
    };
    const std::string twoCycles =
        "E/V\tI/A\tScan\n0.1\t1e-6\t1\n0.2\t2e-6\t1\n0.1\t5e-6\t2\n0.2\t6e-6\t2\n\t\t3\n";
    std::string manyCycles = "E/V\tI/A\tScan\n";
    for (int k = 1; k <= 25; ++k) manyCycles += "0.1\t1e-6\t" + std::to_string(k) + "\n";
    const Case cases[] = {
        {"binary junk",
         std::string("\x7F"
                     "ELF\x02\x01\x01\x00\x00\x00 1 2\n3 4\n",
                     19),
         {},
         "is not a text file: line 1 holds control bytes."},
        {"no numbers", "Potential\tCurrent\n", {}, "holds no lines of two or more numbers."},
        {"words among the rows",
         "E\tI\n0.1\t1e-6\n0.2\toverload\n0.3\t3e-6\n",
         {},
         "holds \"overload\" in field 2 of line 3, which is not a number like the fields above it."},
        {"a not-a-number under a header",
         "Time (s)\tPotential (V)\tCurrent (A)\n0\t0.1\t1e-6\n1\tNaN\t2e-6\n2\t0.3\t3e-6\n",
         {},
         "holds \"NaN\" in field 2 of line 3, which is not a number like the fields above it."},
        {"a line of dots among the rows",
         "E\tI\n0.1\t1e-6\n.\t.\n",
         {},
         "holds \".\\x09.\" on line 3, which is not a row of numbers like the lines above it."},
        {"a blank-delimited row one short",
         "E I\n0.1 1e-6\n0.2\n",
         {},
         "holds 1 numbers on line 3 where the lines above hold 2."},
        {"three columns without header",
         "0.1 1e-6 1\n0.2 2e-6 1\n",
         {},
         "has 3 columns and no header line that names them; choose the potential and current columns "
         "(columns=P,C)."},
        {"two current columns",
         "E (V)\tI (A)\tCurrent (A)\n0.1\t1\t2\n",
         {},
         "has more than one current column (column 2 \"I (A)\" and column 3 \"Current (A)\"); choose the "
         "potential and current columns (columns=P,C)."},
        {"a column that is not there", "E (V)\tI (A)\n0.1\t1\n", columns("1", "Charge"),
         "has no column \"Charge\" for the current (it has 2 columns)."},
        {"a potential in seconds", "Time (s)\tI (A)\n0.1\t1\n", columns("1", "2"),
         "gives column 1 \"Time (s)\" in a unit that is not V, mV or \xC2\xB5V, so it cannot be the "
         "potential."},
        {"a potential in kilovolts",
         "E (kV)\tI (A)\n0.1\t1\n",
         {},
         "gives column 1 \"E (kV)\" in a unit that is not V, mV or \xC2\xB5V, so it cannot be the "
         "potential."},
        {"a current density",
         "E (V)\tI (mA/cm2)\n0.1\t1\n",
         {},
         "gives column 2 \"I (mA/cm2)\" in a unit that is not A, mA, \xC2\xB5"
         "A, nA or pA, so it cannot be the current."},
        {"a reference electrode for the current", "E (V)\tI (V vs. SCE)\n0.1\t1\n", columns("1", "2"),
         "gives column 2 \"I (V vs. SCE)\" in a unit that is not A, mA, \xC2\xB5"
         "A, nA or pA, so it cannot be the current."},
        {"units on a header line that gave no names", "E/mV I/uA extra\n100 1\n200 2\n", columns("1", "2"),
         "names units on line 1 that its column names do not hold, so the unit of column 1 is not known; "
         "name "
         "each column with its unit, such as \"Potential (mV)\"."},
        {"one column for both", "E (V)\tI (A)\n0.1\t1\n", columns("1", "1"),
         "cannot give the potential and the current from one column (column 1 \"E (V)\")."},
        {"a cycle not in the file", twoCycles, columns("", "", 5),
         "has no cycle 5 in column 3 \"Scan\" (its cycles with data: 1, 2)."},
        {"cycle 0 where the cycles are numbered from 1", twoCycles, columns("", "", 0),
         "has no cycle 0 in column 3 \"Scan\" (its cycles with data: 1, 2)."},
        {"a cycle of empty fields", twoCycles, columns("", "", 3),
         "holds no potential and current in cycle 3 (its cycles with data: 1, 2)."},
        {"a cycle without cycle column", "E (V)\tI (A)\n0.1\t1\n", columns("", "", 2),
         "has no scan or cycle column, so it holds one cycle only."},
        {"a cycle among many", manyCycles, columns("", "", 99),
         "has no cycle 99 in column 3 \"Scan\" (its cycles with data: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
         "13, 14, "
         "15, "
         "16, 17, 18, 19, 20 and 5 more)."},
        {"a row too wide",
         "E (V)\tI (A)\n0.1\t1\n0.2" + std::string(300, '\t') + "2\n",
         {},
         "holds 301 fields on line 3; a text export of more than 256 columns is not read."},
    };
    for (const Case& c : cases) {
        MeasuredCurve curve;
        const Verdict v = readAll(c.text, c.choices, curve);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->message, std::string("Import Data: \"f.txt\" ") + c.message) << c.name;
    }
}

// A column of times gives each point its time in s (thinned along with the points); a column
// named like a time in other units, or a temperature, gives none.
TEST(TextImport, ATimeColumnGivesEachPointItsTime) {
    struct Case {
        const char* name;
        int rows;
        std::optional<double> scale;
    };
    const Case cases[] = {
        {"Time (s)", 50, 1.0},        {"t/ms", 50, 1e-3},          {"T", 50, 1.0},
        {"Elapsed Time (min)", 50, 60.0}, {"time [\xC2\xB5s]", 50, 1e-6}, {"Time (s)", 2001, 1.0},
        {"T (\xC2\xB0" "C)", 50, std::nullopt}, {"Time (kg)", 50, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.name) + "\tPotential (V)\tCurrent (A)\n";
        for (int i = 0; i < c.rows; ++i)
            text += std::to_string(0.5 * i) + "\t" + std::to_string(-0.5 + 0.0001 * i) + "\t1e-6\n";
        MeasuredCurve curve;
        ASSERT_FALSE(readAll(text, {}, curve)) << c.name;
        if (!c.scale) {
            EXPECT_TRUE(curve.times.empty()) << c.name;
            EXPECT_EQ(curve.timeColumn, 0) << c.name;
            continue;
        }
        EXPECT_EQ(curve.timeColumn, 1) << c.name;
        ASSERT_EQ(curve.times.size(), curve.potentials.size()) << c.name;
        for (std::size_t j = 0; j < curve.times.size(); ++j)
            ASSERT_TRUE(Near(curve.times[j], 0.5 * static_cast<double>(j) * curve.keepEvery * *c.scale, 1e-12))
                << c.name << " " << j;
    }
}

TEST(TextImport, UnitsInTheColumnNames) {
    struct Case {
        const char* name;
        bool potential;
        std::optional<double> scale;
    };
    const Case cases[] = {
        {"E", true, 1.0},
        {"Potential (V)", true, 1.0},
        {"E [mV]", true, 1e-3},
        {"Ewe/mV", true, 1e-3},
        {"I/\xC2\xB5"
         "A",
         false, 1e-6},
        {"I (\xCE\xBC"
         "A)",
         false, 1e-6},
        {"I (uA)", false, 1e-6},
        {"<I>/mA", false, 1e-3},
        {"Current (nA)", false, 1e-9},
        {"Current (pA)", false, 1e-12},
        {"Time (s)", true, std::nullopt},
        {"Charge (C)", false, std::nullopt},
        {"Current (mV)", false, std::nullopt},
        {"E (\xC2\xB5V)", true, 1e-6},
        {"I (\xB5"
         "A)",
         false, 1e-6},  // the micro sign as the one Latin-1 byte
        {"mV", true, 1e-3},
        {"(nA)", false, 1e-9},
        {"Potential, mV", true, 1e-3},
        {"Current, uA", false, 1e-6},
        {"Potential in mV", true, 1e-3},
        {"Potential (V vs. Ag/AgCl)", true, 1.0},
        {"Potential (mV versus RHE)", true, 1e-3},
        {"E vs. Ag/AgCl (mV)", true, 1e-3},
        {"E/V vs. SCE", true, 1.0},
        {"E vs. SCE / mV", true, 1e-3},
        {"Potential (V) vs. Ag/AgCl", true, 1.0},
        {"E vs. Ag/AgCl", true, 1.0},  // no unit: as V
        {"E (kV)", true, std::nullopt},
        {"I (A/cm2)", false, std::nullopt},
        {"Current (uA) vs. SCE", false, 1e-6},
        {"Potential channel A", true, 1.0},  // a last word of V or A alone is part of the name
    };
    for (const Case& c : cases) EXPECT_EQ(unitScale(c.name, c.potential), c.scale) << c.name;
}

TEST(TextImport, UnitsOnALineOfTheirOwnJoinTheNames) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        int unplacedUnitsLine;
    };
    const Case cases[] = {
        {"units under the names",
         "Potential\tCurrent\nmV\tuA\n100\t1\n",
         {"Potential (mV)", "Current (uA)"},
         0},
        {"units in brackets under the names", "E;I\n[mV];[nA]\n100;1\n", {"E [mV]", "I [nA]"}, 0},
        {"units and other short words under the names",
         "Pt\tT\tVf\tIm\n#\ts\tV vs. Ref.\tA\n1\t0\t0.1\t1e-6\n",
         {"Pt (#)", "T (s)", "Vf (V vs. Ref.)", "Im (A)"},
         0},
        {"units alone",
         "V,\xC2\xB5"
         "A\n0.1,1\n",
         {"V",
          "\xC2\xB5"
          "A"},
         0},
        {"a name and its unit by turns",
         "Potential, mV,Current, uA\n100,1\n",
         {"Potential (mV)", "Current (uA)"},
         0},
        {"units that fit no column", "Data\nE/mV I/uA extra\n100 1\n", {}, 2},
        {"units on the names line are placed", "E/mV I/uA\n100 1\n", {"E/mV", "I/uA"}, 0},
    };
    for (const Case& c : cases) {
        TextTable table;
        ASSERT_FALSE(readTextTable(c.text, "f.txt", table)) << c.name;
        EXPECT_EQ(table.columnNames, c.names) << c.name;
        EXPECT_EQ(table.unplacedUnitsLine, c.unplacedUnitsLine) << c.name;
    }
}

// A cyclic scan in steps of `step` V from `start` to `first`, on to `second` and back to `start`,
// with `noise` added point by point.
std::vector<double> scanThrough(double start, double first, double second, double step,
                                const std::function<double(std::size_t)>& noise) {
    std::vector<double> e;
    double at = start;
    for (const double to : {first, second, start}) {
        const double sign = to > at ? 1.0 : -1.0;
        while ((to - at) * sign > 0.5 * step) {
            e.push_back(at);
            at += sign * step;
        }
    }
    e.push_back(start);
    for (std::size_t k = 0; k < e.size(); ++k) e[k] += noise(k);
    return e;
}

TEST(TextImport, TheFirstSweepRunsTheWayThePotentialsFirstMove) {
    const auto clean = [](std::size_t) { return 0.0; };
    // Noise of +-0.5 mV on steps of 0.1 mV; the first point lies high and the second low, so the
    // potentials first step down by 0.9 mV, though the scan goes up.
    const auto noisy = [](std::size_t k) {
        if (k == 0) return 0.5e-3;
        if (k == 1) return -0.5e-3;
        return 0.5e-3 * (static_cast<double>((k * 7919) % 101) / 50.0 - 1.0);
    };
    struct Case {
        const char* name;
        std::vector<double> potentials;
        int direction;
    };
    const Case cases[] = {
        {"from the lower vertex", scanThrough(-0.2, 0.4, -0.2, 0.005, clean), 1},
        {"from the upper vertex", scanThrough(0.4, -0.2, 0.4, 0.005, clean), -1},
        {"inside the window, up to the nearer vertex", scanThrough(0.15, 0.4, -0.2, 0.005, clean), 1},
        {"inside the window, down to the nearer vertex", scanThrough(-0.05, -0.2, 0.4, 0.005, clean), -1},
        {"inside the window, up, noisy", scanThrough(0.15, 0.2, 0.1, 0.0001, noisy), 1},
        {"no movement", {0.1, 0.1, 0.1}, 0},
        {"one point", {0.1}, 0},
        {"two points", {0.1, 0.09}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(firstMovement(c.potentials), c.direction) << c.name;
}

TEST(TextImport, FilesAreReadAsUtf8) {
    const std::string ascii = "E (V)\tI (A)\r\n0.1\t1e-06\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 as it is",
         "E (V)\tI (\xC2\xB5"
         "A)\n",
         "E (V)\tI (\xC2\xB5"
         "A)\n"},
        {"a UTF-8 byte-order mark dropped", "\xEF\xBB\xBF" + ascii, ascii},
        {"UTF-16 little endian with its mark", testing::utf16(ascii, true, true), ascii},
        {"UTF-16 big endian with its mark", testing::utf16(ascii, false, true), ascii},
        {"UTF-16 little endian without a mark", testing::utf16(ascii, true, false), ascii},
        {"UTF-16 big endian without a mark", testing::utf16(ascii, false, false), ascii},
        {"UTF-16 beyond ASCII: micro sign and a surrogate pair",
         std::string("\xFF\xFE"
                     "I\0(\0\xB5\0A\0)\0 \0\x3D\xD8\x00\xDE",
                     18),
         "I(\xC2\xB5"
         "A) \xF0\x9F\x98\x80"},
        {"Latin-1 micro sign",
         "I (\xB5"
         "A)\n",
         "I (\xC2\xB5"
         "A)\n"},
        {"Windows-1252 euro sign", "\x80\n", "\xE2\x82\xAC\n"},
        {"a second UTF-16 mark alone on the last line, little endian",
         testing::utf16Text(ascii + "\xEF\xBB\xBF", true), ascii},
        {"a second UTF-16 mark alone on the last line, big endian",
         testing::utf16Text(ascii + "\xEF\xBB\xBF\r\n", false), ascii + "\r\n"},
        {"a second UTF-8 mark alone on the last line", "\xEF\xBB\xBF" + ascii + "\xEF\xBB\xBF", ascii},
        {"control bytes left for the readings to refuse", std::string("\x89PNG\r\n\x1A\n\0", 9),
         std::string("\x89PNG\r\n\x1A\n\0", 9)},
    };
    for (const Case& c : cases) {
        std::string text;
        const Verdict v = decodedText(c.bytes, "f.txt", text);
        ASSERT_FALSE(v) << c.name << ": " << v->message;
        EXPECT_EQ(text, c.text) << c.name;
    }

    struct Refused {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Refused refused[] = {
        {"half a character at the end",
         std::string("\xFF\xFE"
                     "E\0 ",
                     5),
         "Import Data: \"f.txt\" is UTF-16 text that ends in half a character."},
        {"a lone surrogate",
         std::string("\xFF\xFE"
                     "E\0\x3D\xD8 \0",
                     8),
         "Import Data: \"f.txt\" is UTF-16 text that holds half a character at byte 5."},
    };
    for (const Refused& r : refused) {
        std::string text;
        const Verdict v = decodedText(r.bytes, "f.txt", text);
        ASSERT_TRUE(v) << r.name;
        EXPECT_EQ(v->message, r.message) << r.name;
    }
}

// PalmSens PSTrace exports: UTF-16 (or UTF-8 with its mark), units as the column names, a
// last line holding a byte-order mark, and scans side by side in pairs of columns.
TEST(TextImport, PalmSensExportsAreReadScanByScan) {
    struct Case {
        const char* name;
        std::string bytes;
        TextImportChoices choices;
        int scan;  // expected: the scan read (its currents are those of cycle `scan`)
        std::size_t points;
    };
    const std::string one = testing::palmSensCsv({11});
    const std::string three = testing::palmSensCsv({11, 11, 7});
    const Case cases[] = {
        {"one scan, UTF-16 little endian", testing::utf16Text(one, true), {}, 1, 11},
        {"one scan, UTF-16 big endian", testing::utf16Text(one, false), {}, 1, 11},
        {"one scan, UTF-8 with its mark", testing::kByteOrderMark + one, {}, 1, 11},
        {"three scans: the last complete by default", testing::utf16Text(three, true), {}, 2, 11},
        {"three scans: the first chosen", testing::utf16Text(three, true), columns("", "", 1), 1, 11},
        {"three scans: the broken-off one chosen", testing::utf16Text(three, true), columns("", "", 3), 3, 7},
        {"three scans: chosen by their columns", testing::utf16Text(three, true), columns("5", "6"), 3, 7},
        {"three scans: columns and their scan", testing::utf16Text(three, true), columns("3", "4", 2), 2, 11},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_FALSE(decodedText(c.bytes, "scan.csv", text)) << c.name;
        TextTable table;
        const Verdict read = readTextTable(text, "scan.csv", table);
        ASSERT_FALSE(read) << c.name << ": " << read->message;
        MeasuredCurve curve;
        const Verdict v = readMeasurement(table, "scan.csv", c.choices, curve);
        ASSERT_FALSE(v) << c.name << ": " << v->message;
        std::vector<double> e = testing::cyclePotentials();
        e.resize(c.points);
        const std::vector<double> i =
            testing::cycleCurrents(c.scan, c.points);  // in A: the file's µA read as such
        ASSERT_EQ(curve.potentials.size(), c.points) << c.name;
        for (std::size_t k = 0; k < c.points; ++k) {
            EXPECT_TRUE(Near(curve.potentials[k], e[k], 1e-12, 1e-15)) << c.name << " " << k;
            EXPECT_TRUE(Near(curve.currents[k], i[k], 1e-9)) << c.name << " " << k;
        }
        EXPECT_EQ(curve.potentialColumn, 2 * c.scan - 1) << c.name;
        if (table.scans.empty()) {
            EXPECT_FALSE(curve.cycle) << c.name;
        } else {
            EXPECT_EQ(curve.cycle, c.scan) << c.name;
            EXPECT_TRUE(curve.scanPair) << c.name;
        }
    }

    // The scans as the dialog offers them: each pair named from the line above the units.
    std::string text;
    ASSERT_FALSE(decodedText(testing::utf16Text(three, true), "scan.csv", text));
    TextTable table;
    ASSERT_FALSE(readTextTable(text, "scan.csv", table));
    ASSERT_EQ(table.scans.size(), 3u);
    EXPECT_EQ(table.scans[1].potential, 3);
    EXPECT_EQ(table.scans[1].current, 4);
    EXPECT_EQ(table.scans[2].name, "Cyclic Voltammetry: CV I vs E Scan 3");
    const std::vector<Cycle> scans = scansOf(table);
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[0].points, 11);
    EXPECT_EQ(scans[2].points, 7);
    const TextPreview preview = previewOf(table, {});
    EXPECT_EQ(preview.choices.cycle, 2);
    EXPECT_EQ(preview.choices.potentialColumn, "3");
    EXPECT_EQ(preview.choices.currentColumn, "4");
    EXPECT_EQ(preview.units[1],
              "\xC2\xB5"
              "A");
    EXPECT_TRUE(preview.guess.ambiguity.empty());

    MeasuredCurve curve;
    ASSERT_FALSE(readMeasurement(table, "scan.csv", columns("", "", 3), curve));
    EXPECT_EQ(curve.incomplete, "Scan 3 is incomplete: it holds 7 points where the longest holds 11.");
    ASSERT_FALSE(readMeasurement(table, "scan.csv", {}, curve));
    EXPECT_EQ(curve.incomplete, "");

    struct Refused {
        const char* name;
        TextImportChoices choices;
        const char* message;
    };
    const Refused refused[] = {
        {"a scan not in the file", columns("", "", 4),
         "has no scan 4 with a potential and a current (its scans with data: 1, 2, 3)."},
        {"columns of another scan than the one asked", columns("3", "4", 1),
         "holds scan 2 in column 3 \"V\" and column 4 \"\xC2\xB5"
         "A\", not scan 1; choose the scan alone (cycle=N) or its columns (columns=P,C)."},
        {"columns of no one scan, and a scan", columns("1", "4", 1),
         "holds its scans side by side, and column 1 \"V\" and column 4 \"\xC2\xB5"
         "A\" are not the two columns of one scan; choose the scan alone (cycle=N)."},
    };
    for (const Refused& r : refused) {
        const Verdict v = readMeasurement(table, "scan.csv", r.choices, curve);
        ASSERT_TRUE(v) << r.name;
        EXPECT_EQ(v->message, std::string("Import Data: \"scan.csv\" ") + r.message) << r.name;
    }
}

// Cycles that hold no data are not offered: a Scan column that numbers rows 1 to 10 with all
// the data in scan 1.
TEST(TextImport, OnlyCyclesThatHoldDataAreNamedAndOffered) {
    std::string text = "E/V\tI/A\tScan\n0.1\t1e-6\t1\n0.2\t2e-6\t1\n0.3\t3e-6\t1\n";
    for (int scan = 2; scan <= 10; ++scan) text += "\t\t" + std::to_string(scan) + "\n";
    TextTable table;
    ASSERT_FALSE(readTextTable(text, "f.txt", table));
    MeasuredCurve curve;
    Verdict v = readMeasurement(table, "f.txt", columns("", "", 11), curve);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message,
              "Import Data: \"f.txt\" has no cycle 11 in column 3 \"Scan\" (its cycles with data: 1).");
    v = readMeasurement(table, "f.txt", columns("", "", 2), curve);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message,
              "Import Data: \"f.txt\" holds no potential and current in cycle 2 (its cycles with data: 1).");
    const TextPreview preview = previewOf(table, {});
    ASSERT_EQ(preview.cycles.size(), 1u);
    EXPECT_EQ(preview.cycles[0].number, 1);
    EXPECT_EQ(preview.cycles[0].points, 3);
    EXPECT_EQ(preview.choices.cycle, 1);
}

// A cycle broken off, by its points beside the others' or by where its potentials stop.
TEST(TextImport, ABrokenOffCycleIsSaidToBeIncomplete) {
    struct Case {
        const char* name;
        std::vector<double> potentials;
        int points;
        int longest;  // 0: no other cycle holds data
        const char* expected;
    };
    const Case cases[] = {
        {"a cycle back at its start", {0, 0.1, 0.2, 0.3, 0.2, 0.1, 0}, 7, 0, ""},
        {"stopped on its way back",
         {0, 0.1, 0.2, 0.3, 0.2},
         5,
         0,
         "The scan is incomplete: it ends at 0.2 V, short of its start at 0 V."},
        {"stopped on its way back, downwards first",
         {0.3, 0.2, 0.1, 0, 0.1},
         5,
         0,
         "The scan is incomplete: it ends at 0.1 V, short of its start at 0.3 V."},
        {"ends at a second vertex past its start", {0, 0.2, 0.4, 0.2, 0, -0.2, -0.4}, 7, 0, ""},
        {"turned at the second vertex, stopped short of the start",
         {0, 0.2, 0.4, 0.2, 0, -0.2, -0.4, -0.2},
         8,
         0,
         "The scan is incomplete: it ends at -0.2 V, short of its start at 0 V."},
        {"a single sweep cannot be judged", {0, 0.1, 0.2, 0.3}, 4, 0, ""},
        {"starts inside its window and comes back", {0.15, 0.3, 0.4, 0.1, -0.2, 0.15}, 6, 0, ""},
        {"fewer points than the longest cycle",
         {0, 0.1, 0.2},
         3,
         11,
         "Cycle 2 is incomplete: it holds 3 points where the longest holds 11."},
        {"90 % of the longest is complete", {0, 0.1, 0.2}, 9, 10, ""},
    };
    for (const Case& c : cases) {
        const std::string what = c.longest > 0 ? "Cycle 2" : "The scan";
        EXPECT_EQ(incompleteness(c.potentials, what, c.points, c.longest), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ondrel
