// The session file: what it keeps reads back exactly, and what is malformed is refused by path.
#include "session/session_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "files/temp_dir.h"
#include "params/settings_fields.h"
#include "support/fakes.h"
#include "support/state_compare.h"

namespace ondrel {
namespace {

using testing::FakeDesk;
using Json = nlohmann::ordered_json;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A session worth keeping: two simulated curves under different settings, a curve imported from
// an exported file, peaks, a fit of the imported curve stored beside it, and the Result lines.
struct Worked {
    testing::TempDir dir;
    FakeDesk d;
    std::string text;  // its session file
};

const Worked& worked() {
    static const std::unique_ptr<Worked> once = [] {
        auto w = std::make_unique<Worked>();
        FakeDesk& d = w->d;
        d.dialogs.opt.overlap = true;
        d.dialogs.exp.scan = ScanKind::Cyclic;
        d.dialogs.exp.Eze[1] = "0.0123";
        EXPECT_TRUE(simulate(d.desk));
        d.dialogs.mech.lsvMechanism = 6;
        d.dialogs.exp.V = "0.1";
        d.dialogs.exp.kf[1] = "10";
        d.dialogs.exp.Cdl = "2e-5";
        d.dialogs.exp.txttemp = "31.7";
        EXPECT_TRUE(simulate(d.desk));
        d.state.currentCurve = 1;
        d.files.answers = {w->dir.file("one.DAT"), w->dir.file("one.DAT")};
        EXPECT_TRUE(exportData(d.desk));
        d.dialogs.mech.lsvMechanism = 1;
        d.dialogs.exp.V = "1";
        EXPECT_TRUE(importData(d.desk));
        EXPECT_TRUE(findPeak(d.desk));
        d.dialogs.exp.Eze[1] = "0";
        FitChoice choice;
        choice.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, 1e-2, 1e6}};
        choice.window = {{-0.25, 0.25}};
        choice.maxIterations = 3;
        EXPECT_TRUE(fit(d.desk, choice));
        EXPECT_EQ(d.state.curveCount, 4);
        const auto text =
            sessionText(d.state, d.dialogs.exp, d.dialogs.mech, d.dialogs.opt, d.result.lines, "Ondrel test");
        EXPECT_TRUE(std::holds_alternative<std::string>(text));
        if (const auto* t = std::get_if<std::string>(&text)) w->text = *t;
        return w;
    }();
    return *once;
}

Verdict readInto(const std::string& text, SessionContents& c) {
    return readSessionText(text, "Open Session", "work.ondrel", c);
}

// The state as a session keeps it: the stored curves' points, their records, the parameters,
// the display settings, the peaks found and the last fit; the run's scratch columns and what lies
// beyond each curve's points are not kept.
std::unique_ptr<AppState> kept(const AppState& from) {
    auto s = std::make_unique<AppState>(from);
    s->partialCurrent = {};
    for (int k = 1; k <= kMaxCurves; ++k) {
        const CurveRecord r = k <= s->curveCount ? s->record(k) : CurveRecord{};
        for (int i = 0; i <= kMaxPoints; ++i) {
            const bool inside = i >= r.firstPoint && i <= r.lastPoint && k <= s->curveCount;
            s->X(i, k) = inside ? Real(s->X(i, k).value()) : Real{};
            s->Y(i, k) = inside ? Real(s->Y(i, k).value()) : Real{};
        }
        for (int p = 0; p <= kMaxPeaks; ++p) {
            const bool found = p >= 1 && p <= s->peakCount && k <= s->curveCount;
            s->peakPotential(p, k) = found ? Real(s->peakPotential(p, k).value()) : Real{};
            s->peakCurrent(p, k) = found ? Real(s->peakCurrent(p, k).value()) : Real{};
        }
    }
    const CurveRecord& current = s->record(s->currentCurve);
    for (int i = 0; i <= kMaxPoints; ++i) s->X(i) = s->X(i, s->currentCurve);
    s->pointCount = current.pointCount;
    s->firstPoint = current.firstPoint;
    s->lastPoint = current.lastPoint;
    return s;
}

