// Ticks, units, legend texts and the read-out of the colour plot.
#include "display/colour_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "state/printed_line.h"

namespace ondrel {

AxisTicks roundTicks(double low, double high, int maxTicks) {
    AxisTicks ticks;
    if (low > high) std::swap(low, high);
    const double range = high - low;
    if (!(range > 0.0) || !std::isfinite(range) || maxTicks < 2) return ticks;
    const double raw = range / (maxTicks - 1);  // the smallest step that can keep to maxTicks
    const int decade = static_cast<int>(std::floor(std::log10(raw)));
    for (int e = decade - 1; e <= decade + 1 && ticks.step == 0.0; ++e) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * std::pow(10.0, e);
            // A hair of tolerance, so that a limit on a multiple of the step counts as one.
            const double first = std::ceil(low / step - 1e-9);
            const double last = std::floor(high / step + 1e-9);
            if (last - first + 1.0 <= maxTicks) {
                ticks.step = step;
                for (double k = first; k <= last; k += 1.0) ticks.values.push_back(k * step);
                break;
            }
        }
    }
    return ticks;
}

CurrentUnit currentUnitFor(double low, double high) {
    const double m = std::max(std::fabs(low), std::fabs(high));
    if (!(m < 1.0)) return {1.0, "A"};  // NaN too
    if (m >= 1e-3) return {1e3, "mA"};
    if (m >= 1e-6)
        return {1e6,
                "\xC2\xB5"
                "A"};
    return {1e9, "nA"};
}

