// Bad texts in every field of the Experimental dialog, through ondrel-sim, under every technique,
// LSV mechanism and electrode: each case runs to finite numbers or is refused naming the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "files/data_files.h"
#include "files/temp_dir.h"
#include "simulation/current_bound.h"

namespace ondrel {
namespace {

struct Field {
    std::string name;     // the control, as ondrel-sim names it
    std::string caption;  // how a refusal must name it
};

std::vector<Field> allFields() {
    std::vector<Field> f = {{"Estart", "E start"},   {"Eend", "E end"},         {"Estep", "E step (V)"},
                            {"V", "v (V/s)"},        {"Epulse", "E pluse (V)"}, {"txttemp", "T ("},
                            {"tp", "tp (s)"},        {"td", "td (s)"},          {"ARE", "Area (cm \xC2\xB2)"},
                            {"leng", "Length (cm)"}, {"Noise", "Noise (%)"},    {"Cdl", "Cdl (F/cm2)"},
                            {"Ru", "Ru (\xCE\xA9)"}};
    for (int k = 1; k <= 3; ++k) {
        const std::string r = " of reaction " + std::to_string(k);
        const std::string h = " of homogeneous reaction " + std::to_string(k);
        f.push_back({"ks" + std::to_string(k), "ks (cm/s)" + r});
        f.push_back({"alph" + std::to_string(k), "alpha" + r});
        f.push_back({"NEL" + std::to_string(k), "n" + r});
        f.push_back({"Eze" + std::to_string(k), "E\xC2\xB0 (V)" + r});
        f.push_back({"Keq" + std::to_string(k), "Keq" + h});
        f.push_back({"kf" + std::to_string(k), "kf" + h});
    }
    const char* species[] = {"", "A", "B", "C", "D"};
    for (int s = 1; s <= 4; ++s) {
        f.push_back({"D" + std::to_string(s), std::string("D (cm \xC2\xB2/s) of species ") + species[s]});
        f.push_back({"C" + std::to_string(s), std::string("C (M) of species ") + species[s]});
    }
    return f;
}

const char* const kBadTexts[] = {"", "abc", "0", "-1", "1e308", "-1e308", "nan", "inf", "-", "."};

struct Setting {
    const char* name;
    std::vector<std::string> args;
};

class BadInput : public ::testing::TestWithParam<Setting> {};

bool holdsNonFinite(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

TEST_P(BadInput, RunsToFiniteNumbersOrNamesTheField) {
    testing::TempDir dir;
    const std::string raw = dir.file("raw.DAT");
    const std::string data = dir.file("curve.DAT");
    const std::string report = dir.file("report.PAR");
    int refused = 0;
    int ran = 0;
    for (const Field& field : allFields()) {
        for (const char* text : kBadTexts) {
            std::vector<std::string> args = GetParam().args;
            args.push_back(field.name + "=" + text);
            args.emplace_back("simulate");
            args.push_back("export=" + raw);  // the run's own currents, before any transformation
            for (const char* command : {"find-peak", "semi-integral", "derivative"}) args.emplace_back(command);
            args.push_back("export=" + data);
            args.push_back("save=" + report);
            std::ostringstream out, err;
            std::filesystem::remove(raw);
            const auto after = std::make_unique<AppState>();
            const int status = runCli(args, out, err, nullptr, after.get());
            const std::string where = field.name + "=\"" + text + "\"";
            if (std::filesystem::exists(raw)) {
                // An accepted run stores no current beyond what its parameters allow physically.
                DataPoints points;
                ASSERT_FALSE(parseDataText(testing::contentsOf(raw), raw, points)) << where;
                double largest = 0.0;
                for (const double current : points.currents) largest = std::max(largest, std::fabs(current));
                EXPECT_LE(largest, physicalCurrentBound(*after).limit) << where;
            }
            ASSERT_NE(status, kCliBadUsage) << where << ": " << err.str();
            ASSERT_FALSE(holdsNonFinite(out.str())) << where << "\n" << out.str();
            if (status == kCliRefused) {
                ++refused;
                // The refusal comes from simulate, or from a transformation of a curve it left unusable.
                const std::string message = err.str();
                const bool namesField = message.find(field.caption) != std::string::npos;
                // A curve that ran to finite but enormous currents may still be refused by the
                // commands after the run, each naming itself.
                const bool later = message.find("Find Peak:") != std::string::npos || message.find("Plot:") != std::string::npos ||
                                   message.find("Derivative:") != std::string::npos ||
                                   message.find("Integral:") != std::string::npos;
                EXPECT_TRUE(namesField || later) << where << ": " << message;
                continue;
            }
            ++ran;
            ASSERT_EQ(status, kCliDone) << where << ": " << err.str();
            ASSERT_FALSE(holdsNonFinite(testing::contentsOf(data))) << where;
            ASSERT_FALSE(holdsNonFinite(testing::contentsOf(report))) << where;
        }
    }
    EXPECT_GT(ran, 0);
    EXPECT_GT(refused, 0);
}

std::vector<Setting> settings() {
    std::vector<Setting> s;
    static const char* const names[] = {"", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"};
    for (int m = 1; m <= 12; ++m)
        s.push_back({names[m], {"mechanism=" + std::to_string(m), "scan=cyclic", "C2=1e-3", "kf1=1", "kf2=1"}});
    s.push_back({"spherical", {"electrode=spherical", "mechanism=3"}});
    s.push_back({"cylindrical", {"electrode=cylindrical", "mechanism=3"}});
    s.push_back({"dpv", {"technique=DPV", "pulse-mechanism=3", "C2=1e-3", "C3=1e-3"}});
    s.push_back({"npv", {"technique=NPV", "pulse-mechanism=3", "scan=cyclic", "C2=1e-3"}});
    s.push_back({"pdnpv", {"technique=PDNPV", "pulse-mechanism=3", "Noise=1", "Cdl=1e-5"}});
    return s;
}

INSTANTIATE_TEST_SUITE_P(EveryField, BadInput, ::testing::ValuesIn(settings()),
                         [](const auto& p) { return std::string(p.param.name); });

// Values with no physical meaning, and runs whose result would exceed what physics allows:
// each refused with a message naming the field that must change.
TEST(BadInput, ValuesWithoutPhysicalMeaningAreRefusedNamingTheirField) {
    struct Case {
        std::vector<std::string> args;
        const char* names;  // a part of the message
    };
    // The overflow span of the electrode kinetics is ln(DBL_MAX) · RT/F = 709.78 · R · T / F:
    // 18.2 V at 25 °C, 2.45 mV at 0.04 K (T = -273.1 °C with the program's 273.14).
    const Case cases[] = {
        {{"technique=NPV", "tp=0"}, "tp (s): must be greater than 0"},
        {{"technique=PDNPV", "tp=0"}, "tp (s): must be greater than 0"},
        {{"technique=DPV", "tp=0"}, "tp (s): must be greater than 0"},
        {{"technique=NPV", "tp=-0.04"}, "tp (s): must be greater than 0"},
        {{"technique=DPV", "td=0"}, "td (s): must be greater than 0 for DPV"},
        {{"technique=NPV", "td=-1"}, "td (s): must not be negative"},
        {{"technique=DPV", "td=-1"}, "td (s): must not be negative"},
        {{"C1=-1e-3"}, "C (M) of species A: must not be negative"},
        {{"mechanism=2", "C2=-1e-3"}, "C (M) of species B: must not be negative"},
        {{"technique=NPV", "pulse-mechanism=3", "C3=-1e-3"}, "C (M) of species C: must not be negative"},
        {{"ARE=-1"}, "Area (cm \xC2\xB2): must not be negative"},
        {{"technique=DPV", "ARE=-1"}, "Area (cm \xC2\xB2): must not be negative"},
        {{"electrode=cylindrical", "leng=-1"}, "Length (cm): must not be negative"},
        {{"leng=-1"}, "Length (cm): must not be negative"},
        {{"Cdl=-1e-5"}, "Cdl (F/cm2): must not be negative"},
        {{"technique=NPV", "Noise=-1"}, "Noise (%): must not be negative"},
        {{"Noise=-1"}, "Noise (%): must not be negative"},
        {{"mechanism=6", "kf1=-1"}, "kf of homogeneous reaction 1: must not be negative"},
        {{"mechanism=12", "kf2=-1"}, "kf of homogeneous reaction 2: must not be negative"},
        {{"mechanism=4", "kf1=1", "Keq1=-2"}, "Keq of homogeneous reaction 1: must not be negative"},
        // n of thousands: each potential step would need millions of time steps.
        {{"NEL1=30000", "alph1=0", "Eze1=-100", "Estart=0", "Eend=999.5", "Estep=0.5"},
         "E step (V): one potential step moves the electrode"},
        // The explicit simulation's runs that blew up to 1e87 A, 1e80 A and 4.5e32 A, when it is
        // chosen by hand (Automatic takes the implicit engine for them).
        {{"mechanism=8", "kf1=10", "V=0.01", "engine=explicit"}, "kf of homogeneous reaction 1"},
        {{"mechanism=8", "kf1=100", "V=0.1", "engine=explicit"}, "kf of homogeneous reaction 1"},
        {{"mechanism=8", "kf1=1000", "engine=explicit"}, "kf of homogeneous reaction 1"},
        {{"mechanism=6", "kf1=1e5", "engine=explicit"}, "kf of homogeneous reaction 1"},
        {{"mechanism=3", "Estart=0.3", "Eend=-0.3", "Estep=0.001", "engine=explicit"}, "E step (V)"},
        // A noise far above the current it is added to.
        {{"Noise=1e5"}, "Noise (%): with the noise the current reaches"},
        // Refusal texts for every temperature and range.
        {{"txttemp=-273.1"},
         "T (\xC2\xB0"
         "C): at -0.3 V an exponential"},
        {{"txttemp=-273.1"}, "within about 0.00245 V / n"},
        {{"technique=NPV", "txttemp=-273.1"}, "within about 0.00245 V / n"},
        {{"technique=NPV", "Estart=-800", "Eend=-700", "Estep=1"}, "within about 18.2 V / n"},
        {{"Estart=-1e308", "Eend=1e308"}, "E start (V) and E end (V): the sweep range is too wide"},
        {{"Estart=-1e308", "Eend=1e308", "Estep=1e306"}, "the sweep range is too wide"},
        // A disk takes its radius from the area.
        {{"electrode=disk", "ARE=0"}, "Area (cm \xC2\xB2): must be a number greater than 0 for a disk"},
        {{"electrode=disk", "ARE=abc"}, "Area (cm \xC2\xB2): must be a number greater than 0 for a disk"},
        {{"electrode=disk", "ARE=-1"}, "Area (cm \xC2\xB2): must not be negative"},
        {{"electrode=disk", "engine=explicit"}, "Electrode: a disk runs on the implicit engine"},
        // A disk of 1e-150 cm beside a diffusion layer of a millimetre: a grid of gigabytes.
        {{"electrode=disk", "ARE=1e-300"}, "Area (cm \xC2\xB2), D (cm \xC2\xB2/s) of species A and B, E step (V) and v (V/s): the disk's grid"},
        {{"electrode=disk", "mechanism=6", "ARE=1e-300"},
         "Area (cm \xC2\xB2), D (cm \xC2\xB2/s) of species A, B and C, kf of homogeneous reaction 1, E step (V) and "
         "v (V/s): the disk's grid"},
        // Homogeneous rates so fast that the disk's system cannot be factorised (these crashed the
        // program), or that its grid would take minutes to resolve.
        {{"electrode=disk", "ARE=7.85e-7", "mechanism=6", "kf1=1e30"}, "kf of homogeneous reaction 1"},
        {{"electrode=disk", "ARE=7.85e-7", "mechanism=8", "kf1=1e30"}, "kf of homogeneous reaction 1"},
        {{"electrode=disk", "ARE=1", "mechanism=8", "kf1=1e30"}, "kf of homogeneous reaction 1"},
        {{"electrode=disk", "ARE=1", "mechanism-text=A + e = B; B -> A", "kf.2=1e30"}, "check ks.1, kf.2, D.A"},
        // Chronoamperometry's samples blame t sample, its field, and a count beyond a whole number
        // of 64 bits reads as a number.
        {{"technique=CA", "steps=0.5@1", "tsample=5e-7", "thin=on"},
         "t sample (s): sampled every 5e-07 s the steps give 2000000 samples, and the implicit simulation"},
        {{"technique=SWV", "Estep=1e-300"}, "E step (V): a staircase from E start to E end in steps of 1e-300 V "
                                            "has 6e+299 levels"},
        // Samples closer than a picosecond (a square wave of 1e300 Hz ran to currents of 1e5 A).
        {{"technique=SWV", "freq=1e300"}, "Frequency (Hz): at 1e+300 Hz"},
        {{"technique=CA", "steps=0.5@1e-300"}, "Steps: step 1, held 1e-300 s, gives samples 1e-303 s apart"},
        {{"technique=CA", "steps=0.5@0.1", "tsample=1e-300"}, "t sample (s): samples 1e-300 s apart"},
        {{"technique=CA", "steps=0.5@0.1", "tsample=1e-300", "thin=on"}, "t sample (s): samples 1e-300 s apart"},
        // Programs of more points than a double counts, and runs of more work than the disk takes
        // (these never ended).
        {{"vertices=0.5,-0.5,0.5", "Estep=1e-300"}, "Vertices (V): the scan through them in steps of 1e-300 V "
                                                     "has 2e+300 points"},
        {{"vertices=1e300,-1e300"}, "Vertices (V): the scan through them in steps of 0.005 V has 4e+302 points"},
        {{"technique=CA", "electrode=disk", "ARE=1e-6", "steps=0.5@1", "tsample=5e-7", "thin=on"},
         "t sample (s): sampled every 5e-07 s the steps give 2000000 samples, and the disk simulation"},
        {{"electrode=disk", "ARE=7.85e-7", "mechanism-text=A + e = B; B -> C", "kf.2=1e30"},
         "the D, kf and kb of the written mechanism"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.emplace_back("simulate");
        std::string where;
        for (const auto& a : c.args) where += a + " ";
        std::ostringstream out, err;
        const auto after = std::make_unique<AppState>();
        EXPECT_EQ(runCli(args, out, err, nullptr, after.get()), kCliRefused) << where;
        EXPECT_NE(err.str().find(c.names), std::string::npos) << where << ": " << err.str();
        EXPECT_EQ(err.str().find("inf V"), std::string::npos) << where << ": " << err.str();
        EXPECT_EQ(after->curveCount, 0) << where << ": nothing is stored";
        EXPECT_TRUE(out.str().empty()) << where << ": nothing is printed";
    }
}

// The runs the explicit engine blew up are right with the engine Automatic chooses, and the
// bound lets them through: the catalytic plateau nFAC√(Dk) of theory (1 mM, D 1e-5 cm²/s, 1 cm²).
TEST(BadInput, FastRunsThatAreRightAreNotRefused) {
    const std::pair<std::vector<std::string>, double> cases[] = {
        {{"mechanism=8", "kf1=10", "V=0.01"}, 96484.6 * 1e-6 * std::sqrt(1e-5 * 10.0)},
        {{"mechanism=8", "kf1=1e7"}, 96484.6 * 1e-6 * std::sqrt(1e-5 * 1e7)},
    };
    for (const auto& [settings, plateau] : cases) {
        std::vector<std::string> args = settings;
        args.emplace_back("simulate");
        std::ostringstream out, err;
        const auto after = std::make_unique<AppState>();
        ASSERT_EQ(runCli(args, out, err, nullptr, after.get()), kCliDone) << settings[1] << ": " << err.str();
        double largest = 0.0;
        for (int i = 1; i <= after->pointCount; ++i) largest = std::max(largest, std::fabs(after->Y(i, 1)));
        EXPECT_NEAR(largest, plateau, 0.02 * plateau) << settings[1];
    }
}

TEST(BadInput, SemiTransformsNeedTheSweepRateOfARun) {
    testing::TempDir dir;
    const std::string data = dir.file("measured.DAT");
    testing::writeFile(data, "0 1e-6\r\n0.01 2e-6\r\n0.02 3e-6\r\n0.03 4e-6\r\n0.04 5e-6\r\n");
    for (const char* command : {"semi-derivative", "semi-integral"}) {
        std::ostringstream out, err;
        // The imported curve keeps the v (V/s) typed before it: 0 leaves no time between points.
        EXPECT_EQ(runCli({"V=0", "import=" + data, command}, out, err), kCliRefused) << command;
        EXPECT_NE(err.str().find("v (V/s) must be greater than 0"), std::string::npos) << err.str();
        std::ostringstream out2, err2;
        EXPECT_EQ(runCli({"V=0.1", "simulate", "import=" + data, command}, out2, err2), kCliDone) << err2.str();
    }
}

TEST(BadInput, AxisRangesThatCannotBeDrawnAreSaid) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"yaxis=-1e308:1e308"}, "Y min and Y max: they give a range of"},
        {{"yaxis=0:1e-300"}, "too narrow to draw"},
        {{"xaxis=-1e308:1e308"}, "X min and X max: they give a range of"},
        {{"xaxis=0:1e-300"}, "X min and X max: they give a range of 1e-300 V, too narrow to draw."},
        // A chronoamperogram's axis holds the time.
        {{"technique=CA", "xaxis=0:1e-300"}, "X min and X max: they give a range of 1e-300 s, too narrow to draw."},
        {{"yaxis=-1e308:1e308"}, "too wide to draw"},
    };
    for (const auto& [settings, message] : cases) {
        std::vector<std::string> args = settings;
        args.emplace_back("simulate");
        std::ostringstream out, err;
        EXPECT_EQ(runCli(args, out, err), kCliRefused) << settings.front();
        EXPECT_NE(err.str().find(message), std::string::npos) << settings.front() << ": " << err.str();
    }
}

}  // namespace
}  // namespace ondrel
