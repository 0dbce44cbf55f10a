// The *.PAR report: labels, zones and values line by line.
#include "files/report.h"

#include "files/replacing_file.h"
#include "params/settings.h"
#include "state/printed_line.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

// A label and the zone after it; the value follows in that zone.
PrintedLine label(const char* text) {
    PrintedLine line;
    line.text(text).zone();
    return line;
}

// A label of the lines after the peaks, its value from the third zone on (or the next after a long label).
PrintedLine setting(const std::string& text) {
    PrintedLine line;
    line.text(text).zone();
    if (text.size() < static_cast<std::size_t>(kZoneWidth)) line.zone();
    return line;
}

// A text the curve keeps among its dialogs' fields, or empty.
std::string keptText(const CurveRecord& r, const std::string& name) {
    for (const auto& [n, text] : r.dialogs)
        if (n == name) return text;
    return {};
}

std::string originOf(const CurveRecord& r) {
    if (r.fitted) return "fit of curve " + std::to_string(r.fitOf);
    if (!r.imported) return "simulated";
    std::string origin = "imported from " + quotedText(r.fileName);
    if (r.source.potentialColumn > 0) {
        origin += ", potential column " + std::to_string(r.source.potentialColumn) + ", current column " +
                  std::to_string(r.source.currentColumn);
        if (r.source.cycle)
            origin += (r.source.scan ? ", scan " : ", cycle ") + std::to_string(*r.source.cycle);
        if (!r.source.sign.empty()) origin += ", current " + r.source.sign;
    }
    return origin;
}

std::string techniqueOf(Int16 methodCode) {
    switch (methodCode) {
        case kMethodLSV:
            return "LSV";
        case kMethodDPV:
            return "DPV";
        case kMethodNPV:
            return "NPV";
        case kMethodPDNPV:
            return "PDNPV";
        default:
            return "";
    }
}

// The mechanism as the Mechanism dialog lists it: the curve's own where it keeps its dialogs.
std::string mechanismOf(const AppState& s, const CurveRecord& r) {
    const std::string technique = techniqueOf(r.settings.methodCode);
    const std::string kept = keptText(r, technique == "LSV" ? "mechanism" : "pulse-mechanism");
    const int m = kept.empty() ? (technique == "LSV" ? s.mechanismIndex : s.partialCount) : std::stoi(kept);
    if (technique == "LSV" && m >= 1 && m <= 12) return kLsvMechanisms[static_cast<std::size_t>(m)].caption;
    if (!technique.empty() && technique != "LSV" && m >= 1 && m <= 3)
        return kPulseMechanisms[static_cast<std::size_t>(m)];
    return "";
}

void addSettings(const AppState& s, std::vector<std::string>& out) {
    const int c = s.currentCurve;
    if (c < 1 || c > s.curveCount) return;
    const CurveRecord& r = s.record(c);
    const CurveSettings& k = r.settings;
    out.push_back(setting(" CURVE = ").integer(c));
    out.push_back(setting(" ORIGIN = ").text(" " + originOf(r)));
    out.push_back(setting(" TECHNIQUE = ").text(" " + techniqueOf(k.methodCode)));
    out.push_back(setting(" MECHANISM = ").text(" " + mechanismOf(s, r)));
    out.push_back(setting(" SCAN = ").text(k.scanCycles == 1.0 ? " cyclic" : " single sweep"));
    out.push_back(setting(" SCAN RATE (V/s) = ").number(k.scanRate));
    out.push_back(setting(" TEMPERATURE (K) = ").number(k.temperatureK));
    out.push_back(setting(" ELECTRODE = ")
                      .text(k.geometry == 2   ? " spherical"
                            : k.geometry == 3 ? " cylindrical"
                            : k.geometry == 1 ? " planar"
                            : k.geometry == 4 ? " disk"
                                              : ""));
    out.push_back(setting(" CDL (F/cm2) = ").number(k.doubleLayerCapacitance));
    out.push_back(setting(" RU (ohm) = ").number(k.resistance));
}

