// The contents of the Experimental and Mechanism dialogs as plain values, with their designed defaults.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace ondrel {

enum class ScanKind { Single, Cyclic };
enum class Electrode { Planar, Spherical, Cylindrical, Disk };

// The current a square-wave curve shows: forward minus reverse, or either half alone.
enum class SwvCurrent { Net, Forward, Reverse };

// The texts of the Experimental dialog, named after their controls. Row arrays count from 1
// (reactions 1..3, species 1..4); element 0 is not used.
struct ExperimentalSettings {
    std::string Estart = "-0.3";
    std::string Eend = "0.3";
    std::string Estep = "0.005";
    std::string V = "1";
    std::string Epulse = "0.01";
    std::string txttemp = "25";
    std::string tp = "0.04";
    std::string td = "1";
    std::string ARE = "1";
    std::string leng = "1";
    std::string Noise = "0";
    std::string Cdl = "0";
    std::string Ru = "0";
    std::string vertices;  // potentials separated by commas; empty: E start, E end and the scan kind
    std::string cycles = "1";
    bool thin = false;  // a program of more points than a curve holds keeps one point in k instead of refusing
    std::string steps = "0.5@0.1";  // chronoamperometry: E@t, held in turn
    std::string tsample;            // s between samples; empty: 1000 a step, or as many as a curve holds
    std::string freq = "25";        // square wave, Hz
    SwvCurrent swvCurrent = SwvCurrent::Net;
    ScanKind scan = ScanKind::Single;
    Electrode electrode = Electrode::Planar;
    std::array<std::string, 4> ks{"", "1e4", "1e4", "1e4"};
    std::array<std::string, 4> alph{"", "0.5", "0.5", "0.5"};
    std::array<std::string, 4> NEL{"", "1", "1", "1"};
    std::array<std::string, 4> Eze{"", "0", "0.15", "0.3"};
    std::array<std::string, 4> Keq{"", "1e3", "1e3", "1e3"};
    std::array<std::string, 4> kf{"", "0", "0", "0"};
    std::array<std::string, 5> D{"", "1e-5", "1e-5", "1e-5", "1e-5"};
    std::array<std::string, 5> C{"", "1e-3", "0", "0", "0"};
};

enum class Technique { LSV, DPV, NPV, PDNPV, CA, SWV };

// Which simulation computes an LSV run: chosen from the parameters, or one of the two.
enum class LsvEngine { Automatic, Explicit, Implicit };

// The choices of the Mechanism dialog; each mechanism frame keeps its own selection.
struct MechanismSettings {
    Technique technique = Technique::LSV;
    int lsvMechanism = 1;    // mech(1..12)
    int pulseMechanism = 1;  // mech2(1..3), or 4: the mechanism chosen for LSV (kPulseLsvMechanism)
    LsvEngine engine = LsvEngine::Automatic;
    // A written mechanism in place of the twelve, wherever they run: its steps, the values typed
    // for its parameters (NAME, text) in the order typed, and whether the bulk is first brought
    // to chemical equilibrium.
    bool written = false;
    std::string mechanismText{};
    std::vector<std::pair<std::string, std::string>> mechanismValues{};
    bool equilibrate = true;
};

struct MechanismRow {
    const char* caption;
    int speciesCount;
    int electronTransferCount;
    int homogeneousCount;
};

// Index 1..12; element 0 is not used.
inline constexpr std::array<MechanismRow, 13> kLsvMechanisms{{
    {"", 0, 0, 0},
    {"A + ne = B", 2, 1, 0},
    {"A + ne = B, B + ne = C", 3, 2, 0},
    {"A + ne = B, B + ne = C, C + ne = D", 4, 3, 0},
    {"A = B, B + ne = C", 3, 1, 1},
    {"2A = B, B + ne = C", 3, 1, 1},
    {"A + ne = B, B = C", 3, 1, 1},
    {"A + ne = B, 2B = C", 3, 1, 1},
    {"A + ne = B, B = A", 2, 1, 1},
    {"A + ne = B, 2B = A", 2, 1, 1},
    {"A + ne = B, B = C, C + ne = D", 4, 2, 1},
    {"A + ne = B, B = D, C + ne = D", 4, 2, 1},
    {"A + ne = B, B = D, C + ne = D, D = A", 4, 2, 2},
}};

// Index 1..3: mechanism k has k independent couples.
// The three independent couples of the closed forms, and the mechanism chosen for LSV, simulated
// with its kinetics on the implicit engine.
inline constexpr int kPulseLsvMechanism = 4;
inline constexpr std::array<const char*, 5> kPulseMechanisms{
    "", "A + ne = X", "A + ne = X, B + ne = Y", "A + ne = X, B + ne = Y, C + ne = Z",
    "The mechanism for LSV, simulated"};

}  // namespace ondrel
