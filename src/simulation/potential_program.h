// A potential program: the potential applied to the cell as a function of time, the input of the
// implicit engine for every technique it runs.
#pragma once

#include <vector>

namespace ondrel {

// Knots (time, potential); the potential runs linearly in time from one knot to the next. Two
// knots at the same time mark an instant: a turn of the sweep where they share the potential, a
// potential step where they do not. The engine records the current at every knot, the moment the
// potential reaches it; at the second knot of an instant it records the first one's current,
// since no time has passed.
struct PotentialProgram {
    std::vector<double> time;       // s from the start, never decreasing
    std::vector<double> potential;  // V, applied

    // What the engine fits its time steps and grid to.
    double sampleInterval = 0.0;  // s, the time between two knots of a sweep or of a sampled hold
    double potentialStep = 0.0;   // V, the change of the potential between two knots of a sweep; 0 without one
    double duration = 0.0;        // s, the time the grid must cover; at least the program's own,
                                  // or with renewals the longest time between two
    // The potential is applied at time 0 to a solution at rest in its bulk state, as a step
    // rather than the start of a sweep: the first interval starts with fine steps as after a jump.
    bool startsWithStep = false;
    // The first time step after each jump, as a share of the run's own (at most 1): fine where
    // the current is sampled soon after the jumps; a program sampled only long after them may
    // take whole steps from the start, the first backward Euler, which damps what the jump leaves
    // within a few steps.
    double jumpFirstPart = 1e-3;
    // Knots (increasing) where the electrode is renewed, as a new mercury drop is: the solution
    // is again at rest in its bulk state, and the potential of the knot is applied to it as a
    // jump. The knot's current is that of the interval before it.
    std::vector<std::size_t> renewals;
};

}  // namespace ondrel