void expectSameRecords(const AppState& a, const AppState& b) {
    for (int k = 1; k <= a.curveCount; ++k) {
        const CurveRecord& x = a.record(k);
        const CurveRecord& y = b.record(k);
        EXPECT_EQ(x.fitted, y.fitted) << k;
        EXPECT_EQ(x.imported, y.imported) << k;
        EXPECT_EQ(x.fitOf, y.fitOf) << k;
        EXPECT_EQ(x.fileName, y.fileName) << k;
        EXPECT_EQ(x.source.potentialColumn, y.source.potentialColumn) << k;
        EXPECT_EQ(x.source.cycle, y.source.cycle) << k;
        EXPECT_EQ(x.source.sign, y.source.sign) << k;
        EXPECT_EQ(x.dialogs, y.dialogs) << k;
        for (std::size_t i = 1; i < x.settings.E0.size(); ++i) {
            EXPECT_TRUE(sameBits(x.settings.E0[i], y.settings.E0[i])) << k;
            EXPECT_TRUE(sameBits(x.settings.kf[i < 5 ? i : 1], y.settings.kf[i < 5 ? i : 1])) << k;
        }
        EXPECT_TRUE(sameBits(x.settings.resistance, y.settings.resistance)) << k;
    }
}

TEST(SessionFile, EverythingKeptReadsBackExactlyAndWritesTheSameBytes) {
    const Worked& w = worked();
    ASSERT_FALSE(w.text.empty());
    SessionContents c;
    ASSERT_FALSE(readInto(w.text, c));

    EXPECT_EQ(testing::firstDifference(*kept(w.d.state), *c.state), "");
    expectSameRecords(w.d.state, *c.state);
    ASSERT_TRUE(c.state->lastFit.has_value());
    const FitRecord& f = *c.state->lastFit;
    const FitRecord& g = *w.d.state.lastFit;
    ASSERT_EQ(f.parameters.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        EXPECT_EQ(f.parameters[n].name, g.parameters[n].name);
        EXPECT_TRUE(sameBits(f.parameters[n].value, g.parameters[n].value));
        EXPECT_EQ(f.parameters[n].sigma.has_value(), g.parameters[n].sigma.has_value());
        if (f.parameters[n].sigma) {
            EXPECT_TRUE(sameBits(*f.parameters[n].sigma, *g.parameters[n].sigma));
        }
        EXPECT_TRUE(sameBits(f.parameters[n].lower, g.parameters[n].lower));
        EXPECT_TRUE(sameBits(f.parameters[n].upper, g.parameters[n].upper));
        EXPECT_EQ(f.parameters[n].boundsGiven, n == 1);
    }
    EXPECT_TRUE(sameBits(f.rms, g.rms));
    EXPECT_EQ(f.r2.has_value(), g.r2.has_value());
    EXPECT_EQ(f.window, g.window);
    EXPECT_EQ(f.curves, (std::vector<Int16>{3}));
    EXPECT_EQ(f.fittedCurves, (std::vector<Int16>{4}));
    EXPECT_EQ(f.iterations, g.iterations);
    EXPECT_EQ(c.resultLines, w.d.result.lines);
    EXPECT_EQ(settingsTexts(c.experimental, c.mechanism), settingsTexts(w.d.dialogs.exp, w.d.dialogs.mech));
    EXPECT_TRUE(c.options.overlap);

    const auto again =
        sessionText(*c.state, c.experimental, c.mechanism, c.options, c.resultLines, "Ondrel test");
    ASSERT_TRUE(std::holds_alternative<std::string>(again));
    EXPECT_EQ(std::get<std::string>(again), w.text);
}

TEST(SessionFile, EachCurveKeepsItsOriginAndTheDialogsItWasMadeUnder) {
    const AppState& s = worked().d.state;
    const auto text = [&](int k, const std::string& name) {
        for (const auto& [n, t] : s.record(k).dialogs)
            if (n == name) return t;
        return std::string("(none)");
    };
    EXPECT_EQ(text(1, "mechanism"), "1");
    EXPECT_EQ(text(1, "V"), "1");
    EXPECT_EQ(text(2, "mechanism"), "6");
    EXPECT_EQ(text(2, "kf1"), "10");
    EXPECT_EQ(text(2, "scan"), "cyclic");
    EXPECT_TRUE(s.record(3).imported);
    EXPECT_EQ(s.record(3).fileName, "one.DAT");
    EXPECT_EQ(s.record(3).source.sign, "");  // a two-column data file: Ondrel's own sign
    EXPECT_TRUE(s.record(4).fitted);
    EXPECT_EQ(s.record(4).fitOf, 3);
    // The fitted curve was simulated with the fitted values in the fields.
    EXPECT_EQ(text(4, "Eze1"), exactText(s.lastFit->parameters[0].value));
}

