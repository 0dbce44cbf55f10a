// The Fit dialog's results table: values rounded to the digits their errors justify, the rows
// and notes of a fit, and the tab-separated text its Copy button copies.
#include "app/fit_table.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace ondrel {

// Readable failures.
void PrintTo(const ValueWithError& t, std::ostream* os) {
    *os << '"' << t.value << "\" +- \"" << t.error << '"';
}
void PrintTo(const FitTableRow& r, std::ostream* os) {
    *os << '{' << r.caption << " | " << r.value << " | " << r.error << " | " << r.note << " | " << r.name
        << '}';
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FitTable, AValueKeepsTheDigitsItsErrorJustifies) {
    struct Case {
        const char* name;
        double value, sigma;
        ValueWithError texts;
    };
    const Case cases[] = {
        {"E\xC2\xB0 to the error's second digit", 0.0501304, 0.000150329, {"0.05013", "0.00015"}},
        {"ks", 0.0195649, 0.00052174, {"0.01956", "0.00052"}},
        {"alpha", 0.43251, 0.0155581, {"0.433", "0.016"}},
        {"an error rounding up to the next decade", 0.43251, 0.0996, {"0.43", "0.10"}},
        {"negative", -0.2512345, 0.0012, {"-0.2512", "0.0012"}},
        {"a value that rounds to zero has no sign", -0.00004, 0.0012, {"0.0000", "0.0012"}},
        {"an error in the units", 1234.7, 56.0, {"1235", "56"}},
        {"an error in the hundreds rounds the value's tens", 123456.0, 1234.0, {"123500", "1200"}},
        {"a small value in exponent form", 1.02347e-5, 3.14e-8, {"1.0235e-05", "3.1e-08"}},
        {"a large value in exponent form", 2.5e7, 3.2e5, {"2.500e+07", "3.2e+05"}},
        {"a value rounding up to the next decade", 9.99996e-6, 1.2e-9, {"1.00000e-05", "1.2e-09"}},
        {"a value below the error's last place", 3e-12, 4.0e-8, {"0", "4.0e-08"}},
        {"no more digits than a double holds", 0.04, 1e-20, {"0.0400000000000000", "0.0000000000000000"}},
        {"not determined", 0.123456789, kInf, {"0.123457", ""}},
        {"an error that is not a number", 1.0, std::nan(""), {"1", ""}},
        {"an error of zero", 0.5, 0.0, {"0.5", "0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(roundedToError(c.value, c.sigma), c.texts) << c.name;
}

TEST(FitTable, TheExperimentalFieldsGetSixSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{0.0501304123456, "0.0501304"},
                          {1.23456789e-5, "1.23457e-05"},
                          {312.0, "312"},
                          {-0.250000000001, "-0.25"},
                          {0.99999951, "1"}};
    for (const Case& c : cases) {
        const std::string text = fittedFieldText(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        double back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_LE(std::fabs(back - c.value), 5e-6 * std::fabs(c.value)) << text;
    }
}

// A fit of four parameters that stopped at its iteration limit, with one correlated pair.
FitOutcome stoppedFit() {
    FitOutcome o;
    o.limit = FitLimit::Iterations;
    o.iterations = 200;
    o.parameters = {
        {"Eze1", 0.0501304, 0.000150329, false, false, false},
        {"ks1", 0.0195649, 0.00052174, true, false, false},
        {"alph1", 0.5, kInf, false, true, false},
        {"Ru", 0.01, 0.3, true, false, true},
    };
    o.correlations = {{"Eze1", "ks1", 0.97312}};
    o.rms = 2.44966e-6;
    o.r2 = 0.999488;
    o.points = 242;
    return o;
}

TEST(FitTable, RowsPerParameterThenTheFiguresOfTheFit) {
    FitRequest request;
    request.maxIterations = 200;
    const std::vector<FitTableRow> expected = {
        {"E\xC2\xB0 (V) of reaction 1", "0.05013", "0.00015", "", "Eze1"},
        {"ks (cm/s) of reaction 1", "0.01956", "0.00052", "at its upper bound", "ks1"},
        {"\xCE\xB1 of reaction 1", "0.5", "", "not determined", "alph1"},
        {"Ru (\xCE\xA9)", "0.01", "0.30", "at its lower bound: the curves show no ohmic drop", "Ru"},
        {"R\xC2\xB2", "0.999488", "", "", ""},
        {"RMS (A)", "2.45e-06", "", "", ""},
        {"Points", "242", "", "", ""},
        {"Iterations", "200", "",
         "not converged: stopped at the limit of 200 iterations with the best values so far", ""},
        {"Correlation of E\xC2\xB0 (V) of reaction 1 and ks (cm/s) of reaction 1", "0.973", "", "", ""},
    };
    EXPECT_EQ(fitTable(request, stoppedFit()), expected);

    // A converged fit says nothing of its iterations; a fit of constant currents has no R².
    FitOutcome converged = stoppedFit();
    converged.converged = true;
    converged.limit = FitLimit::None;
    converged.iterations = 7;
    converged.r2.reset();
    converged.correlations.clear();
    const auto rows = fitTable(request, converged);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4], (FitTableRow{"R\xC2\xB2", "not defined", "", "", ""}));
    EXPECT_EQ(rows[7], (FitTableRow{"Iterations", "7", "", "", ""}));
}

// A written mechanism's parameters are captioned as its table captions them, units and all.
TEST(FitTable, WrittenParametersAsTheMechanismsTableCaptionsThem) {
    FitRequest request;
    request.mechanism.written = true;
    request.mechanism.mechanismText = "A + e = B; B + Z -> A + Y";
    FitOutcome outcome;
    outcome.parameters = {{"E0.1", 0.05, 0.001}, {"kf.2", 2e3, 10.0}};
    outcome.correlations = {{"E0.1", "kf.2", 0.96}};
    const auto rows = fitTable(request, outcome);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].caption, "E\xC2\xB0 of step 1 (V)");
    EXPECT_EQ(rows[0].name, "E0.1");
    EXPECT_EQ(rows[1].caption, "kf of step 2 (1/(M\xC2\xB7s))");
    EXPECT_EQ(rows[6].caption, "Correlation of E\xC2\xB0 of step 1 (V) and kf of step 2 (1/(M\xC2\xB7s))");
}

TEST(FitTable, CopiedAsTabSeparatedLines) {
    const std::vector<FitTableRow> rows = {
        {"E\xC2\xB0 (V) of reaction 1", "0.05013", "0.00015", "", "Eze1"},
        {"Points", "242", "", "", ""},
    };
    EXPECT_EQ(tabSeparated(rows),
              "Parameter\tValue\t\xC2\xB1 \xCF\x83\tNote\n"
              "E\xC2\xB0 (V) of reaction 1\t0.05013\t0.00015\t\n"
              "Points\t242\t\t\n");
    EXPECT_EQ(tabSeparated({}), "Parameter\tValue\t\xC2\xB1 \xCF\x83\tNote\n");
}

}  // namespace
}  // namespace ondrel
