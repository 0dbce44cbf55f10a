// The settings a stored curve keeps, and the copy of the shared axis into a curve's own.
#include "state/app_state.h"

namespace ondrel {

CurveSettings settingsOf(const AppState& s) {
    CurveSettings c;
    c.methodCode = s.methodCode;
    c.scanCycles = s.scanCycles;
    c.sweepPointCount = s.sweepPointCount;
    c.Estart = s.Estart;
    c.Eend = s.Eend;
    c.Estep = s.Estep;
    c.scanRate = s.scanRate;
    c.pulseTime = s.pulseTime;
    c.dropTime = s.dropTime;
    c.pulseAmplitude = s.pulseAmplitude;
    c.electrodeArea = s.electrodeArea;
    c.electrodeLength = s.electrodeLength;
    c.geometry = s.geometry;
    c.temperatureK = s.temperatureK;
    c.noisePercent = s.noisePercent;
    c.doubleLayerCapacitance = s.doubleLayerCapacitance;
    c.resistance = s.resistance;
    c.alpha = s.alpha;
    c.E0 = s.E0;
    c.ks = s.ks;
    c.kf = s.kf;
    c.kb = s.kb;
    c.conc = s.conc;
    c.diffCoef = s.diffCoef;
    return c;
}

void keepCurveAxis(AppState& s, int curve, const CurveSettings& settings) {
    // The whole axis, as the shared one stands: what lies beyond the curve's points reads as
    // it did when every curve shared that axis.
    for (int i = 0; i <= kMaxPoints; ++i) s.X(i, curve) = s.X(i);
    CurveRecord& r = s.record(curve);
    r.pointCount = s.pointCount;
    r.firstPoint = s.firstPoint;
    r.lastPoint = s.lastPoint;
    r.settings = settings;
    r.fitted = false;
    r.imported = false;
    r.fitOf = 0;
    r.fileName.clear();
    r.source = ImportSource{};
    r.times.clear();
    r.dialogs.clear();
}

void forgetReplacedCurve(AppState& s, int curve) {
    if (!s.lastFit) return;
    for (auto* list : {&s.lastFit->curves, &s.lastFit->fittedCurves})
        for (Int16& k : *list)
            if (k == curve || k > s.curveCount) k = 0;
}

std::array<Int16, kMaxCurves + 1> removeCurves(AppState& s, const std::array<bool, kMaxCurves + 1>& removed) {
    std::array<Int16, kMaxCurves + 1> at{};
    Int16 kept = 0;
    for (int k = 1; k <= s.curveCount; ++k) {
        if (removed[static_cast<std::size_t>(k)]) continue;
        kept = static_cast<Int16>(kept + 1);
        at[static_cast<std::size_t>(k)] = kept;
        if (kept == k) continue;
        for (int i = 0; i <= kMaxPoints; ++i) {
            s.X(i, kept) = s.X(i, k);
            s.Y(i, kept) = s.Y(i, k);
        }
        for (int p = 0; p <= kMaxPeaks; ++p) {
            s.peakPotential(p, kept) = s.peakPotential(p, k);
            s.peakCurrent(p, kept) = s.peakCurrent(p, k);
        }
        s.record(kept) = s.record(k);
    }
    for (int k = kept + 1; k <= s.curveCount; ++k) {
        for (int i = 0; i <= kMaxPoints; ++i) {
            s.X(i, k) = Real{};
            s.Y(i, k) = Real{};
        }
        for (int p = 0; p <= kMaxPeaks; ++p) {
            s.peakPotential(p, k) = Real{};
            s.peakCurrent(p, k) = Real{};
        }
        s.record(k) = CurveRecord{};
    }
    // A fit keeps naming the curve it fits under that curve's new number; none if it went.
    for (int k = 1; k <= kept; ++k) {
        Int16& of = s.record(k).fitOf;
        if (of >= 1 && of <= s.curveCount) of = at[static_cast<std::size_t>(of)];
    }
    if (s.lastFit) {
        const auto follow = [&](Int16& k) {
            if (k >= 1 && k <= s.curveCount) k = at[static_cast<std::size_t>(k)];
        };
        for (Int16& k : s.lastFit->curves) follow(k);
        for (Int16& k : s.lastFit->fittedCurves) follow(k);
    }
    const bool hadCurrent = s.currentCurve >= 1 && s.currentCurve <= s.curveCount;
    const Int16 current = hadCurrent ? at[static_cast<std::size_t>(s.currentCurve)] : Int16{0};
    s.curveCount = kept;
    s.currentCurve = current > 0 ? current : static_cast<Int16>(kept > 0 ? 1 : 0);
    return at;
}

}  // namespace ondrel