// A removed curve takes its number out of the last fit; the others follow theirs.
TEST(SessionFile, TheLastFitFollowsItsCurvesWhenEarlierOnesAreTakenOut) {
    AppState s = worked().d.state;
    std::array<bool, kMaxCurves + 1> removed{};
    removed[1] = true;
    removeCurves(s, removed);
    EXPECT_EQ(s.lastFit->curves, (std::vector<Int16>{2}));
    EXPECT_EQ(s.lastFit->fittedCurves, (std::vector<Int16>{3}));
    removed = {};
    removed[2] = true;
    removeCurves(s, removed);
    EXPECT_EQ(s.lastFit->curves, (std::vector<Int16>{0}));
    EXPECT_EQ(s.record(2).fitOf, 0);
}

// Text with one value of the worked file changed: `edit` changes the JSON, then every "@" is
// replaced by `raw` in the text (for what JSON cannot hold as a value, like 1e999).
std::string edited(const std::function<void(Json&)>& edit, const std::string& raw = "") {
    Json j = Json::parse(worked().text);
    edit(j);
    std::string t = j.dump(1);
    for (auto at = t.find("\"@\""); at != std::string::npos; at = t.find("\"@\"")) t.replace(at, 3, raw);
    return t;
}

TEST(SessionFile, MalformedFilesAreRefusedByPathAndChangeNothing) {
    const std::string& good = worked().text;
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "is not a session file (parse error at line"},
        {"empty", "", "is not a session file (parse error"},
        {"not an object", "[1, 2]", "the file must hold one JSON object"},
        {"no version", edited([](Json& j) { j.erase("format"); }), "format is missing"},
        {"newer version", edited([](Json& j) { j["format"] = 2; }),
         "format is 2: the file was written by a newer Ondrel"},
        {"unknown version", edited([](Json& j) { j["format"] = 0; }),
         "format is 0, which is no format of Ondrel's"},
        {"version as text", edited([](Json& j) { j["format"] = "1"; }), "format must be a whole number"},
        {"wrong type", edited([](Json& j) { j["currentCurve"] = "1"; }),
         "currentCurve must be a whole number from 1 to 4"},
        {"current beyond", edited([](Json& j) { j["currentCurve"] = 5; }),
         "currentCurve must be a whole number from 1 to 4"},
        {"text for a number", edited([](Json& j) { j["parameters"]["scanRate"] = "fast"; }),
         "parameters.scanRate must be a number"},
        {"point not a pair", edited([](Json& j) { j["curves"][1]["points"][7] = Json::array({1}); }),
         "curves[1].points[7] must be a pair of numbers [E, I]"},
        {"infinite", edited([](Json& j) { j["curves"][2]["points"][7][1] = "@"; }, "1e999"),
         ": the number 1e999 lies beyond the range of a number)."},
        {"NaN", edited([](Json& j) { j["curves"][2]["points"][7][1] = "@"; }, "NaN"),
         "is not a session file (parse error"},
        {"too many points", edited([](Json& j) {
             auto& p = j["curves"][0]["points"];
             while (p.size() <= 2000) p.push_back(p[0]);
         }),
         "curves[0].points holds 2001 points; at most 2000 are kept"},
        {"points beyond the store", edited([](Json& j) { j["curves"][0]["firstPoint"] = 1950; }),
         "curves[0].points run beyond point 2000 from point 1950"},
        {"too many curves", edited([](Json& j) {
             j["curves"].push_back(j["curves"][0]);
             j["curves"].push_back(j["curves"][0]);
         }),
         "curves holds 6 curves; at most 5 are kept"},
        {"too many peaks", edited([](Json& j) { j["peakCount"] = 21; }),
         "peakCount must be a whole number from 0 to 20"},
        {"peaks not as counted", edited([](Json& j) {
             j["curves"][1]["peaks"].push_back(Json::array({0.1, 0.2}));
         }),
         "curves[1].peaks must hold peakCount"},
        {"fit of a missing curve", edited([](Json& j) { j["curves"][3]["origin"]["fitOf"] = 5; }),
         "curves[3].origin.fitOf names curve 5, which the file does not hold"},
        {"fit names a curve not held", edited([](Json& j) { j["fit"]["curves"][0] = 7; }),
         "fit.curves[0] must be a whole number from 0 to 4"},
        {"unknown origin", edited([](Json& j) { j["curves"][0]["origin"]["kind"] = "drawn"; }),
         "curves[0].origin.kind \"drawn\" is not one of simulated, imported, fit"},
        {"unknown field", edited([](Json& j) { j["curves"][0]["colour"] = "red"; }),
         "curves[0].colour is not a field of this format"},
        {"unknown choice", edited([](Json& j) { j["dialogs"]["mechanism"]["technique"] = "CV"; }),
         "dialogs.mechanism.technique \"CV\" is not one of its choices"},
        {"curve's unknown choice",
         edited([](Json& j) { j["curves"][1]["settingsTexts"]["mechanism"] = "13"; }),
         "curves[1].settingsTexts.mechanism \"13\" is not one of its choices"},
        {"curve's unknown field", edited([](Json& j) { j["curves"][1]["settingsTexts"]["Vertex"] = "0"; }),
         "curves[1].settingsTexts.Vertex is not a field of the Experimental or Mechanism dialog"},
        {"short array", edited([](Json& j) { j["parameters"]["E0"].erase(0); }),
         "parameters.E0 must hold 5 values"},
        {"out of range", edited([](Json& j) { j["parameters"]["geometry"] = 5; }),
         "parameters.geometry must be a whole number from 0 to 4"},
        {"no technique's code", edited([](Json& j) { j["parameters"]["methodCode"] = 11; }),
         "parameters.methodCode must be one of the technique codes 0, 2, 4, 6, 10, 12, 14"},
        {"a curve's code as text", edited([](Json& j) { j["curves"][0]["settings"]["methodCode"] = "12"; }),
         "curves[0].settings.methodCode must be one of the technique codes"},
        {"sigma as text", edited([](Json& j) { j["fit"]["parameters"][0]["sigma"] = "small"; }),
         "fit.parameters[0].sigma must be a number"},
        {"result not texts", edited([](Json& j) { j["result"][0] = 3; }), "result[0] must be a text"},
        {"times not one per point", edited([](Json& j) {
             j["curves"][2]["times"] = Json::array({0.0, 0.1});
         }),
         "curves[2].times must hold one time for each of the"},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), "nest more than 16 deep"},
    };
    for (const Case& c : cases) {
        SessionContents contents;
        contents.state->curveCount = 2;  // anything that a refusal must leave as it was
        contents.resultLines = {"kept"};
        const Verdict v = readInto(c.text, contents);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->message.rfind("Open Session: \"work.ondrel\"", 0), 0u) << c.name << ": " << v->message;
        EXPECT_NE(v->message.find(c.says), std::string::npos) << c.name << ": " << v->message;
        EXPECT_EQ(contents.state->curveCount, 2) << c.name;
        EXPECT_EQ(contents.resultLines, std::vector<std::string>{"kept"}) << c.name;
    }
}

