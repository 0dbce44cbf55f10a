// Gamry .DTA files: CURVE tables as cycles, names with their units, shifted rows, flags, decimal commas.
#include "files/gamry_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/maker_exports.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::cycleCurrents;
using testing::cyclePotentials;
using testing::gamryDta;
using testing::GamryTable;
using testing::Near;

void expectValues(const std::vector<double>& actual, const std::vector<double>& expected, const char* what,
                  const std::string& name) {
    // An ASSERT in this void helper returns from the helper only, so the calling test goes on with
    // its next check.
    ASSERT_EQ(actual.size(), expected.size()) << name << ": " << what;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_TRUE(Near(actual[k], expected[k], 1e-12, 1e-15)) << name << ": " << what << " " << k;
}

TEST(GamryTable, ReadsTheCurveTablesAsTheCyclesOfTheRun) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<int> cycle;  // asked for
        int expectedCycle;         // read
        int currentsOfCycle;       // the fixture's cycle whose currents are expected
        std::size_t points;
        std::string incomplete;  // the word on a broken-off cycle
    };
    // Each entry gives a table's name, its cycle number and its row count; in broken the second
    // cycle holds 5 rows where the first holds 11.
    const std::vector<GamryTable> two = {{"CURVE1", 1, 11}, {"CURVE2", 2, 11}};
    const std::vector<GamryTable> broken = {{"CURVE1", 1, 11}, {"CURVE2", 2, 5}};
    // Without a cycle asked, the last complete table is read; a lone table named CURVE reads with
    // no cycle, which expectedCycle 0 stands for in those cases.
    const Case cases[] = {
        {"two tables, the last by default", gamryDta(two), std::nullopt, 2, 2, 11, ""},
        {"two tables, the first chosen", gamryDta(two), 1, 1, 1, 11, ""},
        {"decimal commas, names not shifted", gamryDta(two, ',', false), std::nullopt, 2, 2, 11, ""},
        {"one CURVE table", gamryDta({{"CURVE", 1, 11}}), std::nullopt, 0, 1, 11, ""},
        {"a Cycle column from 0", gamryDta({{"CURVE", 0, 11}, {"CURVE", 1, 11}}, '.', true, true),
         std::nullopt, 1, 1, 11, ""},
        {"a Cycle column from 0, cycle 0 chosen",
         gamryDta({{"CURVE", 0, 11}, {"CURVE", 1, 11}}, '.', true, true), 0, 0, 0, 11, ""},
        {"a last table broken off is passed over", gamryDta(broken), std::nullopt, 1, 1, 11, ""},
        {"a table broken off, chosen", gamryDta(broken), 2, 2, 2, 5,
         "Cycle 2 is incomplete: it holds 5 points where the longest holds 11."},
        {"a single table broken off on its way back", gamryDta({{"CURVE", 1, 8}}), std::nullopt, 0, 1, 8,
         "The scan is incomplete: it ends at 0.3 V, short of its start at 0 V."},
    };
    for (const Case& c : cases) {
        TextTable table;
        ASSERT_FALSE(readTextTable(c.text, "cv.DTA", table)) << c.name;
        // The scan rate comes from the file's header in V/s, before any cycle is chosen.
        EXPECT_TRUE(Near(*table.scanRate, 0.1, 1e-12)) << c.name;  // 100 mV/s
        TextImportChoices choices;
        choices.cycle = c.cycle;
        MeasuredCurve curve;
        const Verdict v = readMeasurement(table, "cv.DTA", choices, curve);
        ASSERT_FALSE(v) << c.name << ": " << v->message;
        // potentialColumn and currentColumn count from 1, hence the - 1 into columnNames.
        EXPECT_EQ(table.columnNames[static_cast<std::size_t>(curve.potentialColumn - 1)], "Vf (V vs. Ref.)")
            << c.name;
        EXPECT_EQ(table.columnNames[static_cast<std::size_t>(curve.currentColumn - 1)], "Im (A)") << c.name;
        // curve.cycle is empty only when nothing was asked and the table has no cycle; cycle 0
        // chosen from a Cycle column still holds 0.
        if (c.expectedCycle != 0 || c.cycle)
            EXPECT_EQ(curve.cycle, c.expectedCycle) << c.name;
        else
            EXPECT_FALSE(curve.cycle) << c.name;
        // Every cycle of the fixture runs over the same potentials, so the expected ones are the
        // first `points` of cyclePotentials, cut short for a broken-off table.
        std::vector<double> e = cyclePotentials();
        e.resize(c.points);
        expectValues(curve.potentials, e, "potential", c.name);
        expectValues(curve.currents, cycleCurrents(c.currentsOfCycle, c.points), "current", c.name);
        // The incomplete text is empty unless a broken-off table is what was read, chosen or the
        // only one.
        EXPECT_EQ(curve.incomplete, c.incomplete) << c.name;
        ASSERT_TRUE(curve.scanRate) << c.name;
        EXPECT_TRUE(Near(*curve.scanRate, 0.1, 1e-12)) << c.name;
    }
}

