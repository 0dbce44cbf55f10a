// Small exports in the structure two potentiostat makers' programs write, built by the tests:
// Gamry .DTA files (header lines, CURVE tables) and PalmSens PSTrace .csv files (UTF-16, units
// as column names, scans side by side).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ondrel::testing {

// One cycle from 0 V up to 0.5 V and back in 0.1 V steps: 11 points.
inline std::vector<double> cyclePotentials() {
    return {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.4, 0.3, 0.2, 0.1, 0.0};
}

// A current (A) for each point k of cycle c that no other point shares: positive on the way up
// (anodic), negative on the way down.
inline double cycleCurrent(int c, std::size_t k) {
    return (k <= 5 ? 1.0 : -1.0) * (1.25e-6 * static_cast<double>(k + 1) + 1e-7 * c);
}

inline std::vector<double> cycleCurrents(int c, std::size_t points = 11) {
    std::vector<double> i;
    for (std::size_t k = 0; k < points; ++k) i.push_back(cycleCurrent(c, k));
    return i;
}

// A number as Gamry writes it ("1.25000E-006"'s shorter cousin "1.25000E-06"), with the
// decimal mark given.
inline std::string gamryNumber(double v, char mark) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.5E", v);
    std::string s(buf);
    for (char& ch : s)
        if (ch == '.') ch = mark;
    return s;
}

struct GamryTable {
    std::string key = "CURVE";  // "CURVE", "CURVE1", ...
    int cycle = 1;              // picks the currents; also written in a Cycle column when asked
    std::size_t points = 11;    // fewer for a run broken off
};

// A .DTA file of a cyclic voltammogram: the header (EXPLAIN first, SCANRATE in mV/s), an
// OCVCURVE table that is no part of the scan, then the CURVE tables with the columns
// Pt T Vf Im Vu Sig Ach IERange Over Temp (and Cycle when `cycleColumn`), a line of units,
// and rows that start with a tab. `namesTabbed`: the names and units lines start with a tab
// too. Vu and Sig differ from Vf so that a wrong column shows; the Over flags vary.
inline std::string gamryDta(const std::vector<GamryTable>& tables, char mark = '.', bool namesTabbed = true,
                            bool cycleColumn = false, double scanRateMilli = 100.0) {
    std::string t = "EXPLAIN\r\nTAG\tCV\r\nTITLE\tLABEL\tCyclic Voltammetry\tTest &Identifier\r\n";
    t += "DATE\tLABEL\t13.12.2026\tDate\r\nTIME\tLABEL\t10:00:00\tTime\r\n";
    t += "NOTES\tNOTES\t1\t&Notes...\r\n\tfixture written for the tests\r\n";
    t += "VINIT\tPOTEN\t" + gamryNumber(0.0, mark) + "\tF\tInitial &E (V)\r\n";
    t += "VLIMIT1\tPOTEN\t" + gamryNumber(0.5, mark) + "\tF\tScan Limit &1 (V)\r\n";
    t += "SCANRATE\tQUANT\t" + gamryNumber(scanRateMilli, mark) + "\tScan &Rate (mV/s)\r\n";
    t += "STEPSIZE\tQUANT\t" + gamryNumber(100.0, mark) + "\tStep &Size (mV)\r\n";
    t += "CYCLES\tIQUANT\t2\tC&ycles (#)\r\nAREA\tQUANT\t" + gamryNumber(1.0, mark) +
         "\t&Electrode Area (cm^2)\r\n";
    const std::string lead = namesTabbed ? "\t" : "";
    t += "OCVCURVE\tTABLE\t2\r\n" + lead + "Pt\tT\tVf\tVm\tAch\tOver\tTemp\r\n" + lead +
         "#\ts\tV vs. Ref.\tV\tV\tbits\tdeg C\r\n";
    t += "\t0\t" + gamryNumber(0.5, mark) + "\t" + gamryNumber(0.9, mark) + "\t0\t0\t...........\t25\r\n";
    t += "\t1\t" + gamryNumber(1.0, mark) + "\t" + gamryNumber(0.9, mark) + "\t0\t0\t...........\t25\r\n";
    const std::vector<double> e = cyclePotentials();
    int pt = 0;
    for (const GamryTable& table : tables) {
        t += table.key + "\tTABLE\t" + std::to_string(table.points) + "\r\n";
        t += lead + "Pt\tT\tVf\tIm\tVu\tSig\tAch\tIERange\tOver\tTemp" + (cycleColumn ? "\tCycle" : "") +
             "\r\n";
        t += lead + "#\ts\tV vs. Ref.\tA\tV\tV\tV\t#\tbits\tdeg C" + (cycleColumn ? "\t#" : "") + "\r\n";
        for (std::size_t k = 0; k < table.points; ++k, ++pt) {
            t += "\t" + std::to_string(pt) + "\t" + gamryNumber(0.1 / (scanRateMilli * 1e-3) * pt, mark) + "\t" +
                 gamryNumber(e[k], mark) + "\t" + gamryNumber(cycleCurrent(table.cycle, k), mark) + "\t" +
                 gamryNumber(e[k] + 0.003, mark) + "\t" + gamryNumber(e[k] - 0.001, mark) + "\t0\t6\t" +
                 (k % 4 == 3 ? "..........a" : "...........") + "\t" + gamryNumber(25.5, mark) +
                 (cycleColumn ? "\t" + std::to_string(table.cycle) : "") + "\r\n";
        }
    }
    return t;
}

