// The *.DAT files: the written lines, reading them back, separators, and every refused file.
#include "files/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/temp_dir.h"
#include "state/printed_line.h"
#include "support/curve_store.h"
#include "support/fakes.h"
#include "support/maker_exports.h"
#include "support/near.h"
#include "support/potentiostat_export.h"

namespace ondrel {
namespace {

using testing::FakeFileDialogs;
using testing::FakeTextOutput;
using testing::Near;
using testing::TempDir;

// Two stored curves on a shared axis; curve 2 is the current one.
AppState twoCurves(int n) {
    AppState s;
    for (int i = 1; i <= n; ++i) {
        // X steps 5 mV from -0.3 V: i = 1 gives -0.3, i = 2 gives -0.295, i = 3 gives -0.29, the
        // values the export test prints.
        s.X(i) = -0.3 + (i - 1) * 0.005;
        s.Y(i, 1) = 1.0;
        // Curve 2 cycles through seven values by i % 7, so both signs and an exact zero appear
        // with many digits: i = 1 gives (1 - 3) * 1.234567890123456e-5 / 3 ≈ -8.23e-6, and i = 3
        // gives 0.
        s.Y(i, 2) = (i % 7 - 3) * 1.234567890123456e-5 / 3.0;
    }
    // Both counts take n narrowed to Int16, so n has to fit that type; the tests here use at most
    // 2000.
    s.pointCount = s.lastPoint = static_cast<Int16>(n);
    s.firstPoint = 1;
    s.curveCount = s.currentCurve = 2;
    testing::shareAxis(s);
    return s;
}

// Only the current curve, curve 2, is written; curve 1's constant 1.0 never shows up in the lines.
TEST(DataFiles, ExportWritesOnePointPerLineInTwoZones) {
    AppState s = twoCurves(3);
    // Points 1 and 2 of curve 2 are overwritten so the first two expected lines can be spelled out
    // literally: potential, a blank zone, current, one trailing blank.
    s.Y(1, 2) = 1e-6;
    s.Y(2, 2) = -8.5e-4;
    const std::vector<std::string> expected = {
        "-0.3           1E-06 ",
        "-0.295        -8.5E-04 ",
        PrintedLine().number(s.X(3)).zone().number(s.Y(3, 2)),
    };
    // dataLines gives the lines without touching the disk; the third line is built with
    // PrintedLine so it follows the same layout as the literal ones.
    EXPECT_EQ(dataLines(s), expected);

    TempDir dir;
    FakeFileDialogs files;
    files.answers.push_back(dir.file("curve.DAT"));
    // An empty Verdict means success; the one queued dialog answer is the path written.
    ASSERT_FALSE(exportData(s, files));
    // The save dialog is asked with the single pattern *.DAT.
    EXPECT_EQ(files.patterns, std::vector<std::string>{"*.DAT"});
    // The file holds exactly the lines of dataLines, each ended by CR LF, the last one included.
    EXPECT_EQ(testing::contentsOf(dir.file("curve.DAT")),
              expected[0] + "\r\n" + expected[1] + "\r\n" + expected[2] + "\r\n");
}

TEST(DataFiles, ExportBeforeAnyRunWritesPointZeroAsNothing) {
    // A default state still yields one line, 14 blanks, rather than no line at all.
    EXPECT_EQ(dataLines(AppState{}), std::vector<std::string>{std::string(14, ' ')});
}

TEST(DataFiles, ExportThenImportGivesTheSameNumbersToFifteenDigits) {
    AppState s = twoCurves(2000);
    // Hard values for the text form: a repeating fraction, a number near the bottom of the double
    // range, a large exponent and an exact zero.
    s.Y(5, 2) = 1.0 / 3.0;
    s.Y(6, 2) = -2.0 / 3.0 * 1e-300;
    s.Y(7, 2) = 6.02214076e23;
    s.Y(8, 2) = 0.0;
    TempDir dir;
    FakeFileDialogs files;
    files.answers.push_back(dir.file("round.DAT"));
    // One answer for the export's dialog and one for the import's, both naming the same file.
    files.answers.push_back(dir.file("round.DAT"));
    ASSERT_FALSE(exportData(s, files));

    AppState back;
    FakeTextOutput result;
    // Without overlap, into an empty state, the import lands in curve 1.
    ASSERT_FALSE(importData(back, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result));
    EXPECT_EQ(back.curveCount, 1);
    EXPECT_EQ(back.currentCurve, 1);
    EXPECT_EQ(back.firstPoint, 1);
    EXPECT_EQ(back.lastPoint, 2000);
    EXPECT_EQ(back.pointCount, 2000);
    for (int i = 1; i <= 2000; ++i) {
        ASSERT_TRUE(Near(back.X(i), s.X(i), 1e-14)) << i;
        // The exported curve was curve 2 but comes back as curve 1 of the new state.
        ASSERT_TRUE(Near(back.Y(i, 1), s.Y(i, 2), 1e-14)) << i;
        // Besides the 1e-14 tolerance, reprinting the read value must give the same text as the
        // original, so no printed digit is lost.
        ASSERT_EQ(formatNumber(back.Y(i, 1)), formatNumber(s.Y(i, 2))) << i;
    }
    // The import reports the curve number and the point count as two padded lines.
    const std::vector<std::string> lines = {"No. of Curve =               1 ",
                                            "Number of data point =       2000 "};
    EXPECT_EQ(result.lines, lines);
}

// A chronoamperogram (Cottrell's i = nFAC√(D/πt) every 0.1 ms) exports its time and current and
// imports back under the technique CA as a current against time; under LSV the same file is a
// curve against potential, as a data file always was. A file whose first column turns back is no
// time even under CA.
TEST(DataFiles, AChronoamperogramComesBackAgainstTime) {
    AppState s;
    s.methodCode = kMethodCA;
    for (int i = 1; i <= 1000; ++i) {
        s.X(i) = 1e-4 * i;
        // Cottrell with n = 1, F = 96484.6, A·C = 1e-6 and D = 1e-5: at t = 0.1 ms the current is
        // about 1.72e-2 A, and at t = 0.1 s about 5.44e-4 A.
        s.Y(i, 1) = 96484.6 * 1e-6 * std::sqrt(1e-5 / (M_PI * s.X(i)));
    }
    s.pointCount = s.lastPoint = 1000;
    s.firstPoint = 1;
    s.curveCount = s.currentCurve = 1;
    testing::shareAxis(s);
    TempDir dir;
    FakeFileDialogs files;
    // Three answers, one each for the export and the two imports below, all naming the same file.
    for (int k = 0; k < 3; ++k) files.answers.push_back(dir.file("ca.DAT"));
    ASSERT_FALSE(exportData(s, files));

    CurveSettings ca;
    ca.methodCode = kMethodCA;
    AppState back;
    FakeTextOutput result;
    // With CA in the settings, the record keeps CA and takes all 1000 points as its sweep.
    ASSERT_FALSE(importData(back, false, ca, TextImportChoices{}, nullptr, files, result));
    EXPECT_EQ(back.record(1).settings.methodCode, kMethodCA);
    EXPECT_EQ(back.record(1).settings.sweepPointCount, 1000);
    for (int i = 1; i <= 1000; ++i) {
        // The imported curve carries its own axis, read as X(i, 1), which must match the times
        // written.
        ASSERT_TRUE(Near(back.X(i, 1), s.X(i), 1e-14)) << i;
        ASSERT_TRUE(Near(back.Y(i, 1), s.Y(i, 1), 1e-14)) << i;
    }
    const std::vector<std::string> lines = {
        "No. of Curve =               1 ",
        "Time (s): column 1, current (A): column 2, a chronoamperogram as the technique is CA",
        "Number of data point =       1000 "};
    // Under CA a third report line names the time and current columns between the usual two.
    EXPECT_EQ(result.lines, lines);

    CurveSettings lsv;
    lsv.methodCode = kMethodLSV;
    AppState asPotentials;
    FakeTextOutput plain;
    // The same file under LSV is a curve against potential: the record takes LSV and the time line
    // is not reported, leaving two lines.
    ASSERT_FALSE(importData(asPotentials, false, lsv, TextImportChoices{}, nullptr, files, plain));
    EXPECT_EQ(asPotentials.record(1).settings.methodCode, kMethodLSV);
    EXPECT_EQ(plain.lines.size(), 2u);

    // Down and back up: a voltammogram, whatever the technique.
    const std::string cv = dir.file("cv.DAT");
    // Potentials fall from 0.2 to 0.0 V and rise again; because the first column turns back it is
    // no time, so even the CA settings give an LSV record.
    testing::writeFile(cv, "0.2 1e-6\n0.1 2e-6\n0.0 3e-6\n0.1 1e-6\n0.2 0\n");
    files.answers.push_back(cv);
    AppState turned;
    FakeTextOutput notTime;
    ASSERT_FALSE(importData(turned, false, ca, TextImportChoices{}, nullptr, files, notTime));
    EXPECT_EQ(turned.record(1).settings.methodCode, kMethodLSV);
}

TEST(DataFiles, AFailedExportNamesTheFileAndKeepsTheOldOne) {
    TempDir dir;
    const std::string target = dir.file("kept.DAT");
    // An existing file whose bytes must survive the failed write unchanged.
    testing::writeFile(target, "0.1 1E-06\r\n");
    const AppState s = twoCurves(2000);
    FakeFileDialogs files;
    files.answers.push_back(target);
    Verdict v;
    {
        // The limit lives in its own block, so it is lifted before the checks that follow.
        testing::FileSizeLimit full(4096);  // the disk fills after a few lines
        v = exportData(s, files);
    }
    ASSERT_TRUE(v);
    // The message quotes the target path and ends in the system's text for the failure.
    EXPECT_EQ(v->message, "Export Data: cannot write \"" + target + "\": File too large.");
    // The old contents stay byte for byte, and the directory still holds one entry, so no partial
    // file is left beside it.
    EXPECT_EQ(testing::contentsOf(target), "0.1 1E-06\r\n");
    EXPECT_EQ(dir.entries(), 1u);

    FakeFileDialogs cancelled;
    // With no answer queued the dialog counts as cancelled: no verdict, and nothing is written.
    EXPECT_FALSE(exportData(s, cancelled));
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(DataFiles, ImportReadsAnySeparators) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"commas", "-0.3,1E-06\r\n-0.295,2.5E-06\r\n0.1,-3e-7\r\n"},
        {"commas and blanks", "-0.3, 1E-06\n-0.295 ,2.5E-06\n0.1 , -3e-7"},
        {"tabs, blank lines and trailing blanks",
         "\n-0.3\t1E-06   \n\n-0.295\t2.5E-06\t\n0.1 -3E-07  \n\n\n"},
        {"all on one line", "-0.3 1E-06 -0.295 2.5E-06 0.1 -.3e-6"},
        {"a byte-order mark", "\xEF\xBB\xBF-0.3 1E-06 -0.295 +2.5E-06 0.1 -3E-07"},
    };
    for (const auto& c : cases) {
        DataPoints p;
        // The numbers are paired in the order read, potential then current, whatever separates
        // them, even across or without line breaks; a leading byte-order mark and a plus sign are
        // accepted.
        ASSERT_FALSE(parseDataText(c.text, "f.DAT", p)) << c.name;
        // Exact equality holds because each text parses to the same double as the literal, -.3e-6
        // included.
        EXPECT_EQ(p.potentials, (std::vector<double>{-0.3, -0.295, 0.1})) << c.name;
        EXPECT_EQ(p.currents, (std::vector<double>{1e-6, 2.5e-6, -3e-7})) << c.name;
    }
}