// A measurement with a time column keeps the time of each point, which a fit of it reads.
TEST(SessionFile, TheTimesOfAMeasurementTravelWithIt) {
    testing::TempDir dir;
    const std::string file = dir.file("timed.txt");
    {
        std::ofstream out(file);
        out << "Time (ms)\tPotential (V)\tCurrent (A)\n";
        for (int i = 0; i <= 60; ++i) out << 10 * i << "\t" << -0.3 + 0.01 * i << "\t" << 1e-6 * i << "\n";
    }
    FakeDesk d;
    d.files.answers = {file};
    ASSERT_TRUE(importData(d.desk));
    ASSERT_EQ(d.state.record(1).times.size(), 61u);
    const auto text = sessionText(d.state, d.dialogs.exp, d.dialogs.mech, d.dialogs.opt, d.result.lines, "t");
    ASSERT_TRUE(std::holds_alternative<std::string>(text));
    SessionContents contents;
    ASSERT_FALSE(readInto(std::get<std::string>(text), contents));
    const std::vector<double>& times = contents.state->record(1).times;
    ASSERT_EQ(times.size(), 61u);
    for (std::size_t j = 0; j < times.size(); ++j) EXPECT_EQ(times[j], 10.0 * static_cast<double>(j) * 1e-3) << j;  // as read: ms times 1e-3
}

