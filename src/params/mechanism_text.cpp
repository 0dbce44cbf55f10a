// Written mechanisms: the step reader, the parameters by name, the mechanism file, the built-ins.
#include "params/mechanism_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "params/number_reading.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

constexpr double kDefaultD = 1e-5;
constexpr double kDefaultBulk = 1e-3;

std::string trimmed(std::string_view s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool isSpeciesName(std::string_view s) {
    if (s.empty() || !isNameStart(s[0]) || s == "e") return false;
    return std::all_of(s.begin(), s.end(), isNameChar);
}

// The shortest text for a number that reads back to the same double.
std::string number(double x) {
    char buffer[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
        if (std::strtod(buffer, nullptr) == x) break;
    }
    return buffer;
}

// One term of a side: `count` molecules of `name`, or `count` electrons.
struct Term {
    int count = 1;
    std::string name;
    bool electrons = false;
};

// A written step before its species are numbered.
struct Parsed {
    std::string text;
    std::vector<Term> left, right;
    bool reversible = true;
};

// The step as messages name it, its text with control bytes made visible.
std::string stepLabel(int number, const std::string& text) {
    return "Step " + std::to_string(number) + " (" + shownText(text) + ")";
}

// A side: terms joined by '+'; a term is an optional whole count, then a species name or 'e'.
std::optional<std::string> readSide(std::string_view side, std::vector<Term>& terms) {
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = side.find('+', start);
        const std::string term = trimmed(side.substr(start, plus == std::string_view::npos ? side.npos : plus - start));
        if (term.empty()) return std::string("a side lacks a species (write e.g. A + e = B, B -> C)");
        std::size_t i = 0;
        while (i < term.size() && std::isdigit(static_cast<unsigned char>(term[i]))) ++i;
        Term t;
        if (i > 0) {
            if (i > 3) return "the count of " + quotedText(term) + " is too large";
            t.count = std::stoi(term.substr(0, i));
            if (t.count < 1) return "the count of " + quotedText(term) + " must be at least 1";
        }
        std::string name = trimmed(std::string_view(term).substr(i));
        if (name == "e") {
            t.electrons = true;
        } else if (!isSpeciesName(name)) {
            return quotedText(term) +
                   " is not a species: a name is a letter followed by letters, digits or _, "
                   "after an optional count";
        }
        t.name = name;
        terms.push_back(t);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return std::nullopt;
}

std::optional<std::string> readStep(const std::string& text, Parsed& step) {
    step.text = text;
    std::size_t arrow = text.find("->");
    std::size_t split = arrow;
    std::size_t width = 2;
    step.reversible = arrow == std::string::npos;
    if (step.reversible) {
        split = text.find('=');
        width = 1;
        if (split == std::string::npos)
            return std::string("no '=' or '->' between the reactants and the products");
    }
    const std::string_view rest = std::string_view(text).substr(split + width);
    if (rest.find('=') != std::string_view::npos || rest.find("->") != std::string_view::npos ||
        (!step.reversible && std::string_view(text).substr(0, split).find('=') != std::string_view::npos))
        return std::string("more than one '=' or '->'");
    if (auto why = readSide(std::string_view(text).substr(0, split), step.left)) return why;
    if (auto why = readSide(rest, step.right)) return why;
    return std::nullopt;
}

int molecules(const std::vector<Term>& side) {
    int n = 0;
    for (const Term& t : side)
        if (!t.electrons) n += t.count;
    return n;
}

// The species of a side with the counts of repeated names added up, in written order.
std::vector<std::pair<std::string, int>> merged(const std::vector<Term>& side) {
    std::vector<std::pair<std::string, int>> out;
    for (const Term& t : side) {
        if (t.electrons) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == t.name; });
        if (it == out.end())
            out.emplace_back(t.name, t.count);
        else
            it->second += t.count;
    }
    return out;
}

struct ParameterName {
    std::string prefix;
    std::string key;  // species name or step number
};

