// The constants of an LSV run, fixed before its first step: grid, dimensionless rates, geometry.
#pragma once

#include <array>
#include <optional>

#include "state/app_state.h"

namespace ondrel {

inline constexpr double kGridExpansion = 0.5;  // β: box k is e^β times wider than box k − 1
inline constexpr double kMaxModelD = 0.45;     // D·δt/Δx² of the fastest species; the scheme needs < 0.5
inline constexpr int kMaxBoxes = 400;          // capacity of the box arrays (bounds 0..400)
inline constexpr int kMaxSteps = kMaxPoints;   // time steps an LSV run may take

// Everything the time steps read but never change. Distances are in widths of box 1, times in
// steps, concentrations normalised by the bulk concentration of species A. Arrays count from 1:
// species 1..4, electron-transfer reactions 1..3, homogeneous reactions 1..2, boxes 1..boxCount + 1.
struct LinearSweepSetup {
    double e1 = 0.0;       // e^β − 1
    double invBeta = 0.0;  // 1/β
    double six = 0.0;      // 6·e1, from the six diffusion lengths the grid covers

    Int16 stepCount = 0;  // always two sweeps' worth, also for a single sweep
    Int16 boxCount = 0;
    std::array<double, kMaxBoxes + 1> boxBoundary{};  // inner face of box k
    std::array<double, kMaxBoxes + 1> boxCentre{};

    std::array<double, 5> bulkConc{};  // mol/L
    std::array<double, 5> speciesD{};  // cm²/s
    std::array<double, 5> normConc{};  // bulkConc(k) / bulkConc(1)
    std::array<double, 5> modelD{};    // D·δt/Δx₁², 0.45 for the fastest species

    std::array<double, 5> etAlpha{};
    std::array<double, 5> etKs{};  // cm/s
    std::array<Int16, 5> etElectrons{};
    std::array<double, 5> lambdaRate{};  // ks / √(f·n·v·D₁)
    std::array<double, 5> hetRate{};     // ks·δt/Δx₁, box-1 widths per step

    std::array<double, 9> homForward{};   // kf·δt (pseudo-first-order for a dimerisation)
    std::array<double, 9> homBackward{};  // kb·δt

    double currentFactor = 0.0;  // A per unit of the summed current terms

    // Finite-volume coupling of box k to its inner and outer neighbour (planar, spherical or
    // cylindrical faces and volumes), and the electrode area over the volume of box 1.
    std::array<double, kMaxBoxes + 1> innerCoupling{};  // boxes 2..boxCount
    std::array<double, kMaxBoxes + 1> outerCoupling{};  // boxes 1..boxCount
    double surfaceFactor = 0.0;
    double electrodeRadius = 0.0;  // ρ in widths of box 1; spherical and cylindrical only
};

// R of the numerics: to the nearest integer, a half to the even neighbour; empty when the value
// is not finite or lies beyond 16 bits.
std::optional<Int16> roundToInt16Even(double x);

// R(2·ΔE/h + 2.5), or empty beyond 16 bits.
std::optional<Int16> linearSweepStepCount(const AppState& state);

// A cyclic scan's point N, whose potential the axis repeats at N + 1 for the instants before
// and after the turn, with no time between them; 0 for any other axis.
int cyclicVertexPoint(const AppState& state);

// The boxes that the diffusion layer reaches after `step` steps, the ones a step updates.
Int16 activeBoxes(int step);

// activeBoxes of the steps 1..lastStep taken in increasing order. The value never decreases with
// the step and changes a handful of times in a run, so each change is found by bisection over
// activeBoxes itself instead of evaluating it at every step.
class ActiveBoxesSchedule {
public:
    explicit ActiveBoxesSchedule(int lastStep) : lastStep_(lastStep) {}

    Int16 at(int step) {
        if (step > until_) {
            value_ = activeBoxes(step);
            int same = step;             // activeBoxes(same) == value_
            int beyond = lastStep_ + 1;  // past the run, never evaluated
            while (beyond - same > 1) {
                const int mid = same + (beyond - same) / 2;
                if (activeBoxes(mid) == value_)
                    same = mid;
                else
                    beyond = mid;
            }
            until_ = same;
        }
        return value_;
    }

private:
    int lastStep_;
    int until_ = 0;  // the last step that has value_
    Int16 value_ = 0;
};

// Grid, constants and geometry of a run on parameters that checkLinearSweep accepted, with
// FoverRT and the signed Estep set by the run.
LinearSweepSetup setUpLinearSweep(const AppState& state);

}  // namespace ondrel
