// The tables of the Experimental and Mechanism dialogs' fields.
#include "params/settings_fields.h"

#include <algorithm>

#include "state/shown_text.h"

namespace ondrel {

namespace {

template <std::size_t N>
void addRows(std::vector<NamedField<ExperimentalSettings>>& f, const std::string& name,
             std::array<std::string, N> ExperimentalSettings::*member) {
    for (std::size_t k = 1; k < N; ++k)
        f.push_back({name + std::to_string(k),
                     [member, k](const ExperimentalSettings& e) { return (e.*member)[k]; },
                     [member, k](ExperimentalSettings& e, const std::string& text) {
                         (e.*member)[k] = text;
                         return true;
                     }});
}

std::vector<std::pair<std::string, int>> numbers(int from, int to) {
    std::vector<std::pair<std::string, int>> words;
    for (int k = from; k <= to; ++k) words.emplace_back(std::to_string(k), k);
    return words;
}

}  // namespace

const std::vector<NamedField<ExperimentalSettings>>& experimentalFields() {
    using E = ExperimentalSettings;
    static const std::vector<NamedField<E>> fields = [] {
        std::vector<NamedField<E>> f = {
            textField("Estart", &E::Estart), textField("Eend", &E::Eend),
            textField("Estep", &E::Estep),   textField("V", &E::V),
            textField("Epulse", &E::Epulse), textField("txttemp", &E::txttemp),
            textField("tp", &E::tp),         textField("td", &E::td),
            textField("ARE", &E::ARE),       textField("leng", &E::leng),
            textField("Noise", &E::Noise),   textField("Cdl", &E::Cdl),
            textField("Ru", &E::Ru),
        };
        addRows(f, "ks", &E::ks);
        addRows(f, "alph", &E::alph);
        addRows(f, "NEL", &E::NEL);
        addRows(f, "Eze", &E::Eze);
        addRows(f, "Keq", &E::Keq);
        addRows(f, "kf", &E::kf);
        addRows(f, "D", &E::D);
        addRows(f, "C", &E::C);
        f.push_back(choiceField<E, ScanKind>("scan", &E::scan,
                                             {{"single", ScanKind::Single}, {"cyclic", ScanKind::Cyclic}}));
        f.push_back(choiceField<E, Electrode>("electrode", &E::electrode,
                                              {{"planar", Electrode::Planar},
                                               {"spherical", Electrode::Spherical},
                                               {"cylindrical", Electrode::Cylindrical},
                                               {"disk", Electrode::Disk}}));
        for (auto&& field : {textField("vertices", &E::vertices), textField("cycles", &E::cycles),
                             textField("steps", &E::steps), textField("tsample", &E::tsample),
                             textField("freq", &E::freq)})
            f.push_back(field);
        f.push_back(choiceField<E, bool>("thin", &E::thin, {{"on", true}, {"off", false}}));
        f.push_back(choiceField<E, SwvCurrent>(
            "swv-current", &E::swvCurrent,
            {{"net", SwvCurrent::Net}, {"forward", SwvCurrent::Forward}, {"reverse", SwvCurrent::Reverse}}));
        return f;
    }();
    return fields;
}

const std::vector<NamedField<MechanismSettings>>& mechanismFields() {
    using M = MechanismSettings;
    static const std::vector<NamedField<M>> fields = {
        choiceField<M, Technique>("technique", &M::technique,
                                  {{"LSV", Technique::LSV},
                                   {"DPV", Technique::DPV},
                                   {"NPV", Technique::NPV},
                                   {"PDNPV", Technique::PDNPV},
                                   {"CA", Technique::CA},
                                   {"SWV", Technique::SWV}}),
        choiceField<M, int>("mechanism", &M::lsvMechanism, numbers(1, 12)),
        choiceField<M, int>("pulse-mechanism", &M::pulseMechanism, numbers(1, kPulseLsvMechanism)),
        choiceField<M, LsvEngine>("engine", &M::engine,
                                  {{"auto", LsvEngine::Automatic},
                                   {"explicit", LsvEngine::Explicit},
                                   {"implicit", LsvEngine::Implicit}}),
        choiceField<M, bool>("written-mechanism", &M::written, {{"on", true}, {"off", false}}),
        textField("mechanism-text", &M::mechanismText),
        // The values typed for a written mechanism's parameters, a NAME=TEXT line each; a line
        // without '=' goes on the value before it (a value typed with a line break in it).
        NamedField<M>{"mechanism-values",
                      [](const M& m) {
                          std::string text;
                          for (const auto& [name, value] : m.mechanismValues)
                              text += (text.empty() ? "" : "\n") + name + "=" + value;
                          return text;
                      },
                      [](M& m, const std::string& text) {
                          m.mechanismValues.clear();
                          std::size_t from = 0;
                          while (!text.empty() && from <= text.size()) {
                              const std::size_t end = std::min(text.find('\n', from), text.size());
                              const std::string line = text.substr(from, end - from);
                              const std::size_t eq = line.find('=');
                              if (eq != std::string::npos)
                                  m.mechanismValues.emplace_back(line.substr(0, eq), line.substr(eq + 1));
                              else if (!m.mechanismValues.empty())
                                  m.mechanismValues.back().second += "\n" + line;
                              else
                                  return false;
                              from = end + 1;
                          }
                          return true;
                      }},
        choiceField<M, bool>("equilibrate", &M::equilibrate, {{"on", true}, {"off", false}}),
    };
    return fields;
}

SettingsTexts settingsTexts(const ExperimentalSettings& experimental, const MechanismSettings& mechanism) {
    SettingsTexts texts;
    for (const auto& f : experimentalFields()) texts.emplace_back(f.name, f.get(experimental));
    for (const auto& f : mechanismFields()) texts.emplace_back(f.name, f.get(mechanism));
    return texts;
}

Verdict applySettingsTexts(const SettingsTexts& texts, ExperimentalSettings& experimental,
                           MechanismSettings& mechanism, const std::string& where) {
    ExperimentalSettings e = experimental;
    MechanismSettings m = mechanism;
    for (const auto& entry : texts) {
        const std::string& name = entry.first;
        const std::string& text = entry.second;
        const auto apply = [&](const auto& fields, auto& settings) -> std::optional<bool> {
            for (const auto& f : fields)
                if (f.name == name) return f.set(settings, text);
            return std::nullopt;
        };
        auto done = apply(experimentalFields(), e);
        if (!done) done = apply(mechanismFields(), m);
        if (!done) return refuse(where + "." + name + ": no dialog has a field of this name.");
        if (!*done)
            return refuse(where + "." + name + ": " + quotedText(text) + " is not one of its choices.");
    }
    experimental = std::move(e);
    mechanism = m;
    return std::nullopt;
}

}  // namespace ondrel