std::optional<ParameterName> splitName(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    ParameterName p{std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
    static const char* const kPrefixes[] = {"D", "C", "E0", "ks", "alpha", "kf", "kb", "K"};
    if (std::find(std::begin(kPrefixes), std::end(kPrefixes), p.prefix) == std::end(kPrefixes)) return std::nullopt;
    if (p.prefix == "D" || p.prefix == "C") return isSpeciesName(p.key) ? std::optional(p) : std::nullopt;
    if (p.key.empty() || !std::all_of(p.key.begin(), p.key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return p;
}

int speciesIndex(const ReactionScheme& scheme, const std::string& name) {
    for (std::size_t i = 0; i < scheme.species.size(); ++i)
        if (scheme.species[i].name == name) return static_cast<int>(i);
    return -1;
}

// The step a parameter names, or -1 with the reason in `why`.
int stepIndex(const ReactionScheme& scheme, const ParameterName& p, std::string& why) {
    int k = 0;
    const auto [end, error] = std::from_chars(p.key.data(), p.key.data() + p.key.size(), k);
    if (error != std::errc() || end != p.key.data() + p.key.size() || k < 1 ||
        k > static_cast<int>(scheme.steps.size())) {
        why = "the mechanism has no step " + p.key + " (it has " + std::to_string(scheme.steps.size()) + ")";
        return -1;
    }
    const SchemeStep& step = scheme.steps[static_cast<std::size_t>(k - 1)];
    const bool transfer = p.prefix == "E0" || p.prefix == "ks" || p.prefix == "alpha";
    if (transfer && step.kind != StepKind::ElectronTransfer) {
        why = stepLabel(k, step.text) + " is a chemical step; it takes kf." + p.key +
              (step.reversible ? " and K." + p.key + " or kb." + p.key : std::string());
        return -1;
    }
    if (!transfer && step.kind == StepKind::ElectronTransfer) {
        why = stepLabel(k, step.text) + " is an electron transfer; it takes E0." + p.key + ", ks." + p.key +
              " and alpha." + p.key;
        return -1;
    }
    if ((p.prefix == "kb" || p.prefix == "K") && !step.reversible) {
        why = stepLabel(k, step.text) + " runs forward only; write '=' for a reversible step";
        return -1;
    }
    return k - 1;
}

void settle(SchemeStep& step) {
    if (step.kind != StepKind::Chemical) return;
    if (!step.reversible)
        step.kb = 0.0;
    else if (step.byK)
        step.kb = step.kf / step.K;
}

std::string rateUnit(const SchemeStep& step, const std::vector<SchemeTerm>& side) {
    int n = 0;
    for (const SchemeTerm& t : side) n += t.count;
    (void)step;
    return n >= 2 ? "1/(M\xC2\xB7s)" : "1/s";
}

}  // namespace

Verdict readMechanismText(std::string_view text, ReactionScheme& scheme, const ReactionScheme* previous) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ';' || c == '\n' || c == '\r') {
            pieces.push_back(trimmed(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(trimmed(piece));
    std::vector<Parsed> steps;
    for (const std::string& p : pieces) {
        if (p.empty()) continue;
        Parsed step;
        const int number = static_cast<int>(steps.size()) + 1;
        if (auto why = readStep(p, step)) return refuse(stepLabel(number, p) + ": " + *why + ".");
        steps.push_back(step);
    }
    if (steps.empty()) return refuse("Mechanism: no step is written (write e.g. A + e = B; B -> C).");
    if (steps.size() > static_cast<std::size_t>(kMaxSchemeSteps))
        return refuse("Mechanism: " + std::to_string(steps.size()) + " steps; the engine takes at most " +
                      std::to_string(kMaxSchemeSteps) + ".");

    ReactionScheme next;
    next.equilibrate = previous ? previous->equilibrate : scheme.equilibrate;
    const auto species = [&](const std::string& name) {
        int i = speciesIndex(next, name);
        if (i < 0) {
            SchemeSpecies s;
            s.name = name;
            s.bulk = next.species.empty() ? kDefaultBulk : 0.0;
            next.species.push_back(s);
            i = static_cast<int>(next.species.size()) - 1;
        }
        return i;
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Parsed& p = steps[k];
        const std::string label = stepLabel(static_cast<int>(k) + 1, p.text);
        // Electrons on the left: a reduction; on the right: an oxidation.
        int gained = 0;
        int given = 0;
        for (const Term& t : p.left) gained += t.electrons ? t.count : 0;
        for (const Term& t : p.right) given += t.electrons ? t.count : 0;
        if (gained > 0 && given > 0)
            return refuse(label + ": electrons stand on both sides; write them on one, as in A + e = B (a "
                                  "reduction) or B = A + e (an oxidation).");
        const int electrons = gained + given;
        const auto left = merged(p.left);
        const auto right = merged(p.right);
        auto leftSorted = left;
        auto rightSorted = right;
        std::sort(leftSorted.begin(), leftSorted.end());
        std::sort(rightSorted.begin(), rightSorted.end());
        if (leftSorted == rightSorted && electrons == 0)
            return refuse(label + ": the step changes nothing; its two sides are the same.");
        for (const auto& l : left)
            for (const auto& r : right)
                if (l.first == r.first) return refuse(label + ": " + l.first + " stands on both sides.");
        if (molecules(p.left) > 2 || molecules(p.right) > 2)
            return refuse(label + ": more than two " + (molecules(p.left) > 2 ? "reactants" : "products") +
                          "; a step takes at most two molecules a side.");
        if (left.empty() || right.empty())
            return refuse(label + ": each side needs a species (write e.g. A + e = B, B -> C).");
        SchemeStep step;
        step.text = p.text;
        step.reversible = p.reversible;
        if (electrons > 0) {
            if (!p.reversible)
                return refuse(label + ": an electron transfer is written with '=', as in A + e = B.");
            if (left.size() != 1 || right.size() != 1 || left[0].second != 1 || right[0].second != 1)
                return refuse(label + ": an electron transfer takes one species a side, as in A + 2e = B.");
            step.kind = StepKind::ElectronTransfer;
            step.electrons = electrons;
            step.oxidation = given > 0;
        }
        for (const auto& [name, count] : left) step.left.push_back({species(name), count});
        for (const auto& [name, count] : right) step.right.push_back({species(name), count});
        if (step.kind == StepKind::ElectronTransfer) {
            for (std::size_t j = 0; j < k; ++j) {
                const SchemeStep& o = next.steps[j];
                if (o.kind != StepKind::ElectronTransfer) continue;
                const int a = step.left[0].species;
                const int b = step.right[0].species;
                const int c = o.left[0].species;
                const int d = o.right[0].species;
                if ((a == c && b == d) || (a == d && b == c))
                    return refuse(label + ": an electron transfer between " + next.species[static_cast<std::size_t>(a)].name +
                                  " and " + next.species[static_cast<std::size_t>(b)].name + " is already " +
                                  stepLabel(static_cast<int>(j) + 1, o.text) + ".");
            }
        }
        settle(step);
        next.steps.push_back(step);
        if (next.species.size() > static_cast<std::size_t>(kMaxSchemeSpecies))
            return refuse(label + ": the mechanism has more than " + std::to_string(kMaxSchemeSpecies) +
                          " species, the most the engine takes.");
    }

    // Parameters kept from the mechanism before, where the name still means the same thing.
    if (previous) {
        for (SchemeSpecies& s : next.species) {
            const int i = speciesIndex(*previous, s.name);
            if (i >= 0) {
                s.D = previous->species[static_cast<std::size_t>(i)].D;
                s.bulk = previous->species[static_cast<std::size_t>(i)].bulk;
            }
        }
        for (std::size_t k = 0; k < next.steps.size() && k < previous->steps.size(); ++k) {
            SchemeStep& s = next.steps[k];
            const SchemeStep& o = previous->steps[k];
            if (s.kind != o.kind) continue;
            if (s.kind == StepKind::ElectronTransfer) {
                s.E0 = o.E0;
                s.ks = o.ks;
                s.alpha = o.alpha;
            } else {
                s.kf = o.kf;
                s.K = o.K;
                s.byK = o.byK;
                s.kb = o.kb;
                settle(s);
            }
            s.constantTyped = o.constantTyped;
        }
    }
    scheme = std::move(next);
    return std::nullopt;
}

std::string mechanismText(const ReactionScheme& scheme) {
    std::string out;
    for (const SchemeStep& step : scheme.steps) {
        if (!out.empty()) out += "; ";
        const auto side = [&](const std::vector<SchemeTerm>& terms, bool electrons) {
            std::string s;
            for (const SchemeTerm& t : terms) {
                if (!s.empty()) s += " + ";
                if (t.count != 1) s += std::to_string(t.count);
                s += scheme.species[static_cast<std::size_t>(t.species)].name;
            }
            if (electrons)
                s += step.electrons == 1 ? " + e" : " + " + std::to_string(step.electrons) + "e";
            return s;
        };
        const bool transfer = step.kind == StepKind::ElectronTransfer;
        out += side(step.left, transfer && !step.oxidation) + (step.reversible ? " = " : " -> ") +
               side(step.right, transfer && step.oxidation);
    }
    return out;
}

std::vector<SchemeParameter> schemeParameters(const ReactionScheme& scheme) {
    std::vector<SchemeParameter> out;
    for (const SchemeSpecies& s : scheme.species) {
        out.push_back({"D." + s.name, "D of " + s.name + " (cm\xC2\xB2/s)", "cm\xC2\xB2/s", s.D});
        out.push_back({"C." + s.name, "C of " + s.name + " (M)", "M", s.bulk});
    }
    for (std::size_t k = 0; k < scheme.steps.size(); ++k) {
        const SchemeStep& step = scheme.steps[k];
        const std::string n = std::to_string(k + 1);
        if (step.kind == StepKind::ElectronTransfer) {
            out.push_back({"E0." + n, "E\xC2\xB0 of step " + n + " (V)", "V", step.E0, !step.constantTyped});
            out.push_back({"ks." + n, "ks of step " + n + " (cm/s)", "cm/s", step.ks});
            out.push_back({"alpha." + n, "alpha of step " + n, "", step.alpha});
            continue;
        }
        const std::string fu = rateUnit(step, step.left);
        out.push_back({"kf." + n, "kf of step " + n + " (" + fu + ")", fu, step.kf});
        if (!step.reversible) continue;
        if (step.byK) {
            out.push_back({"K." + n, "K of step " + n, "", step.K, !step.constantTyped});
        } else {
            const std::string bu = rateUnit(step, step.right);
            out.push_back({"kb." + n, "kb of step " + n + " (" + bu + ")", bu, step.kb, !step.constantTyped});
        }
    }
    return out;
}

std::optional<double> schemeParameter(const ReactionScheme& scheme, std::string_view name) {
    const auto p = splitName(name);
    if (!p) return std::nullopt;
    if (p->prefix == "D" || p->prefix == "C") {
        const int i = speciesIndex(scheme, p->key);
        if (i < 0) return std::nullopt;
        const SchemeSpecies& s = scheme.species[static_cast<std::size_t>(i)];
        return p->prefix == "D" ? s.D : s.bulk;
    }
    std::string why;
    const int k = stepIndex(scheme, *p, why);
    if (k < 0) return std::nullopt;
    const SchemeStep& step = scheme.steps[static_cast<std::size_t>(k)];
    if (p->prefix == "E0") return step.E0;
    if (p->prefix == "ks") return step.ks;
    if (p->prefix == "alpha") return step.alpha;
    if (p->prefix == "kf") return step.kf;
    if (p->prefix == "kb") return step.kb;
    return step.byK ? step.K : step.kf / step.kb;
}

bool isSchemeParameterName(std::string_view name) { return splitName(name).has_value(); }

Verdict setSchemeParameter(ReactionScheme& scheme, std::string_view name, double value) {
    const std::string label = shownText(name);
    const auto p = splitName(name);
    if (!p) return refuse(label + ": not a parameter of a written mechanism (D.X, C.X, E0.k, ks.k, alpha.k, kf.k, kb.k, K.k).");
    if (!std::isfinite(value)) return refuse(label + ": must be a finite number.");
    if (p->prefix == "D" || p->prefix == "C") {
        const int i = speciesIndex(scheme, p->key);
        if (i < 0) return refuse(label + ": the mechanism has no species " + p->key + ".");
        SchemeSpecies& s = scheme.species[static_cast<std::size_t>(i)];
        if (p->prefix == "D") {
            if (!(value > 0.0)) return refuse(label + ": must be greater than 0; every species diffuses.");
            s.D = value;
        } else {
            if (value < 0.0) return refuse(label + ": must not be negative.");
            s.bulk = value;
        }
        return std::nullopt;
    }
    std::string why;
    const int k = stepIndex(scheme, *p, why);
    if (k < 0) return refuse(label + ": " + why + ".");
    SchemeStep& step = scheme.steps[static_cast<std::size_t>(k)];
    if (p->prefix == "E0") {
        step.E0 = value;
        step.constantTyped = true;
    } else if (p->prefix == "ks") {
        if (value < 0.0) return refuse(label + ": must not be negative.");
        step.ks = value;
    } else if (p->prefix == "alpha") {
        if (!(value > 0.0 && value < 1.0)) return refuse(label + ": must lie between 0 and 1.");
        step.alpha = value;
    } else if (p->prefix == "kf") {
        if (value < 0.0) return refuse(label + ": must not be negative.");
        step.kf = value;
    } else if (p->prefix == "kb") {
        if (value < 0.0) return refuse(label + ": must not be negative.");
        step.kb = value;
        step.byK = false;
        step.constantTyped = true;
    } else {
        if (!(value > 0.0)) return refuse(label + ": must be greater than 0.");
        step.K = value;
        step.byK = true;
        step.constantTyped = true;
    }
    settle(step);
    return std::nullopt;
}

Verdict readMechanismFile(std::string_view content, ReactionScheme& scheme) {
    // A byte-order mark, as editors on Windows write before UTF-8 text, is no part of the first line.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    std::vector<std::string> stepLines;
    std::vector<int> stepLineNumbers;
    std::vector<std::pair<int, std::string>> settings;
    int lineNumber = 0;
    std::size_t start = 0;
    // The line feed that ends the last line starts no line of its own.
    while (start < content.size() || (start == 0 && content.empty())) {
        const std::size_t end = content.find('\n', start);
        std::string line(content.substr(start, end == std::string_view::npos ? content.npos : end - start));
        ++lineNumber;
        start = end == std::string_view::npos ? content.size() + 1 : end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        line = trimmed(line);
        if (line.empty()) continue;
        if (line.rfind("step", 0) == 0 && (line.size() == 4 || std::isspace(static_cast<unsigned char>(line[4])))) {
            if (!settings.empty())
                return refuse("Line " + std::to_string(lineNumber) + ": the steps come before the parameters.");
            const std::string text = trimmed(std::string_view(line).substr(4));
            Parsed p;
            if (auto why = readStep(text, p))
                return refuse("Line " + std::to_string(lineNumber) + ": " +
                              stepLabel(static_cast<int>(stepLines.size()) + 1, text) + ": " + *why + ".");
            stepLines.push_back(text);
            stepLineNumbers.push_back(lineNumber);
            continue;
        }
        if (line.find('=') == std::string::npos)
            return refuse("Line " + std::to_string(lineNumber) +
                          ": neither a step (\"step A + e = B\") nor a setting (\"NAME = VALUE\").");
        settings.emplace_back(lineNumber, line);
    }
    std::string text;
    for (const std::string& s : stepLines) text += (text.empty() ? "" : "; ") + s;
    if (stepLines.empty()) return refuse("Line " + std::to_string(lineNumber) + ": the file has no step (\"step A + e = B\").");
    if (stepLines.size() > static_cast<std::size_t>(kMaxSchemeSteps)) {
        const std::size_t k = static_cast<std::size_t>(kMaxSchemeSteps);
        return refuse("Line " + std::to_string(stepLineNumbers[k]) + ": " +
                      stepLabel(kMaxSchemeSteps + 1, stepLines[k]) + ": the engine takes at most " +
                      std::to_string(kMaxSchemeSteps) + " steps.");
    }
    ReactionScheme next;
    if (auto refusal = readMechanismText(text, next)) {
        // A refusal of a step names its line, as the file's own refusals do.
        for (std::size_t k = 0; k < stepLines.size(); ++k)
            if (refusal->message.rfind(stepLabel(static_cast<int>(k) + 1, stepLines[k]) + ":", 0) == 0)
                return refuse("Line " + std::to_string(stepLineNumbers[k]) + ": " + refusal->message);
        std::string message = refusal->message;  // its own prefix gives way to the file's
        if (message.rfind("Mechanism: ", 0) == 0) message.erase(0, std::string("Mechanism: ").size());
        return refuse("Mechanism file: " + message);
    }
    for (const auto& [number, line] : settings) {
        const std::size_t eq = line.find('=');
        const std::string name = trimmed(std::string_view(line).substr(0, eq));
        const std::string value = trimmed(std::string_view(line).substr(eq + 1));
        const std::string where = "Line " + std::to_string(number) + ": ";
        if (name == "equilibrate") {
            if (value != "on" && value != "off") return refuse(where + "equilibrate is on or off.");
            next.equilibrate = value == "on";
            continue;
        }
        const auto x = readWholeNumber(value, '.');
        if (!x) return refuse(where + shownText(name) + ": " + quotedText(value) + " is not a number.");
        if (auto refusal = setSchemeParameter(next, name, *x)) return refuse(where + refusal->message);
    }
    scheme = std::move(next);
    return std::nullopt;
}

std::string writeMechanismFile(const ReactionScheme& scheme) {
    std::string out = "# Ondrel mechanism: the steps in order, then every parameter.\n";
    for (const SchemeStep& s : scheme.steps) {
        ReactionScheme one = scheme;
        one.steps = {s};
        out += "step " + mechanismText(one) + "\n";
    }
    for (const SchemeParameter& p : schemeParameters(scheme)) {
        // A constant left at its default stays so: a cycle through its step may derive it.
        if (p.untypedConstant) out += "# ";
        out += p.name + " = " + number(p.value) + (p.unit.empty() ? "" : "  # " + p.unit);
        out += p.untypedConstant ? " (left at its default)\n" : "\n";
    }
    out += std::string("equilibrate = ") + (scheme.equilibrate ? "on" : "off") + "\n";
    return out;
}

bool writtenMechanismRuns(const MechanismSettings& dialog) {
    if (!dialog.written) return false;
    const bool pulse = dialog.technique == Technique::DPV || dialog.technique == Technique::NPV ||
                       dialog.technique == Technique::PDNPV;
    return !pulse || dialog.pulseMechanism == kPulseLsvMechanism;
}

Verdict readWrittenMechanism(const MechanismSettings& dialog, AppState& state) {
    if (!writtenMechanismRuns(dialog)) {
        state.writtenMechanismOn = false;
        return std::nullopt;
    }
    ReactionScheme scheme;
    if (auto refusal = writtenScheme(dialog, scheme)) return refusal;
    state.writtenMechanism = std::move(scheme);
    state.writtenMechanismOn = true;
    return std::nullopt;
}

Verdict writtenScheme(const MechanismSettings& dialog, ReactionScheme& scheme) {
    ReactionScheme next;
    if (auto refusal = readMechanismText(dialog.mechanismText, next)) return refusal;
    for (const auto& [name, text] : dialog.mechanismValues) {
        const auto value = readWholeNumber(text, '.');
        if (!value) return refuse(shownText(name) + ": " + quotedText(text) + " is not a number.");
        if (auto refusal = setSchemeParameter(next, name, *value)) return refusal;
    }
    next.equilibrate = dialog.equilibrate;
    scheme = std::move(next);
    return std::nullopt;
}

void setWrittenScheme(const ReactionScheme& scheme, MechanismSettings& dialog) {
    dialog.written = true;
    dialog.mechanismText = mechanismText(scheme);
    dialog.mechanismValues.clear();
    // A constant left at its default stays so: a cycle through its step may derive it.
    for (const SchemeParameter& p : schemeParameters(scheme))
        if (!p.untypedConstant) dialog.mechanismValues.emplace_back(p.name, number(p.value));
    dialog.equilibrate = scheme.equilibrate;
}

ReactionScheme builtinScheme(const RunParameters& s, double scanSign) {
    static const char* const kTexts[13] = {
        "",
        "A + ne = B",
        "A + ne = B; B + ne = C",
        "A + ne = B; B + ne = C; C + ne = D",
        "A = B; B + ne = C",
        "2A = B; B + ne = C",
        "A + ne = B; B = C",
        "A + ne = B; 2B = C",
        "A + ne = B; B = A",
        "A + ne = B; 2B = A",
        "A + ne = B; B = C; C + ne = D",
        "A + ne = B; B = D; C + ne = D",
        "A + ne = B; B = D; C + ne = D; D = A",
    };
    const int m = std::clamp<int>(s.mechanismIndex, 1, 12);
    // The electron counts and the direction of each chemical step come from the parameters.
    std::string text;
    int transfer = 0;
    int reaction = 0;
    std::string all = kTexts[m];
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = all.find(';', start);
        std::string step = trimmed(std::string_view(all).substr(start, end == std::string::npos ? all.npos : end - start));
        start = end == std::string::npos ? all.size() + 1 : end + 1;
        if (const std::size_t ne = step.find(" + ne"); ne != std::string::npos) {
            const int n = s.nElectrons[static_cast<std::size_t>(++transfer)];
            const std::string electrons = n == 1 ? "e" : std::to_string(n) + "e";
            // "X + ne = Y" runs the way the potential drives it: X is reduced on a run towards
            // negative potentials, oxidised on one towards positive potentials.
            const std::string oxidised = step.substr(0, ne);
            const std::string reduced = step.substr(step.find(" = ") + 3);
            step = scanSign > 0.0 ? oxidised + " = " + reduced + " + " + electrons
                                  : oxidised + " + " + electrons + " = " + reduced;
        } else if (s.kb[static_cast<std::size_t>(++reaction)] == 0.0) {
            step.replace(step.find('='), 1, "->");
        }
        text += (text.empty() ? "" : "; ") + step;
    }
    ReactionScheme scheme;
    readMechanismText(text, scheme);
    for (SchemeSpecies& x : scheme.species) {  // A, B, C, D are species 1..4
        const auto i = static_cast<std::size_t>(x.name[0] - 'A' + 1);
        x.D = s.diffCoef[i];
        x.bulk = s.conc[i];
    }
    transfer = 0;
    reaction = 0;
    for (SchemeStep& step : scheme.steps) {
        if (step.kind == StepKind::ElectronTransfer) {
            const auto j = static_cast<std::size_t>(++transfer);
            step.E0 = s.E0[j];
            step.ks = s.ks[j];
            step.alpha = s.alpha[j];
        } else {
            const auto r = static_cast<std::size_t>(++reaction);
            const bool dimer = step.left[0].count == 2;
            step.kf = s.kf[r];
            step.kb = dimer ? 0.5 * s.kb[r] : static_cast<double>(s.kb[r]);
            step.byK = false;
        }
    }
    scheme.equilibrate = false;
    return scheme;
}

}  // namespace ondrel