std::string tickText(double value, double step) {
    if (!(step > 0.0) || !std::isfinite(step)) return formatBrief(value);
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text = buf;
    // A multiple that rounds to zero is "0", never "-0".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

namespace {

const char* techniqueName(Int16 methodCode) {
    switch (methodCode) {
        case kMethodLSV:
            return "LSV";
        case kMethodDPV:
            return "DPV";
        case kMethodNPV:
            return "NPV";
        case kMethodPDNPV:
            return "PDNPV";
        case kMethodCA:
            return "CA";
        case kMethodSWV:
            return "SWV";
        default:
            return "simulated";
    }
}

const char* geometryName(Int16 geometry) {
    switch (geometry) {
        case 1:
            return "planar";
        case 2:
            return "spherical";
        case 3:
            return "cylindrical";
        default:
            return "electrode ?";
    }
}

// A setting a simulated curve can be told by: its text for a curve, and its value to compare.
struct Distinction {
    std::function<double(const CurveSettings&)> value;
    std::function<std::string(const CurveSettings&)> text;
};

std::vector<Distinction> distinctions() {
    std::vector<Distinction> list;
    auto number = [&list](std::string name, std::string unit,
                          std::function<double(const CurveSettings&)> get) {
        list.push_back({get, [name, unit, get](const CurveSettings& c) {
                            return name + " = " + formatBrief(get(c)) + (unit.empty() ? "" : " " + unit);
                        }});
    };
    list.push_back({[](const CurveSettings& c) { return static_cast<double>(c.methodCode); },
                    [](const CurveSettings& c) { return std::string(techniqueName(c.methodCode)); }});
    number("v", "V/s", [](const CurveSettings& c) { return c.scanRate.value(); });
    for (std::size_t r = 1; r <= 3; ++r) {
        const std::string n = std::to_string(r);
        number("E\xC2\xB0" + n, "V", [r](const CurveSettings& c) { return c.E0[r].value(); });
        number("ks" + n, "cm/s", [r](const CurveSettings& c) { return c.ks[r].value(); });
        number("\xCE\xB1" + n, "", [r](const CurveSettings& c) { return c.alpha[r].value(); });
    }
    for (std::size_t r = 1; r <= 3; ++r) {
        const std::string n = std::to_string(r);
        number("kf" + n, "", [r](const CurveSettings& c) { return c.kf[r].value(); });
        number("kb" + n, "", [r](const CurveSettings& c) { return c.kb[r].value(); });
    }
    for (std::size_t j = 1; j <= 4; ++j) {
        const std::string n = std::to_string(j);
        number("C" + n, "M", [j](const CurveSettings& c) { return c.conc[j].value(); });
        number("D" + n, "cm\xC2\xB2/s", [j](const CurveSettings& c) { return c.diffCoef[j].value(); });
    }
    list.push_back({[](const CurveSettings& c) { return c.scanCycles.value(); },
                    [](const CurveSettings& c) {
                        return std::string(c.scanCycles == 1.0 ? "cyclic" : "single sweep");
                    }});
    number("Estart", "V", [](const CurveSettings& c) { return c.Estart.value(); });
    number("Eend", "V", [](const CurveSettings& c) { return c.Eend.value(); });
    number("Estep", "V", [](const CurveSettings& c) { return c.Estep.value(); });
    number("tp", "s", [](const CurveSettings& c) { return c.pulseTime.value(); });
    number("td", "s", [](const CurveSettings& c) { return c.dropTime.value(); });
    number("Epulse", "V", [](const CurveSettings& c) { return c.pulseAmplitude.value(); });
    list.push_back({[](const CurveSettings& c) { return static_cast<double>(c.geometry); },
                    [](const CurveSettings& c) { return std::string(geometryName(c.geometry)); }});
    number("A", "cm\xC2\xB2", [](const CurveSettings& c) { return c.electrodeArea.value(); });
    number("length", "cm", [](const CurveSettings& c) { return c.electrodeLength.value(); });
    number("T", "K", [](const CurveSettings& c) { return c.temperatureK.value(); });
    number("noise", "%", [](const CurveSettings& c) { return c.noisePercent.value(); });
    number("Cdl", "F/cm\xC2\xB2", [](const CurveSettings& c) { return c.doubleLayerCapacitance.value(); });
    number("Ru", "\xCE\xA9", [](const CurveSettings& c) { return c.resistance.value(); });
    return list;
}

}  // namespace

std::vector<std::string> legendTexts(const AppState& s) {
    std::vector<std::string> texts(static_cast<std::size_t>(std::max<int>(s.curveCount, 0)));
    std::vector<int> simulated;
    for (int c = 1; c <= s.curveCount; ++c) {
        const CurveRecord& r = s.record(c);
        std::string& text = texts[static_cast<std::size_t>(c - 1)];
        if (r.fitted)
            text = r.fitOf > 0 ? "fit of curve " + std::to_string(r.fitOf) : "fit";
        else if (r.imported)
            text = r.fileName.empty() ? "imported" : r.fileName;
        else
            simulated.push_back(c);
    }
    if (simulated.empty()) return texts;

    // The settings that differ between the simulated curves, the first two of them.
    std::vector<const Distinction*> differing;
    static const std::vector<Distinction> all = distinctions();
    for (const Distinction& d : all) {
        const double first = d.value(s.record(simulated.front()).settings);
        const bool differs = std::any_of(simulated.begin(), simulated.end(), [&](int c) {
            const double v = d.value(s.record(c).settings);
            return !(v == first || (std::isnan(v) && std::isnan(first)));
        });
        if (differs) differing.push_back(&d);
        if (differing.size() == 2) break;
    }
    // None: the scan rate of a sweep, the technique of a pulse run.
    if (differing.empty())
        differing.push_back(&all[s.record(simulated.front()).settings.methodCode == kMethodLSV ? 1 : 0]);
    for (const int c : simulated) {
        std::string text;
        for (const Distinction* d : differing) {
            if (!text.empty()) text += ", ";
            text += d->text(s.record(c).settings);
        }
        texts[static_cast<std::size_t>(c - 1)] = text;
    }
    return texts;
}

std::string legendLine(int number, const std::string& text, bool current) {
    return std::to_string(number) + ": " + text + (current ? "  (current)" : "");
}

std::optional<std::size_t> nearestPoint(std::span<const WorldPoint> points, WorldPoint at, double xPerPixel,
                                        double yPerPixel) {
    std::optional<std::size_t> best;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = (points[i].x - at.x) / xPerPixel;
        const double dy = (points[i].y - at.y) / yPerPixel;
        const double d = dx * dx + dy * dy;
        if (!std::isfinite(d)) continue;
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::string readoutText(double potential, double current, const CurrentUnit& unit) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "E = %.4f V, I = %.4g ", potential, current * unit.perAmpere);
    return buf + unit.name;
}

ViewRange fullRange(const PlotScene& scene) {
    // As the classic frame: 2 % of the current's range below and above, so that no curve runs
    // along the frame.
    const double pad = 0.02 * scene.height;
    return {scene.origin.x, scene.origin.x + scene.width, scene.origin.y - pad,
            scene.origin.y + scene.height + pad};
}

}  // namespace ondrel
