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
}

}  // namespace ondrel