TEST(GamryTable, NamesEachColumnWithItsUnitAndLeavesTheFlagsEmpty) {
    TextTable table;
    // Decimal commas, so the reader must detect ',' as the decimal mark.
    ASSERT_FALSE(readTextTable(gamryDta({{"CURVE1", 1, 11}, {"CURVE2", 2, 11}}, ','), "cv.DTA", table));
    const std::vector<std::string> names = {"Pt (#)",
                                            "T (s)",
                                            "Vf (V vs. Ref.)",
                                            "Im (A)",
                                            "Vu (V)",
                                            "Sig (V)",
                                            "Ach (V)",
                                            "IERange (#)",
                                            "Over (bits)",
                                            "Temp (deg C)",
                                            "Cycle (CURVE table)"};
    // Each name joins the header's name with its unit line in parentheses; the last, Cycle, names
    // the CURVE table a row came from.
    EXPECT_EQ(table.columnNames, names);
    EXPECT_EQ(table.columnCount, 11);
    EXPECT_EQ(table.decimalMark, ',');
    ASSERT_EQ(table.rows.size(), 22u);  // the OCVCURVE table's rows are no part of the scan
    for (const auto& row : table.rows) EXPECT_FALSE(row[8].has_value());  // the Over flags
    EXPECT_EQ(table.rows[0][0], 0.0);
    EXPECT_EQ(table.rows[21][0], 21.0);  // the points count on through the tables
    // Row 10 ends CURVE1 and row 11 begins CURVE2, so the Cycle column steps from 1 to 2 there.
    EXPECT_EQ(table.rows[10][10], 1.0);
    EXPECT_EQ(table.rows[11][10], 2.0);
    EXPECT_TRUE(Near(*table.rows[3][4], 0.303, 1e-12));  // Vu, beside Vf = 0.3
    // The preview: the names, the units and the first rows, without the tab that begins each.
    ASSERT_EQ(table.firstLines.size(), 12u);
    // The preview holds ten names: the Cycle column of columnNames has no field in the file's own
    // lines.
    EXPECT_EQ(table.firstLines[0], "Pt\tT\tVf\tIm\tVu\tSig\tAch\tIERange\tOver\tTemp");
    EXPECT_EQ(table.firstLines[1], "#\ts\tV vs. Ref.\tA\tV\tV\tV\t#\tbits\tdeg C");
    // The preview keeps the decimal comma as the file writes it.
    EXPECT_EQ(table.firstLines[2].substr(0, 4), "0\t0,");
    // The header's lines stand above the first row.
    EXPECT_GT(table.headerLineCount, 15);
    // rowLines holds line numbers counted from 1, so the first row sits on the line right after
    // the header.
    EXPECT_EQ(table.rowLines.front(), table.headerLineCount + 1);
}