// A Gamry file with field `field` of line `line` (counting the row's leading tab as field 0) made `value`.
std::string gamryWith(int line, std::size_t field, const std::string& value) {
    // The fixture with one CURVE table of 11 rows, with CR LF line ends.
    const std::string text = testing::gamryDta({{"CURVE", 1, 11}});
    std::size_t from = 0;
    // Each pass moves past one CR LF, so from lands on the first byte of line `line`; that line
    // has to exist in the text.
    for (int n = 1; n < line; ++n) from = text.find("\r\n", from) + 2;
    const std::size_t to = text.find("\r\n", from);
    std::vector<std::string> fields;
    // at <= to lets the last field, which ends at the CR LF rather than at a tab, be taken; the
    // min stops each tab search at the line's end.
    for (std::size_t at = from; at <= to;) {
        const std::size_t tab = std::min(text.find('\t', at), to);
        fields.push_back(text.substr(at, tab - at));
        at = tab + 1;
    }
    // at() throws std::out_of_range if the row has fewer fields than asked.
    fields.at(field) = value;
    std::string row = fields[0];
    for (std::size_t k = 1; k < fields.size(); ++k) row += "\t" + fields[k];
    // The text from the row's CR LF on is kept as it was, so every other line stays unchanged.
    return text.substr(0, from) + row + text.substr(to);
}

