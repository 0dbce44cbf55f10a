// Lines of items as the Result window and the text files print them: joined items, 14-character zones, numbers.
#pragma once

#include <string>
#include <string_view>

#include "state/real.h"

namespace ondrel {

inline constexpr int kZoneWidth = 14;

// A number as printed: a blank or a minus sign, at most 15 significant digits without
// trailing zeros, then one blank. Magnitudes from 1E-03 up to below 1E+15 are written in
// fixed notation with a leading zero ("0.03"); all others in E notation with the sign and at
// least two digits of the exponent ("8.5E-04", "1E+15"). The decimal separator is always
// the point, so the data import reads back every number that the export writes.
std::string formatNumber(double value);
std::string formatInteger(long value);

// Six significant digits without padding ("0.005", "1e-06"), for numbers quoted in messages.
std::string formatBrief(double value);

// Built left to right. Items are joined unless zone() stands between them; zone() moves to
// the next zone boundary strictly after the current column, so an item that ends exactly
// on a boundary is followed by a full zone of blanks, and zone().zone() skips one zone more.
class PrintedLine {
public:
    PrintedLine& text(std::string_view item);
    PrintedLine& number(double value) { return text(formatNumber(value)); }
    PrintedLine& number(Real value);  // an unassigned value prints as nothing
    PrintedLine& integer(long value) { return text(formatInteger(value)); }
    PrintedLine& zone();

    const std::string& str() const { return line_; }
    operator const std::string&() const { return line_; }  // NOLINT: a line is its text

private:
    std::string line_;
};

}  // namespace ondrel