TEST(GamryTable, ScanRateInTheUnitItsDescriptionNames) {
    // A rate of 250 described in mV/s reads as 0.25 V/s; the same number with its unit changed to
    // V/s reads as 250.
    const std::string milli = gamryDta({{"CURVE", 1, 11}}, '.', true, false, 250.0);
    std::string volts = milli;
    // Six characters, the whole "(mV/s)", are replaced.
    volts.replace(volts.find("(mV/s)"), 6, "(V/s)");
    TextTable table;
    ASSERT_FALSE(readTextTable(milli, "cv.DTA", table));
    EXPECT_TRUE(Near(*table.scanRate, 0.25, 1e-12));
    ASSERT_FALSE(readTextTable(volts, "cv.DTA", table));
    EXPECT_TRUE(Near(*table.scanRate, 250.0, 1e-12));
}

// Lines that end in a carriage return alone, as older Mac programs write them, are lines.
TEST(GamryTable, LinesEndingInACarriageReturnAloneAreLines) {
    const std::string crlf = gamryDta({{"CURVE1", 1, 11}, {"CURVE2", 2, 11}});
    std::string cr;
    // Drops every LF, leaving a lone CR as each line's end.
    for (char c : crlf)
        if (c != '\n') cr += c;
    TextTable a, b;
    ASSERT_FALSE(readTextTable(crlf, "cv.DTA", a));
    const Verdict v = readTextTable(cr, "cv.DTA", b);
    ASSERT_FALSE(v) << v->message;
    EXPECT_EQ(b.columnNames, a.columnNames);
    EXPECT_EQ(b.rows, a.rows);
    // The row line numbers match too, so CR-only lines are counted as the CR LF ones are.
    EXPECT_EQ(b.rowLines, a.rowLines);
    EXPECT_EQ(b.scanRate, a.scanRate);
    // A refusal names the line as the file's lines count.
    std::string garbled = cr;
    // The 13 characters are the field with its bounding tabs; the garbled field has the same
    // length, so the line layout is unchanged.
    garbled.replace(garbled.find("\t3.00000E-01\t"), 13, "\t3.0x000E-01\t");
    const Verdict refused = readTextTable(garbled, "cv.DTA", b);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message,
              "Import Data: \"cv.DTA\" holds \"3.0x000E-01\" in field 3 of line 25, which is not a number.");
    std::string nul = cr;
    // Length 14 keeps the NUL after the field; the refusal then names control bytes, not a
    // non-number.
    nul.replace(nul.find("\t3.00000E-01\t"), 13, std::string("\t3.00000E-01\0\t", 14));
    const Verdict control = readTextTable(nul, "cv.DTA", b);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->message, "Import Data: \"cv.DTA\" is not a text file: line 25 holds control bytes.");
}

TEST(GamryTable, Refusals) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    std::string garbled = gamryDta({{"CURVE", 1, 11}});
    garbled.replace(garbled.find("\t3.00000E-01\t"), 13, "\t3.0x000E-01\t");
    // Two tables of 200 columns each, no name shared: more columns than a text export holds.
    std::string wide = "EXPLAIN\r\n";
    for (const char* key : {"CURVE1", "CURVE2"}) {
        wide += std::string(key) + "\tTABLE\t1\r\n";
        for (int k = 0; k < 200; ++k) wide += "\t" + std::string(key) + "_" + std::to_string(k);
        wide += "\r\n";
        for (int k = 0; k < 200; ++k) wide += "\t1";
        wide += "\r\n";
    }
    const Case cases[] = {
        {"more columns than a text export holds", wide,
         "names more than 256 columns in its CURVE tables; a text export of more than that is not read."},
        {"a field with digits that is no number", garbled,
         "holds \"3.0x000E-01\" in field 3 of line 25, which is not a number."},
        {"no CURVE table", "EXPLAIN\r\nTAG\tCV\r\nOCVCURVE\tTABLE\t1\r\n\tPt\tVf\r\n\t#\tV\r\n\t0\t0.1\r\n",
         "is a Gamry file without a CURVE table of rows of numbers."},
    };
    for (const Case& c : cases) {
        TextTable table;
        const Verdict v = readTextTable(c.text, "cv.DTA", table);
        ASSERT_TRUE(v) << c.name;
        // The message quotes the name given to readTextTable, not a path on disk.
        EXPECT_EQ(v->message, "Import Data: \"cv.DTA\" " + c.message) << c.name;
    }
}

}  // namespace
}  // namespace ondrel