TEST(DataFiles, AFailedImportChangesNothing) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        std::string message;  // after "Import Data: \"<path>\" "
    };
    // Texts with NUL bytes are built with an explicit length (14, 3, 9) so the bytes after the
    // first NUL reach the file; the message shows unprintable bytes as \xNN escapes.
    const Case cases[] = {
        {"text that is not a number", "words.DAT", "0.1 2E-06\r\n0.2 2.5mA\r\n",
         "holds \"2.5mA\" on line 2, which is not a number."},
        {"an odd count", "odd.DAT", "0.1 2E-06\r\n0.2\r\n",
         "holds an odd count of numbers (3); each potential needs its current."},
        {"an empty file", "empty.DAT", "", "holds no numbers."},
        {"only blank lines", "blank.DAT", "\r\n  \r\n\t\r\n", "holds no numbers."},
        {"binary junk", "junk.DAT",
         std::string("\x7F"
                     "ELF\x02\x01\x00\x00 0.1 2\n",
                     14),
         "holds \"\\x7FELF\\x02\\x01\\x00\\x00\" on line 1, which is not a number."},
        // Under a header, the reason is the table's, not the header's first word.
        {"a not-a-number under a header", "nan.txt",
         "Time (s)\tPotential (V)\tCurrent (A)\r\n0\t0.1\t1e-6\r\n1\tNaN\t2e-6\r\n2\t0.3\t3e-6\r\n",
         "holds \"NaN\" in field 2 of line 3, which is not a number like the fields above it."},
        // A Gamry table refuses a value that is no number as the other formats do, naming the
        // line, where it once passed over the row (nan, inf, text) or gave the reason of the
        // two-column reading, which stumbles on the header's first word.
        {"Gamry: a current that is nan", "nan.DTA", gamryWith(25, 4, "nan"),
         "holds \"nan\" in field 4 of line 25, which is not a number."},
        {"Gamry: a current that is -inf", "inf.DTA", gamryWith(25, 4, "-inf"),
         "holds \"-inf\" in field 4 of line 25, which is not a number."},
        {"Gamry: a current that is a word", "word.DTA", gamryWith(26, 4, "overload"),
         "holds \"overload\" in field 4 of line 26, which is not a number."},
        {"Gamry: a number beyond the range of a double", "huge.DTA", gamryWith(25, 3, "1e400"),
         "holds \"1e400\" in field 3 of line 25, which is not a number."},
        {"Gamry: a NUL byte", "nul.DTA", gamryWith(27, 10, std::string("25\0", 3)),
         "is not a text file: line 27 holds control bytes."},
        {"UTF-16 that ends in half a character", "half.txt",
         std::string("\xFF\xFE"
                     "0\0.\0"
                     "1\0 ",
                     9),
         "is UTF-16 text that ends in half a character."},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        testing::writeFile(path, c.text);
        // Fifty points on two curves, so any write from a failed import would show against the
        // copy below.
        AppState s = twoCurves(50);
        const AppState before = s;
        FakeFileDialogs files;
        files.answers.push_back(path);
        FakeTextOutput result;
        // overlap is true, so a success with two stored curves would have filled slot 3, which is
        // why Y(i, 3) is compared below.
        const Verdict v = importData(s, true, CurveSettings{}, TextImportChoices{}, nullptr, files, result);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->message, "Import Data: \"" + path + "\" " + c.message) << c.name;
        // A refused file prints no report lines at all, not even the curve number.
        EXPECT_TRUE(result.lines.empty()) << c.name;
        EXPECT_EQ(s.curveCount, before.curveCount) << c.name;
        EXPECT_EQ(s.currentCurve, before.currentCurve) << c.name;
        EXPECT_EQ(s.pointCount, before.pointCount) << c.name;
        EXPECT_EQ(s.lastPoint, before.lastPoint) << c.name;
        // The check runs from point 0 to point 60, past the 50 stored.
        for (int i = 0; i <= 60; ++i) {
            EXPECT_EQ(s.X(i), before.X(i)) << c.name;
            EXPECT_EQ(s.Y(i, 3), before.Y(i, 3)) << c.name;
        }
    }
}

