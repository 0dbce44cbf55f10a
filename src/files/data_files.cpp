// Writing and reading the two-column data files.
#include "files/data_files.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "files/gamry_table.h"
#include "files/reading_file.h"
#include "files/replacing_file.h"
#include "files/text_import.h"
#include "params/number_reading.h"
#include "state/printed_line.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

constexpr const char* kImport = "Import Data";
constexpr std::size_t kLongestToken = 1000;             // far beyond any written number
constexpr std::size_t kLargestFile = 8u * 1024 * 1024;  // 2000 points take under 100 kB

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// The Result line of an export thinned to what a curve holds.
std::string thinnedNote(const MeasuredCurve& curve) {
    return PrintedLine()
        .text("Thinned evenly from")
        .integer(static_cast<long>(curve.pointsRead))
        .text("points to one in")
        .integer(curve.keepEvery)
        .str();
}

}  // namespace

std::vector<std::string> dataLines(const AppState& s) {
    std::vector<std::string> lines;
    const int c = s.currentCurve;
    for (int i = s.record(c).firstPoint; i <= s.record(c).lastPoint; ++i)
        lines.push_back(PrintedLine().number(s.X(i, c)).zone().number(s.Y(i, c)));
    return lines;
}

void takeSweepFrom(const std::vector<double>& potentials, CurveSettings& settings) {
    const std::size_t n = potentials.size();
    if (n == 0) return;
    // The first vertex: the first of the highest potentials for a scan that moves up first, of
    // the lowest for one that moves down first.
    const int direction = firstMovement(potentials);
    std::size_t far = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (direction * (potentials[i] - potentials[far]) > 0.0) far = i;
    const double out = std::fabs(potentials[far] - potentials[0]);
    const double back = std::fabs(potentials[n - 1] - potentials[far]);
    const bool cyclic = out > 0.0 && back >= 0.5 * out;
    settings.scanCycles = cyclic ? 1.0 : 0.5;
    settings.sweepPointCount = static_cast<Int16>(cyclic ? far + 1 : n);
    settings.Estart = potentials[0];
    settings.Eend = potentials[far];
    if (n >= 2) settings.Estep = potentials[1] - potentials[0];
}

Verdict exportData(const AppState& state, platform::FileDialogs& files) {
    const auto path = files.askSavePath("*.DAT");
    if (!path) return std::nullopt;
    ReplacingFile file("Export Data", *path);
    if (auto refusal = file.open()) return refusal;
    for (const auto& line : dataLines(state)) file.writeLine(line);
    return file.commit();
}

Verdict parseDataText(std::string_view text, const std::string& file, DataPoints& points) {
    const std::string prefix = std::string(kImport) + ": " + quotedText(file) + " ";
    DataPoints read;
    std::size_t numbers = 0;
    int line = 1;
    // Over several lines, none holds more than two numbers: a table of more columns, or one
    // written with decimal commas, is no potential-and-current file even where its count of
    // numbers is even. (All numbers on a single line still read as pairs.)
    std::size_t onLine = 0;
    int linesWithNumbers = 0;
    int wideLine = 0;  // the first line of more than two numbers
    std::size_t wideCount = 0;
    const auto lineEnds = [&] {
        if (onLine > 0) ++linesWithNumbers;
        if (onLine > 2 && wideLine == 0) {
            wideLine = line;
            wideCount = onLine;
        }
        onLine = 0;
    };
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a UTF-8 byte-order mark
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            if (text[i] == '\n') {
                lineEnds();
                ++line;
            }
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        const std::string_view token = text.substr(begin, i - begin);
        const auto value = token.size() <= kLongestToken ? readWholeNumber(token, '.') : std::nullopt;
        if (!value) {
            const std::string shown =
                token.size() > 24 ? std::string(token.substr(0, 24)) + "..." : std::string(token);
            return refuse(prefix + "holds " + quotedText(shown) + " on line " + std::to_string(line) +
                          ", which is not a number.");
        }
        (numbers % 2 == 0 ? read.potentials : read.currents).push_back(*value);
        ++numbers;
        ++onLine;
        if (numbers > 2 * static_cast<std::size_t>(kMaxPoints))
            return refuse(prefix + "holds more than " + std::to_string(kMaxPoints) +
                          " points; a curve holds at most " + std::to_string(kMaxPoints) + ".");
    }
    lineEnds();
    if (linesWithNumbers > 1 && wideLine > 0)
        return refuse(prefix + "holds " + std::to_string(wideCount) + " numbers on line " +
                      std::to_string(wideLine) +
                      "; each line of a data file holds a potential and its current.");
    if (numbers == 0) return refuse(prefix + "holds no numbers.");
    if (numbers % 2 != 0)
        return refuse(prefix + "holds an odd count of numbers (" + std::to_string(numbers) +
                      "); each potential needs its current.");
    points = std::move(read);
    return std::nullopt;
}

