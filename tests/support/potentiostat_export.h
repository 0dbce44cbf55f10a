// Small potentiostat exports written by the tests: fourteen tab-separated columns under a header.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "state/printed_line.h"

namespace ondrel::testing {

// The columns as the export names them; the current stands in column 12 and the measured
// potential in column 13, after the applied potential in column 1 and the scan in column 9.
inline const char* const kExportHeader =
    "Potential applied (V)\tTime (s)\tIndex\tQ+ (C)\tQ- (C)\tCurrent range\tTemperature (\xC2\xB0"
    "C)\tStep\tScan\tFrequency (Hz)\tCharge (C)\tWE(1).Current (A)\tWE(1).Potential (V)\tCorrected time (s)";

// The current of the scans below at potential e: a Lorentzian peak of `peak` A at `peakAt` V on
// the way up (anodic positive), its cathodic mirror at peakAt - 0.06 V on the way down.
inline double lorentzianCurrent(double e, bool up, double peakAt, double peak) {
    const double centre = up ? peakAt : peakAt - 0.06;
    return (up ? 1.0 : -1.0) * peak / (1.0 + std::pow((e - centre) / 0.03, 2));
}

// A number as the export writes it: no surrounding blanks.
inline std::string exportField(double value) {
    std::string field = formatNumber(value);
    field = field.substr(field[0] == ' ' ? 1 : 0);
    field.pop_back();  // the printed number's trailing blank
    return field;
}

// A cyclic scan from `start` to `vertex` and back in `points` steps per sweep, each cycle with
// the peaks of lorentzianCurrent. Cycle c (numbered from `firstCycle`) scales the peaks by
// 1 + 0.1 (c - firstCycle), so that each cycle can be told apart.
inline std::string potentiostatExport(int cycles, int points, double start = -0.2, double vertex = 0.4,
                                      double peakAt = 0.1, double peak = 1e-5, int firstCycle = 1) {
    std::string text = std::string(kExportHeader) + "\r\n";
    int index = 0;
    for (int c = firstCycle; c < firstCycle + cycles; ++c) {
        const double scale = peak * (1.0 + 0.1 * (c - firstCycle));
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < points; ++i) {
                const double e = half == 0 ? start + (vertex - start) * i / (points - 1)
                                           : vertex - (vertex - start) * i / (points - 1);
                const double current = lorentzianCurrent(e, half == 0, peakAt, scale);
                ++index;
                const std::vector<double> row = {e + 0.0005,
                                                 index * 0.01,
                                                 static_cast<double>(index),
                                                 0,
                                                 0,
                                                 1e-3,
                                                 25,
                                                 1,
                                                 static_cast<double>(c),
                                                 0,
                                                 0,
                                                 current,
                                                 e,
                                                 index * 0.01};
                for (std::size_t k = 0; k < row.size(); ++k)
                    text += exportField(row[k]) + (k + 1 < row.size() ? "\t" : "\r\n");
            }
        }
    }
    return text;
}

// One cyclic scan from -0.2 V to 0.4 V and back in `points` steps per sweep, with the peaks of
// lorentzianCurrent (1E-05 A at 0.1 V), as two columns under `header`: the potentials times
// `potentialScale` (1000 for mV), the currents times `currentScale`, parted by `delimiter`.
inline std::string twoColumnExport(const std::string& header, char delimiter, double potentialScale,
                                   double currentScale, int points = 201) {
    std::string text = header + "\r\n";
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < points; ++i) {
            const double e = half == 0 ? -0.2 + 0.6 * i / (points - 1) : 0.4 - 0.6 * i / (points - 1);
            text += exportField(e * potentialScale) + delimiter +
                    exportField(lorentzianCurrent(e, half == 0, 0.1, 1e-5) * currentScale) + "\r\n";
        }
    return text;
}

// ASCII text in UTF-16, little or big endian, with or without the byte-order mark.
inline std::string utf16(const std::string& ascii, bool littleEndian, bool byteOrderMark) {
    std::string out = byteOrderMark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char c : ascii) {
        out.push_back(littleEndian ? c : '\0');
        out.push_back(littleEndian ? '\0' : c);
    }
    return out;
}

}  // namespace ondrel::testing
