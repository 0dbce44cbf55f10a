// The dialogs' fields by name, each as a text: what a session file and a stored curve keep of them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "params/settings.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// A field of a dialog's settings `S`: its name and its content as text (a choice as its word,
// the words ondrel-sim takes). A new field of a dialog is one more line in its table.
template <typename S>
struct NamedField {
    std::string name;
    std::function<std::string(const S&)> get;
    std::function<bool(S&, const std::string&)> set;  // false for a word that is not one of the choices
};

// A text field.
template <typename S>
NamedField<S> textField(std::string name, std::string S::*member) {
    return {std::move(name), [member](const S& s) { return s.*member; },
            [member](S& s, const std::string& text) {
                s.*member = text;
                return true;
            }};
}

// A choice among `words`, stored as the value beside its word.
template <typename S, typename T>
NamedField<S> choiceField(std::string name, T S::*member, std::vector<std::pair<std::string, T>> words) {
    return {std::move(name),
            [member, words](const S& s) {
                for (const auto& [word, value] : words)
                    if (s.*member == value) return word;
                return std::string();
            },
            [member, words](S& s, const std::string& text) {
                for (const auto& [word, value] : words)
                    if (text == word) {
                        s.*member = value;
                        return true;
                    }
                return false;
            }};
}

// Every field of the Experimental dialog (Estart .. Ru, ks1..3, alph1..3, NEL1..3, Eze1..3,
// Keq1..3, kf1..3, D1..4, C1..4, scan, electrode) and of the Mechanism dialog (technique,
// mechanism, pulse-mechanism, engine), in the dialogs' order.
const std::vector<NamedField<ExperimentalSettings>>& experimentalFields();
const std::vector<NamedField<MechanismSettings>>& mechanismFields();

// Both dialogs as named texts, the Experimental fields first.
SettingsTexts settingsTexts(const ExperimentalSettings& experimental, const MechanismSettings& mechanism);

// Writes named texts into the two dialogs' settings (names not given keep their values). Refused,
// with both untouched, for a name neither dialog has or a word that is not one of a choice's;
// `where` begins the message, e.g. "curves[1].settingsTexts".
Verdict applySettingsTexts(const SettingsTexts& texts, ExperimentalSettings& experimental,
                           MechanismSettings& mechanism, const std::string& where);

}  // namespace ondrel