// Text in UTF-16 with the byte-order mark, little or big endian; the UTF-8 it is given holds
// characters of the first plane only (such as the micro sign).
inline std::string utf16Text(const std::string& utf8, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto u = static_cast<unsigned char>(utf8[i]);
        unsigned c = u;
        std::size_t more = u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
        if (more > 0) c = u & (more == 2 ? 0x0Fu : 0x1Fu);
        for (std::size_t k = 1; k <= more; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += more + 1;
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        out.push_back(littleEndian ? low : high);
        out.push_back(littleEndian ? high : low);
    }
    return out;
}

inline const char* const kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
inline const char* const kMicroAmpere =
    "\xC2\xB5"
    "A";

// A PSTrace .csv export (in UTF-8; utf16Text makes the file) of side-by-side scans: the date,
// the notes, a line naming each scan over its pair of columns, the units "V,µA" as the column
// names, then rows of E (V) and I (µA) of the cycle of cyclePotentials and cycleCurrents
// (scan s the currents of cycle s), each scan with its own count of points, the shorter ones
// leaving their fields empty; then a line holding a second byte-order mark.
inline std::string palmSensCsv(const std::vector<std::size_t>& pointsPerScan) {
    std::string t =
        "Date and time measurement:,2026-12-13 10:00:00\r\nNotes:,fixture written for the tests\r\n";
    std::string names;
    std::string units;
    for (std::size_t s = 0; s < pointsPerScan.size(); ++s) {
        names +=
            std::string(s == 0 ? "" : ",,") + "Cyclic Voltammetry: CV I vs E Scan " + std::to_string(s + 1);
        units += std::string(s == 0 ? "" : ",") + "V," + kMicroAmpere;
    }
    t += names + "\r\n" + units + "\r\n";
    const std::vector<double> e = cyclePotentials();
    std::size_t longest = 0;
    for (const std::size_t n : pointsPerScan) longest = n > longest ? n : longest;
    for (std::size_t k = 0; k < longest; ++k) {
        std::string row;
        for (std::size_t s = 0; s < pointsPerScan.size(); ++s) {
            if (s > 0) row += ",";
            if (k >= pointsPerScan[s]) {
                row += ",";
                continue;
            }
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.3f,%.6g", e[k], cycleCurrent(static_cast<int>(s) + 1, k) * 1e6);
            row += buf;
        }
        t += row + "\r\n";
    }
    return t + kByteOrderMark;
}

}  // namespace ondrel::testing