void addFit(const FitRecord& f, std::vector<std::string>& out) {
    std::string curves;
    for (std::size_t n = 0; n < f.curves.size(); ++n) curves += (n ? ", " : "") + std::to_string(f.curves[n]);
    out.push_back(setting(" FIT OF CURVES = ").text(" " + curves));
    PrintedLine window = setting(" FIT WINDOW (V) = ");
    if (f.window)
        window.number(f.window->first).zone().number(f.window->second);
    else
        window.text(" all points");
    out.push_back(window);
    for (const auto& p : f.parameters) {
        PrintedLine line = setting(" FIT " + p.name + " = ");
        line.number(p.value).zone().text("+-").zone();
        if (p.sigma)
            line.number(*p.sigma);
        else
            line.text(" inf");
        line.zone().text("BOUNDS").zone().number(p.lower).zone().number(p.upper);
        if (p.atBound) line.zone().text(p.atLowerBound ? "at its lower bound" : "at a bound");
        if (p.notDetermined) line.zone().text("not determined");
        out.push_back(line);
    }
    for (const auto& c : f.correlations)
        out.push_back(setting(" FIT CORRELATION " + c.first + " " + c.second + " = ").number(c.r));
    out.push_back(setting(" FIT RMS = ").number(f.rms));
    PrintedLine r2 = setting(" FIT R2 = ");
    if (f.r2)
        r2.number(*f.r2);
    else
        r2.text(" not defined");
    out.push_back(r2);
    out.push_back(setting(" FIT POINTS = ").integer(f.points));
    PrintedLine iterations = setting(" FIT ITERATIONS = ").integer(f.iterations);
    if (!f.converged) iterations.zone().text("not converged");
    if (!f.limit.empty()) iterations.zone().text("stopped at the limit of " + f.limit);
    out.push_back(iterations);
}

}  // namespace

ReportLines reportLines(const AppState& s) {
    ReportLines r;
    const int c = s.currentCurve;
    const int N = s.record(c).lastPoint - s.record(c).firstPoint + 1;  // the current curve's points

    auto& head = r.head;
    head.emplace_back();
    head.push_back(label(" METHOD = ").zone().integer(s.methodCode));
    head.push_back(label(" No. OF DATA = ").integer(N));
    head.push_back(label(" NUMBER OF SPECIES = ").integer(s.partialCount));
    // Block s shows electron-transfer reaction s beside species s.
    for (int k = 1; k <= s.partialCount && k <= kMaxSpecies; ++k) {
        const auto i = static_cast<std::size_t>(k);
        head.push_back(label("   species ").integer(k));
        head.push_back(label(" RATE CONSTANT = ").number(s.ks[i]));
        head.push_back(label(" ALPHA = ").zone().number(s.alpha[i]));
        head.push_back(label(" NUMBER OF ELECTRON = ").integer(s.nElectrons[i]));
        head.push_back(label(" CONCENTRATION = ").number(s.conc[i]));
        head.push_back(label(" DIFFUSION COEFFISION = ").number(s.diffCoef[i]));
        head.push_back(label(" STANDAR POTENTIAL = ").number(s.E0[i]));
    }

    auto& tail = r.tail;
    tail.push_back(label(" SWEEP RANGE=(FROM TO) ").number(s.Estart).zone().number(s.Eend));
    tail.push_back(label(" SWEPP STEP = ").number(s.Estep));
    tail.push_back(label(" PULE TIME = ").zone().number(s.pulseTime));
    tail.push_back(label(" DROP TIME = ").zone().number(s.dropTime));
    tail.push_back(label(" AREA OF ELECTRODE = ").number(s.electrodeArea));
    tail.push_back(label(" PULSE AMPLITUDE = ").number(s.pulseAmplitude));
    tail.push_back(label(" RANOM ERROR % = ").number(s.noisePercent));
    tail.push_back(PrintedLine().text(" BASE LINE IS Y MAX % UNIT ?"));
    tail.push_back(label(" BASELINE (1,N) = ").number(s.Y(1, c)).zone().number(s.Y(N, c)));
    // The count is that of the last curve Find Peak analysed; the rows are the current curve's.
    tail.push_back(label(" No. of peak on gross peak = ").integer(s.peakCount));
    for (int p = 1; p <= s.peakCount && p <= kMaxPeaks; ++p) {
        tail.push_back(label("Ep = ").number(s.peakPotential(p, c)));
        tail.push_back(label("Ip = ").number(s.peakCurrent(p, c)));
    }
    addSettings(s, r.settings);
    if (s.lastFit) addFit(*s.lastFit, r.settings);
    return r;
}

Verdict saveReport(AppState& state, platform::FileDialogs& files, platform::TextOutput& result) {
    const auto path = files.askSavePath("*.PAR");
    if (!path) return std::nullopt;
    const CurveRecord& curve = state.record(state.currentCurve);
    state.pointCount = static_cast<Int16>(curve.lastPoint - curve.firstPoint + 1);

    const ReportLines lines = reportLines(state);
    ReplacingFile file("Save", *path);
    if (auto refusal = file.open()) return refusal;
    for (const auto& line : lines.head) file.writeLine(line);
    result.printLine("");
    for (const auto& line : lines.tail) file.writeLine(line);
    for (const auto& line : lines.settings) file.writeLine(line);
    return file.commit();
}

}  // namespace ondrel
