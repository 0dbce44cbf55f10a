// Rounding a fitted value to its error, and the rows of the Fit dialog's results table.
#include "app/fit_table.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/commands.h"
#include "state/printed_line.h"

namespace ondrel {

namespace {

// The caption of a fitted parameter: the Experimental dialog's, or the written mechanism's table's.
std::string fitParameterCaption(const std::string& name, const MechanismSettings& mechanism) {
    auto kind = fitParameterKind(name, mechanism);
    if (!kind) kind = fitParameterKind(name);
    return kind ? kind->label : name;
}

std::string written(double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (ec != std::errc()) return formatBrief(value);
    std::string text(buffer, end);
    // A value that rounds to zero is written without a sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// The power of ten of a number's leading digit.
int decade(double x) { return static_cast<int>(std::floor(std::log10(std::fabs(x)))); }

// Past this many digits a double has nothing more to say.
constexpr int kMostDigits = 15;

}  // namespace

ValueWithError roundedToError(double value, double sigma) {
    if (!std::isfinite(value)) return {formatBrief(value), {}};
    if (sigma == 0.0) return {formatBrief(value), "0"};
    if (!(sigma > 0.0) || !std::isfinite(sigma)) return {formatBrief(value), {}};

    // The decimal place of the error's second significant digit, after rounding it there
    // (0.0996 becomes 0.10, whose second digit stands one place further left).
    int last = decade(sigma) - 1;
    if (std::round(sigma / std::pow(10.0, last)) >= 100.0) ++last;
    const double largest = std::fmax(std::fabs(value), sigma);
    const int top = decade(largest);

    if (top >= -3 && top < 6) {
        // Fixed point. Places left of the point are rounded first: the format keeps only whole ones.
        if (last > 0) {
            const double unit = std::pow(10.0, last);
            return {written(std::round(value / unit) * unit, std::chars_format::fixed, 0),
                    written(std::round(sigma / unit) * unit, std::chars_format::fixed, 0)};
        }
        const int places = std::min(-last, std::max(0, kMostDigits - 1 - top));
        return {written(value, std::chars_format::fixed, places),
                written(sigma, std::chars_format::fixed, places)};
    }
    // Exponent form: the error with two digits, the value with as many as reach its last place.
    const std::string error = written(sigma, std::chars_format::scientific, 1);
    if (value == 0.0 || decade(value) < last) return {"0", error};
    const int digits = std::min(decade(value) - last, kMostDigits);
    std::string text = written(value, std::chars_format::scientific, digits);
    // Rounding up to the next power of ten (9.99996e-06 to 1.0000e-05) raises the exponent:
    // one digit more keeps the last place where the error puts it.
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    if (decade(rounded) > decade(value) && digits < kMostDigits)
        text = written(rounded, std::chars_format::scientific, digits + 1);
    return {text, error};
}

std::string fittedFieldText(double value) { return formatBrief(value); }

std::vector<FitTableRow> fitTable(const FitRequest& request, const FitOutcome& outcome) {
    std::vector<FitTableRow> rows;
    for (const FittedParameter& p : outcome.parameters) {
        const auto kind = fitParameterCaption(p.name, request.mechanism);
        FitTableRow row;
        row.caption = kind;
        row.name = p.name;
        const ValueWithError texts =
            roundedToError(p.value, p.notDetermined ? std::numeric_limits<double>::infinity() : p.sigma);
        row.value = texts.value;
        row.error = texts.error;
        std::vector<std::string> notes;
        // The cell's lower bounds stand for none at all.
        if (p.atLowerBound && p.name == "Ru")
            notes.push_back("at its lower bound: the curves show no ohmic drop");
        else if (p.atLowerBound && p.name == "Cdl")
            notes.push_back("at its lower bound: the curves show no charging current");
        else if (p.atLowerBound)
            notes.push_back("at its lower bound");
        else if (p.atBound)
            notes.push_back("at its upper bound");
        if (p.notDetermined) notes.push_back("not determined");
        for (const std::string& note : notes) row.note += (row.note.empty() ? "" : "; ") + note;
        rows.push_back(std::move(row));
    }
    rows.push_back({"R\xC2\xB2", outcome.r2 ? formatBrief(*outcome.r2) : "not defined", {}, {}, {}});
    rows.push_back({"RMS (A)", written(outcome.rms, std::chars_format::general, 3), {}, {}, {}});
    rows.push_back({"Points", std::to_string(outcome.points), {}, {}, {}});
    const std::string limit = fitLimitText(request, outcome);
    rows.push_back({"Iterations",
                    std::to_string(outcome.iterations),
                    {},
                    outcome.converged ? std::string() : "not converged" + limit,
                    {}});
    for (const FitCorrelation& c : outcome.correlations) {
        rows.push_back({"Correlation of " + fitParameterCaption(c.first, request.mechanism) + " and " +
                            fitParameterCaption(c.second, request.mechanism),
                        written(c.r, std::chars_format::fixed, 3),
                        {},
                        {},
                        {}});
    }
    return rows;
}

std::string tabSeparated(const std::vector<FitTableRow>& rows) {
    std::string text;
    for (std::size_t c = 0; c < kFitTableHeadings.size(); ++c)
        text += std::string(c ? "\t" : "") + kFitTableHeadings[c];
    text += '\n';
    for (const FitTableRow& row : rows)
        text += row.caption + '\t' + row.value + '\t' + row.error + '\t' + row.note + '\n';
    return text;
}

}  // namespace ondrel
