// Reading the Option dialog into the display settings.
#include "display/plot_options.h"

#include <optional>

#include "params/number_reading.h"
#include "state/shown_text.h"

namespace ondrel {

Verdict readPlotOptions(const OptionSettings& dialog, AppState& state) {
    struct Limit {
        const std::string& text;
        const char* label;
        std::optional<double> value;
    };
    Limit limits[] = {{dialog.XminText, "X min", std::nullopt},
                      {dialog.XmaxText, "X max", std::nullopt},
                      {dialog.YminText, "Y min", std::nullopt},
                      {dialog.YmaxText, "Y max", std::nullopt}};
    const bool used[] = {!dialog.xAuto, !dialog.xAuto, !dialog.yAuto, !dialog.yAuto};
    for (int i = 0; i < 4; ++i) {
        if (!used[i]) continue;
        limits[i].value = readLeadingNumber(limits[i].text);
        if (!limits[i].value)
            return refuse(std::string(limits[i].label) + ": " + quotedText(limits[i].text) +
                          " lies beyond the range of a number.");
    }

    if (!dialog.xAuto) {
        state.xAxisFixed = 1;
        state.plotXmin = *limits[0].value;
        state.plotXmax = *limits[1].value;
    } else {
        state.xAxisFixed = 0;
    }
    if (!dialog.yAuto) {
        state.yAxisFixed = 1;
        state.plotYmin = *limits[2].value;
        state.plotYmax = *limits[3].value;
    } else {
        state.yAxisFixed = 0;
    }
    for (int k = 0; k < kMaxCurves; ++k)
        state.lineStyle[static_cast<std::size_t>(k) + 1] =
            static_cast<Int16>(dialog.lineStyle[static_cast<std::size_t>(k)]);
    return std::nullopt;
}

const std::vector<NamedField<OptionSettings>>& optionFields() {
    using O = OptionSettings;
    static const std::vector<NamedField<O>> fields = [] {
        const std::vector<std::pair<std::string, bool>> onOff{{"on", true}, {"off", false}};
        std::vector<NamedField<O>> f = {choiceField<O, bool>("overlap", &O::overlap, onOff)};
        for (std::size_t k = 0; k < kMaxCurves; ++k) {
            const std::vector<std::pair<std::string, LineStyle>> styles{
                {"points", LineStyle::Points}, {"squares", LineStyle::Squares}, {"line", LineStyle::Line}};
            f.push_back({"linestyle" + std::to_string(k + 1),
                         [k, styles](const O& o) {
                             for (const auto& [word, style] : styles)
                                 if (o.lineStyle[k] == style) return word;
                             return std::string();
                         },
                         [k, styles](O& o, const std::string& text) {
                             for (const auto& [word, style] : styles)
                                 if (text == word) {
                                     o.lineStyle[k] = style;
                                     return true;
                                 }
                             return false;
                         }});
        }
        f.push_back(choiceField<O, bool>("xaxis-auto", &O::xAuto, onOff));
        f.push_back(textField("Xmin", &O::XminText));
        f.push_back(textField("Xmax", &O::XmaxText));
        f.push_back(choiceField<O, bool>("yaxis-auto", &O::yAuto, onOff));
        f.push_back(textField("Ymin", &O::YminText));
        f.push_back(textField("Ymax", &O::YmaxText));
        f.push_back(
            choiceField<O, bool>("plot-style", &O::colourPlot, {{"colour", true}, {"classic", false}}));
        f.push_back(choiceField<O, bool>("plot-grid", &O::grid, onOff));
        return f;
    }();
    return fields;
}

}  // namespace ondrel