// A file written before a field was added still reads: the field keeps its default.
// A scan through vertices of a written mechanism, and the fields of chronoamperometry and the
// square wave: the dialogs read back as they were, and Simulate under them makes the stored
// curve again.
TEST(SessionFile, PotentialProgramsAndWrittenMechanismsTravelWithTheSession) {
    FakeDesk d;
    d.dialogs.exp.vertices = "0.4, -0.3, 0.35";
    d.dialogs.exp.cycles = "1";
    d.dialogs.exp.steps = "0.5@0.2, -0.2@0.1";
    d.dialogs.exp.tsample = "0.001";
    d.dialogs.exp.freq = "40";
    d.dialogs.exp.swvCurrent = SwvCurrent::Reverse;
    d.dialogs.mech.written = true;
    d.dialogs.mech.mechanismText = "A + e = B; B -> C";
    d.dialogs.mech.mechanismValues = {{"kf.2", "3"}, {"E0.1", "0.05"}};
    d.dialogs.mech.equilibrate = false;
    ASSERT_TRUE(simulate(d.desk));
    const auto text = sessionText(d.state, d.dialogs.exp, d.dialogs.mech, d.dialogs.opt, d.result.lines, "Ondrel test");
    ASSERT_TRUE(std::holds_alternative<std::string>(text));
    SessionContents c;
    ASSERT_FALSE(readInto(std::get<std::string>(text), c));
    EXPECT_EQ(settingsTexts(c.experimental, c.mechanism), settingsTexts(d.dialogs.exp, d.dialogs.mech));
    EXPECT_EQ(c.experimental.vertices, "0.4, -0.3, 0.35");
    EXPECT_EQ(c.experimental.swvCurrent, SwvCurrent::Reverse);
    EXPECT_EQ(c.mechanism.mechanismValues, d.dialogs.mech.mechanismValues);
    EXPECT_FALSE(c.mechanism.equilibrate);

    FakeDesk again;
    again.dialogs.exp = c.experimental;
    again.dialogs.mech = c.mechanism;
    ASSERT_TRUE(simulate(again.desk));
    ASSERT_EQ(again.state.pointCount, d.state.pointCount);
    for (int i = 1; i <= d.state.pointCount; ++i) {
        EXPECT_TRUE(sameBits(again.state.X(i, 1), d.state.X(i, 1))) << i;
        EXPECT_TRUE(sameBits(again.state.Y(i, 1), d.state.Y(i, 1))) << i;
    }
}

// A disk run: the electrode, its geometry 4 and the curve read back, and Simulate makes it again.
TEST(SessionFile, TheDiskElectrodeTravelsWithTheSession) {
    FakeDesk d;
    d.dialogs.exp.electrode = Electrode::Disk;
    d.dialogs.exp.ARE = "7.853982e-7";
    ASSERT_TRUE(simulate(d.desk));
    const auto text = sessionText(d.state, d.dialogs.exp, d.dialogs.mech, d.dialogs.opt, d.result.lines, "Ondrel test");
    ASSERT_TRUE(std::holds_alternative<std::string>(text));
    SessionContents c;
    ASSERT_FALSE(readInto(std::get<std::string>(text), c));
    EXPECT_EQ(c.experimental.electrode, Electrode::Disk);
    EXPECT_EQ(c.state->geometry, 4);
    FakeDesk again;
    again.dialogs.exp = c.experimental;
    again.dialogs.mech = c.mechanism;
    ASSERT_TRUE(simulate(again.desk));
    ASSERT_EQ(again.state.pointCount, d.state.pointCount);
    for (int i = 1; i <= d.state.pointCount; ++i) EXPECT_TRUE(sameBits(again.state.Y(i, 1), d.state.Y(i, 1))) << i;
}

// A written mechanism of many steps gives a fit more parameters than the dialogs have: a last
// fit of all of them (16 species and 16 steps: 80) reads back.
TEST(SessionFile, TheLastFitOfEveryParameterOfTheLargestWrittenMechanismReadsBack) {
    SessionContents c;
    const Verdict v = readInto(edited([](Json& j) {
                                   Json& p = j["fit"]["parameters"];
                                   while (p.size() < 2 * kMaxSchemeSpecies + 3 * kMaxSchemeSteps)
                                       p.push_back(p[0]);
                               }),
                               c);
    ASSERT_FALSE(v) << v->message;
    EXPECT_EQ(c.state->lastFit->parameters.size(), 80u);
}

TEST(SessionFile, AFieldLeftOutKeepsItsDefault) {
    SessionContents c;
    ASSERT_FALSE(readInto(edited([](Json& j) {
                              j["dialogs"]["experimental"].erase("Ru");
                              j["parameters"].erase("FoverRT");
                          }),
                          c));
    EXPECT_EQ(c.experimental.Ru, ExperimentalSettings{}.Ru);
    EXPECT_FALSE(c.state->FoverRT.assigned());
}

TEST(SessionFile, ANumberThatIsNotFiniteIsNotWrittenSilently) {
    AppState s = worked().d.state;
    s.plotYmax = std::numeric_limits<double>::infinity();
    const auto text = sessionText(s, {}, {}, {}, {}, "Ondrel test");
    ASSERT_TRUE(std::holds_alternative<Refusal>(text));
    EXPECT_EQ(std::get<Refusal>(text).message,
              "Save Session: display.plotYmax is not a finite number; the session cannot be written.");
}

}  // namespace
}  // namespace ondrel