TEST(DataFiles, AHugeFileIsRefusedWithoutReadingItAll) {
    TempDir dir;
    const std::string path = dir.file("huge.DAT");
    {
        std::ofstream f(path, std::ios::binary);
        // Seeking 64 MiB in and writing one byte makes a file of 64 MiB plus one, mostly holes
        // where the file system allows, so making it is cheap.
        f.seekp(64 * 1024 * 1024);  // a sparse file of 64 MB
        f.put(' ');
    }
    AppState s;
    FakeFileDialogs files;
    files.answers.push_back(path);
    FakeTextOutput result;
    const Verdict v = importData(s, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result);
    ASSERT_TRUE(v);
    // The refusal rests on the size alone, above 8 MB, and the state gains no curve.
    EXPECT_EQ(v->message, "Import Data: \"" + path + "\" is larger than 8 MB, too large for a data file.");
    EXPECT_EQ(s.curveCount, 0);
}

TEST(DataFiles, AMissingFileOrACancelChangesNothing) {
    TempDir dir;
    AppState s = twoCurves(10);
    FakeFileDialogs files;
    files.answers.push_back(dir.file("gone.DAT"));
    FakeTextOutput result;
    const Verdict v = importData(s, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message,
              "Import Data: cannot read \"" + dir.file("gone.DAT") + "\": No such file or directory.");

    // The only answer was used by the first call, so this dialog is cancelled: no verdict, no
    // change.
    EXPECT_FALSE(
        importData(s, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result));  // cancelled
    // Both calls opened the dialog with *.DAT, the cancelled one too.
    EXPECT_EQ(files.patterns, (std::vector<std::string>{"*.DAT", "*.DAT"}));
    EXPECT_TRUE(result.lines.empty());
    // The two curves and the current one from before are kept.
    EXPECT_EQ(s.curveCount, 2);
    EXPECT_EQ(s.currentCurve, 2);
}

