// Number format and zone layout of printed lines.
#include "state/printed_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ondrel {

namespace {

void stripTrailingZeros(std::string& digits) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string formatNumber(double value) {
    if (std::isnan(value)) return " NaN ";
    if (std::isinf(value)) return value < 0 ? "-Inf " : " Inf ";
    std::string out = std::signbit(value) && value != 0.0 ? "-" : " ";
    if (value == 0.0) return out + "0 ";

    // 15 significant digits, rounded once: d.dddddddddddddde±x, whatever the locale's decimal point
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string text(buf, written.ptr);
    const auto ePos = text.find('e');
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string digits = text.substr(0, 1) + text.substr(2, ePos - 2);  // 15 digits, no point
    stripTrailingZeros(digits);

    if (exponent >= -3 && exponent < 15) {
        if (exponent >= 0) {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            out.append(digits, 0, whole);
            if (digits.size() <= whole) {
                out.append(whole - digits.size(), '0');
            } else {
                out += '.';
                out.append(digits, whole);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        const int magnitude = std::abs(exponent);
        out += exponent < 0 ? "E-" : "E+";
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    }
    return out + " ";
}

std::string formatBrief(double value) {
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, written.ptr);
}

std::string formatInteger(long value) {
    std::string out(value < 0 ? "-" : " ");
    out += std::to_string(value < 0 ? -value : value);
    out += ' ';
    return out;
}

PrintedLine& PrintedLine::text(std::string_view item) {
    line_.append(item);
    return *this;
}

PrintedLine& PrintedLine::number(Real value) {
    return value.assigned() ? number(value.value()) : *this;
}

PrintedLine& PrintedLine::zone() {
    const auto next = (line_.size() / kZoneWidth + 1) * kZoneWidth;
    line_.append(next - line_.size(), ' ');
    return *this;
}

}  // namespace ondrel
