// Peak finding on |Y| with a four-sample rise and fall (a measured curve's on a smoothed copy),
// Nicholson's ratio, and the peak area.
#include "analysis/peaks.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/smoothing.h"
#include "state/printed_line.h"

namespace ondrel {

namespace {

// Y(i, k) where point i lies in the store, else 0 (only the cyclic area reaches beyond).
double storedOrZero(const AppState& s, int i, int k) {
    return i >= 0 && i <= kMaxPoints ? static_cast<double>(s.Y(i, k)) : 0.0;
}

double peakArea(const AppState& s, int k) {
    const CurveRecord& curve = s.record(k);
    const int F = curve.firstPoint;
    const int L = curve.lastPoint;
    const int M = curve.settings.sweepPointCount;
    double S = 0.0;
    if (curve.settings.scanCycles == 0.5) {
        // Single sweep: the baseline is the lower limit of the current axis.
        for (int i = F + 2; i <= L - 2; ++i) S = S + (s.Y(i, k) - s.plotYmin);
    } else {
        // Cyclic: forward part from point 1 (not F), reverse part subtracted, as the two
        // half-terms are added and subtracted.
        for (int i = 1; i <= M + 1; ++i) S = S + storedOrZero(s, i, k);
        S = S + 0.5 * (storedOrZero(s, F + 2, k) + storedOrZero(s, M, k));
        double reverse = 0.0;
        for (int i = M + 2; i <= L - 3; ++i) reverse = reverse + storedOrZero(s, i, k);
        S = S - reverse;
        S = S - 0.5 * (storedOrZero(s, M + 1, k) + storedOrZero(s, L - 2, k));
    }
    return S * std::fabs(s.X(2, k) - s.X(1, k));
}

// The currents the scan reads. A measured (imported) curve's noise breaks the four-sample rise
// and fall around a peak, so it is searched on a copy smoothed sweep by sweep, over the window
// its noise calls for (smoothing.h), indexed by point; a simulated curve is read as it is
// (window 1, no copy).
struct SearchedCurve {
    int window = 1;
    std::vector<double> currents;  // points 0..lastPoint; firstPoint..lastPoint filled
};

SearchedCurve searchedCurve(const AppState& s, int k) {
    const CurveRecord& curve = s.record(k);
    SearchedCurve out;
    const int F = curve.firstPoint;
    const int L = curve.lastPoint;
    if (!curve.imported || curve.fitted || L - F + 1 < 13) return out;  // 13: the scan's least
    std::vector<double> y;
    double largest = 0.0;
    for (int i = F; i <= L; ++i) {
        y.push_back(s.Y(i, k));
        largest = std::fmax(largest, std::fabs(s.Y(i, k)));
    }
    // Smoothed apart, so that the vertex's kink does not spread into either sweep.
    const int M = curve.settings.sweepPointCount;
    std::vector<std::pair<int, int>> sweeps = {{F, L}};
    if (curve.settings.scanCycles == 1.0 && M > F && M < L) sweeps = {{F, M}, {M + 1, L}};
    int shortest = L - F + 1;
    for (const auto& [from, to] : sweeps) shortest = std::min(shortest, to - from + 1);
    // At most a quarter of a sweep, so that a peak keeps its height and place.
    const int widest = (shortest / 4) % 2 == 1 ? shortest / 4 : shortest / 4 - 1;
    out.window = smoothingWindow(noiseLevel(y), largest, widest);
    if (out.window == 1) return out;
    out.currents.assign(static_cast<std::size_t>(L) + 1, 0.0);
    for (const auto& [from, to] : sweeps) {
        const std::span<const double> part(y.data() + (from - F), static_cast<std::size_t>(to - from + 1));
        const std::vector<double> smooth = smoothSavitzkyGolay(part, out.window);
        std::copy(smooth.begin(), smooth.end(), out.currents.begin() + from);
    }
    return out;
}

}  // namespace

Verdict findPeaks(AppState& state, platform::TextOutput& result) {
    // Everything is worked out on copies of the peak tables first, so that a curve whose sums
    // leave the range of a number refuses the command before a line is printed or a peak is stored.
    const AppState& s = state;
    Int16 peakCount = s.peakCount;
    auto peakPotential = s.peakPotential;
    auto peakCurrent = s.peakCurrent;
    std::vector<std::string> lines;
    const int curves = s.curveCount;
    for (int k = 1; k <= curves; ++k) {
        lines.push_back(PrintedLine().text("Curve ").integer(k).text(":"));

        for (int p = 1; p <= kMaxPeaks; ++p) {
            peakCurrent(p, k) = 0.0;
            peakPotential(p, k) = 0.0;
        }
        peakCount = 0;

        const CurveRecord& curve = s.record(k);  // each curve on its own axis and settings
        const double T = 0.02 * std::fabs(s.plotYmax - s.plotYmin);
        // The last point of the forward sweep and the first of the return sweep (the switching
        // point and its neighbour) end a sweep: a current largest there is cut off by the
        // vertex, not a peak, even though |I| falls on either side of it. The ends of the
        // curve lie outside the scan.
        // A simulated scan through more vertices lists each turn twice, at one potential.
        const int M = curve.settings.sweepPointCount;
        const bool cyclic = curve.settings.scanCycles == 1.0;
        const bool turnsListedTwice = !curve.imported && curve.settings.methodCode == kMethodLSV;
        const auto endsASweep = [&, k](int i) {
            return (cyclic && (i == M || i == M + 1)) ||
                   (turnsListedTwice && (s.X(i, k) == s.X(i + 1, k) || s.X(i - 1, k) == s.X(i, k)));
        };

        // A measured curve is searched on a smoothed copy; the peaks keep the curve's own values.
        const SearchedCurve searched = searchedCurve(s, k);
        if (searched.window > 1)
            lines.push_back(PrintedLine()
                                .text("Peaks sought on the curve smoothed over")
                                .integer(searched.window)
                                .text("points (Savitzky-Golay)"));
        const auto a = [&searched, &s, k](int j) {
            return std::fabs(searched.window > 1 ? searched.currents[static_cast<std::size_t>(j)]
                                                 : static_cast<double>(s.Y(j, k)));
        };
        bool overflow = false;
        // i - 4 >= firstPoint + 2 and i + 4 <= lastPoint - 2: the scan stays inside the store.
        for (int i = curve.firstPoint + 6; i <= curve.lastPoint - 6; ++i) {
            if (endsASweep(i)) continue;
            const bool peak = a(i - 2) > a(i - 4) && a(i + 2) > a(i + 4) &&  //
                              a(i - 1) > a(i - 2) && a(i + 1) > a(i + 2) &&  //
                              a(i) >= a(i - 1) && a(i) >= a(i + 1) &&        //
                              a(i) > T;
            if (!peak) continue;
            if (peakCount == kMaxPeaks) {
                overflow = true;
                break;
            }
            peakCount = static_cast<Int16>(peakCount + 1);
            peakCurrent(peakCount, k) = s.Y(i, k);
            peakPotential(peakCount, k) = s.X(i, k);
        }

        for (int p = 1; p <= peakCount; ++p)
            lines.push_back(PrintedLine()
                                .text("Peak ")
                                .integer(p)
                                .text(":")
                                .zone()
                                .text("Ep = ")
                                .number(peakPotential(p, k))
                                .zone()
                                .text("Ip = ")
                                .number(peakCurrent(p, k)));
        if (overflow)
            lines.push_back(PrintedLine()
                                .text("More than")
                                .integer(kMaxPeaks)
                                .text("peaks: the first")
                                .integer(kMaxPeaks)
                                .text("are listed."));

        if (curve.settings.methodCode == kMethodLSV && curve.settings.scanCycles == 1.0 && peakCount == 2) {
            const double Ip1 = peakCurrent(1, k);
            const double Ip2 = peakCurrent(2, k);
            const double Isp =
                s.Y(curve.settings.sweepPointCount, k);  // the current at the switching potential
            const double ratio = std::fabs(Ip2 / Ip1) + 0.485 * std::fabs(Isp / Ip1) + 0.086;
            if (!std::isfinite(ratio))
                return refuse("Find Peak: the ratio Ipc/Ipa of curve " + std::to_string(k) +
                              " lies beyond the range of a number.");
            lines.push_back(PrintedLine().text("Ipc/Ipa = ").zone().number(ratio));
        }

        const double area = peakArea(s, k);
        if (!std::isfinite(area))
            return refuse("Find Peak: the peak area of curve " + std::to_string(k) +
                          " lies beyond the range of a number; its currents are too large to sum.");
        lines.push_back(PrintedLine().text("Peak Area = ").zone().number(area));
    }

    state.peakCount = peakCount;
    state.peakPotential = peakPotential;
    state.peakCurrent = peakCurrent;
    for (const auto& line : lines) result.printLine(line);
    return std::nullopt;
}

}  // namespace ondrel