TEST(DataFiles, ImportChoosesTheSlotLikeARun) {
    struct Case {
        const char* name;
        Int16 stored;
        bool overlap;
        Int16 slot;
    };
    // With overlap the new curve follows the stored ones, two stored giving slot 3, while five
    // stored start again at slot 1; without overlap the import takes slot 1 and the count becomes
    // 1.
    const Case cases[] = {
        {"overlap with two stored", 2, true, 3},
        {"overlap with five stored", 5, true, 1},
        {"no overlap", 3, false, 1},
    };
    TempDir dir;
    testing::writeFile(dir.file("two.DAT"), "0.5 1E-06\r\n0.6 2E-06\r\n");
    for (const auto& c : cases) {
        AppState s = twoCurves(10);
        // Only curveCount is changed; the slot chosen depends on it, not on what the curves hold.
        s.curveCount = c.stored;
        FakeFileDialogs files;
        files.answers.push_back(dir.file("two.DAT"));
        FakeTextOutput result;
        ASSERT_FALSE(importData(s, c.overlap, CurveSettings{}, TextImportChoices{}, nullptr, files, result))
            << c.name;
        EXPECT_EQ(s.curveCount, c.slot) << c.name;
        EXPECT_EQ(s.currentCurve, c.slot) << c.name;
        EXPECT_EQ(s.Y(2, c.slot), 2e-6) << c.name;
        // The slot's own axis is read with X(1, slot): 0.5 is the file's first potential.
        EXPECT_EQ(s.X(1, c.slot), 0.5) << c.name;  // the imported curve on the file's potentials
        EXPECT_EQ(s.record(c.slot).lastPoint, 2) << c.name;
        EXPECT_TRUE(s.record(c.slot).imported) << c.name;  // a measurement: Find Peak smooths it
        if (c.slot != 1) {  // the curves kept from before stay on their own axis
            EXPECT_EQ(s.X(1, 1), -0.3) << c.name;
            EXPECT_EQ(s.record(1).lastPoint, 10) << c.name;
            EXPECT_FALSE(s.record(1).imported) << c.name;
        }
    }
}

}  // namespace
}  // namespace ondrel

