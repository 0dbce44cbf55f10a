// A fit's results as a table: a row per parameter with the digits its standard error
// justifies, then the figures of the fit as a whole; and the same as tab-separated text.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fitting/fit.h"

namespace ondrel {

// A value and its standard error as texts: the error to two significant digits, the value to
// the same decimal place, both fixed-point or both in exponent form. An error that is infinite
// or not a number leaves the value at six significant digits and the error empty.
struct ValueWithError {
    std::string value;
    std::string error;
    friend bool operator==(const ValueWithError&, const ValueWithError&) = default;
};
ValueWithError roundedToError(double value, double sigma);

// The text a fitted value is written into its Experimental field with: six significant digits.
std::string fittedFieldText(double value);

struct FitTableRow {
    std::string caption;  // the parameter as the Experimental dialog names it, or the figure
    std::string value;
    std::string error;  // "± σ" column
    std::string note;   // at a bound, not determined, not converged
    std::string name;   // the parameter's ondrel-sim name; empty for the figures of the fit
    friend bool operator==(const FitTableRow&, const FitTableRow&) = default;
};

inline constexpr std::array<const char*, 4> kFitTableHeadings = {"Parameter", "Value", "\xC2\xB1 \xCF\x83",
                                                                 "Note"};

// One row per fitted parameter in the request's order, then R², RMS, points, iterations and
// one row per pair of parameters correlated beyond 0.95.
std::vector<FitTableRow> fitTable(const FitRequest& request, const FitOutcome& outcome);

// The headings and the rows, their cells joined by tabs, each line ended by a line feed.
std::string tabSeparated(const std::vector<FitTableRow>& rows);

}  // namespace ondrel