Verdict importData(AppState& state, bool overlap, const CurveSettings& settings,
                   const TextImportChoices& choices, ImportChooser* chooser, platform::FileDialogs& files,
                   platform::TextOutput& result) {
    const auto path = files.askOpenPath("*.DAT");
    if (!path) return std::nullopt;
    std::string bytes;
    if (auto refusal = readRegularFile(kImport, *path, kLargestFile, bytes)) return refusal;
    std::string text;
    if (auto refusal = decodedText(bytes, *path, text)) return refusal;

    // A file the two-column reading takes is read as ever; any other as a text export.
    DataPoints points;
    std::vector<std::string> notes;
    std::optional<double> scanRate;
    ImportSource source;
    std::vector<double> times;
    const Verdict asData = choices.given() ? refuse("") : parseDataText(text, *path, points);
    // A curve against time: a data file read while the technique is chronoamperometry whose
    // first column runs forward from 0 or later, as time does (its export writes the time
    // there; a voltammogram that turns back stays one), or a text export that names a time and
    // a current column and no potential. Its X holds the time in s.
    bool againstTime = !asData && settings.methodCode == kMethodCA && !points.potentials.empty() &&
                       points.potentials.front() >= 0.0 &&
                       std::is_sorted(points.potentials.begin(), points.potentials.end());
    if (againstTime)
        notes.push_back("Time (s): column 1, current (A): column 2, a chronoamperogram as the technique is CA");
    TextTable table;
    if (asData) {
        // Neither reading takes it: the two-column reading's reason for a file that begins with
        // numbers, as a data file does; the text export's reading's for one under a header (a
        // Gamry file always has one), whose words the two-column reading stumbles on first, or
        // when a text export was asked for.
        int firstRow = 0;
        if (auto refusal = readTextTable(text, *path, table, &firstRow))
            return choices.given() || firstRow > 1 || isGamryTable(text) ? refusal : asData;
        MeasuredCurve timed;
        if (!choices.given() && readCurrentAgainstTime(table, timed)) {
            againstTime = true;
            notes.push_back("Time (s): column " + std::to_string(timed.timeColumn) + ", current (A): column " +
                            std::to_string(timed.currentColumn) + ", a chronoamperogram");
            if (timed.keepEvery > 1) notes.push_back(thinnedNote(timed));
            source.currentColumn = static_cast<Int16>(timed.currentColumn);
            source.sign = "as-is";
            points.potentials = std::move(timed.times);  // the curve's X: the time
            points.currents = std::move(timed.currents);
        }
    }
    if (asData && !againstTime) {
        TextImportChoices chosen = choices;
        if (chooser) {
            const TextPreview preview = previewOf(table, choices);
            chosen = preview.choices;
            if (!chooser->choose(preview, chosen)) return std::nullopt;
        }
        MeasuredCurve curve;
        if (auto refusal = readMeasurement(table, *path, chosen, curve)) return refusal;
        std::string from = "Potential: column " + std::to_string(curve.potentialColumn) +
                           ", current: column " + std::to_string(curve.currentColumn);
        if (curve.cycle) from += (curve.scanPair ? ", scan " : ", cycle ") + std::to_string(*curve.cycle);
        if (curve.timeColumn) from += ", time: column " + std::to_string(curve.timeColumn);
        notes.push_back(from);
        if (curve.scanRate) {
            scanRate = curve.scanRate;
            notes.push_back(
                PrintedLine().text("Scan rate (V/s) from the file =").zone().number(*curve.scanRate));
        }
        if (!curve.incomplete.empty()) notes.push_back(curve.incomplete);
        if (curve.keepEvery > 1) notes.push_back(thinnedNote(curve));
        source.potentialColumn = static_cast<Int16>(curve.potentialColumn);
        source.currentColumn = static_cast<Int16>(curve.currentColumn);
        source.cycle = curve.cycle;
        source.scan = curve.scanPair;
        source.sign = curve.sign == CurrentSign::CathodicPositive ? "cathodic-positive"
                      : curve.sign == CurrentSign::AsIs           ? "as-is"
                                                                  : "anodic-positive";
        times = std::move(curve.times);
        points.potentials = std::move(curve.potentials);
        points.currents = std::move(curve.currents);
    }

    AppState& s = state;
    s.curveCount = (s.curveCount < kMaxCurves && overlap) ? static_cast<Int16>(s.curveCount + 1) : Int16{1};
    s.currentCurve = s.curveCount;
    const int k = s.curveCount;
    result.printLine(PrintedLine().text("No. of Curve =").zone().integer(s.curveCount));
    for (const auto& note : notes) result.printLine(note);

    const int n = static_cast<int>(points.potentials.size());
    for (int i = 1; i <= n; ++i) {
        s.X(i) = points.potentials[static_cast<std::size_t>(i - 1)];
        s.Y(i, k) = points.currents[static_cast<std::size_t>(i - 1)];
    }
    s.pointCount = static_cast<Int16>(n);
    s.firstPoint = 1;
    s.lastPoint = static_cast<Int16>(n);
    CurveSettings kept = settings;
    if (againstTime) {
        kept.methodCode = kMethodCA;
        kept.scanCycles = 0.5;
        kept.sweepPointCount = static_cast<Int16>(n);
    } else {
        // A curve against potential is no chronoamperogram, whatever technique the dialogs hold.
        if (kept.methodCode == kMethodCA) kept.methodCode = kMethodLSV;
        takeSweepFrom(points.potentials, kept);
    }
    if (scanRate) kept.scanRate = *scanRate;  // the measurement's own, not the dialog's
    keepCurveAxis(s, k, kept);
    s.record(k).imported = true;
    s.record(k).fileName = std::filesystem::path(*path).filename().string();
    s.record(k).source = source;
    s.record(k).times = std::move(times);
    result.printLine(PrintedLine().text("Number of data point = ").zone().integer(s.pointCount));
    return std::nullopt;
}

}  // namespace ondrel