namespace ondrel {
namespace {

TEST(DataFiles, ALongerTwoColumnFileIsThinnedAndKeepsItsSign) {
    TempDir dir;
    std::string text;
    // 2500 rows falling 0.4 mV a row from 0.5 V, with currents of 1 to 5 µA cycling by i % 5.
    for (int i = 0; i < 2500; ++i)
        text += PrintedLine().number(0.5 - 0.0004 * i).zone().number(1e-6 * (1 + i % 5)).str() + "\r\n";
    testing::writeFile(dir.file("long.DAT"), text);
    AppState s;
    FakeFileDialogs files;
    files.answers.push_back(dir.file("long.DAT"));
    FakeTextOutput result;
    ASSERT_FALSE(importData(s, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result));
    // Row k of the file becomes point k / 2 + 1 for even k only.
    ASSERT_EQ(s.record(1).lastPoint, 1250);  // every second point
    for (int i = 1; i <= 1250; ++i) {
        ASSERT_TRUE(Near(s.X(i, 1), 0.5 - 0.0004 * 2 * (i - 1), 1e-12)) << i;
        // Point i is file row 2(i - 1): i = 2 gives 0.5 - 0.0008 = 0.4992 V and current 1e-6 * (1
        // + 2 % 5) = 3e-6 A.
        ASSERT_TRUE(Near(s.Y(i, 1), 1e-6 * (1 + (2 * (i - 1)) % 5), 1e-14)) << i;  // downward, its sign kept
    }
    // Four report lines; lines[0] and lines[3] are not checked here.
    ASSERT_EQ(result.lines.size(), 4u);
    EXPECT_EQ(result.lines[1], "Potential: column 1, current: column 2");
    EXPECT_EQ(result.lines[2], "Thinned evenly from 2500 points to one in 2 ");
}

// Files in other encodings than UTF-8 are read as their text: UTF-16 with or without its
// byte-order mark, and Latin-1 with its one-byte micro sign.
TEST(DataFiles, UtfSixteenAndLatinOneFilesAreRead) {
    const std::string dat = "0.1 1E-06\r\n0.2 2E-06\r\n0.3 3E-06\r\n";
    // In mV and nA, so the import has to scale by the units in the header: 100 mV gives 0.1 V and
    // 1000 nA gives 1e-6 A, the same curve as the data file.
    const std::string export_ = "Potential (mV)\tCurrent (nA)\r\n100\t1000\r\n200\t2000\r\n300\t3000\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // testing::utf16 takes the text, a little-endian flag and a byte-order-mark flag; the Latin-1
    // case puts byte 0xB5 for the micro sign in µA and uses semicolons between fields.
    const Case cases[] = {
        {"a data file in UTF-16 little endian", testing::utf16(dat, true, true)},
        {"a data file in UTF-16 big endian", testing::utf16(dat, false, true)},
        {"a text export in UTF-16 little endian", testing::utf16(export_, true, true)},
        {"a text export in UTF-16 without its mark", testing::utf16(export_, true, false)},
        {"a text export in Latin-1",
         "E (V);I (\xB5"
         "A)\r\n0.1;1\r\n0.2;2\r\n0.3;3\r\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        testing::writeFile(dir.file("f.txt"), c.bytes);
        AppState s;
        FakeFileDialogs files;
        files.answers.push_back(dir.file("f.txt"));
        FakeTextOutput result;
        const Verdict v = importData(s, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result);
        // v->message is only read when the assertion fails, that is when v holds a verdict.
        ASSERT_FALSE(v) << c.name << ": " << v->message;
        ASSERT_EQ(s.record(1).lastPoint, 3) << c.name;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(Near(s.X(i, 1), 0.1 * i, 1e-12)) << c.name << " point " << i;
            EXPECT_TRUE(Near(s.Y(i, 1), 1e-6 * i, 1e-12)) << c.name << " point " << i;
        }
    }
}

// The sweep of a measured axis: its first sweep runs from the start to the first vertex the
// potentials reach, also when the scan starts inside its window.
TEST(DataFiles, AMeasuredSweepRunsToItsFirstVertex) {
    struct Case {
        const char* name;
        std::vector<double> potentials;
        double scanCycles;
        int sweepPointCount;
        double Eend;
    };
    // Inside the window, up first: 0.15, 0.25, 0.35, 0.4, then 0.3, so the first vertex is 0.4 at
    // the fourth point, giving 4 points and Eend 0.4; down first stops at -0.2 after 2 points.
    const Case cases[] = {
        {"from the lower vertex", {-0.2, -0.1, 0.0, 0.1, 0.2, 0.1, 0.0, -0.1, -0.2}, 1.0, 5, 0.2},
        {"from the upper vertex", {0.2, 0.1, 0.0, 0.1, 0.2}, 1.0, 3, 0.0},
        {"a single sweep", {0.1, 0.2, 0.3}, 0.5, 3, 0.3},
        {"turning back less than half the way", {0.1, 0.2, 0.3, 0.4, 0.5, 0.4}, 0.5, 6, 0.5},
        {"inside the window, up first",
         {0.15, 0.25, 0.35, 0.4, 0.3, 0.1, -0.1, -0.2, 0.0, 0.15},
         1.0,
         4,
         0.4},
        {"inside the window, down first", {-0.05, -0.2, 0.1, 0.4, -0.05}, 1.0, 2, -0.2},
    };
    for (const Case& c : cases) {
        CurveSettings settings;
        takeSweepFrom(c.potentials, settings);
        EXPECT_EQ(settings.scanCycles, c.scanCycles) << c.name;
        EXPECT_EQ(settings.sweepPointCount, c.sweepPointCount) << c.name;
        // In every case Estart is the first potential and Estep the first difference, negative on
        // a falling start.
        EXPECT_EQ(settings.Estart, c.potentials.front()) << c.name;
        EXPECT_EQ(settings.Eend, c.Eend) << c.name;
        EXPECT_EQ(settings.Estep, c.potentials[1] - c.potentials[0]) << c.name;
    }
}

// A table of more than two numbers a line is never paired up across its columns: without a
// header it is refused until its columns are chosen, and decimal commas are read as such.
TEST(DataFiles, TablesOfMoreNumbersALineAreNotReadAsPairs) {
    TempDir dir;
    const auto import = [&dir](const std::string& text, AppState& s) {
        testing::writeFile(dir.file("table.DAT"), text);
        FakeFileDialogs files;
        files.answers.push_back(dir.file("table.DAT"));
        FakeTextOutput result;
        return importData(s, false, CurveSettings{}, TextImportChoices{}, nullptr, files, result);
    };
    AppState three;
    // Three numbers a line and no header: refused, with no curve stored.
    const Verdict v = import("0.1 1e-6 1\n0.2 2e-6 1\n", three);
    ASSERT_TRUE(v);
    EXPECT_NE(v->message.find("has 3 columns and no header line"), std::string::npos) << v->message;
    EXPECT_EQ(three.curveCount, 0);

    AppState comma;
    // Tabs separate the fields, so the commas are decimal marks: 0,1 reads as 0.1 and 1,5e-6 as
    // 1.5e-6.
    ASSERT_FALSE(import("0,1\t1,5e-6\n0,2\t2,5e-6\n0,3\t3,5e-6\n", comma));
    ASSERT_EQ(comma.record(1).lastPoint, 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(Near(comma.X(i, 1), 0.1 * i, 1e-12)) << i;
        EXPECT_TRUE(Near(comma.Y(i, 1), 1e-6 * (i + 0.5), 1e-12)) << i;
    }
}

}  // namespace
}  // namespace ondrel
