// The implicit LSV engine: diffusion, electrode kinetics and homogeneous chemistry solved together,
// implicitly in time, on an expanding grid fitted to the fastest process of the run.
#pragma once

#include <vector>

#include "simulation/potential_program.h"
#include "state/app_state.h"
#include "state/reaction_scheme.h"

namespace ondrel {

// How finely the implicit engine resolves a run. The defaults are what every run uses; the tests
// refine them to show that the results have converged.
struct ImplicitAccuracy {
    double timeStepDivision = 1.0;  // multiplies the number of time steps per potential step
    double firstBoxScale = 1.0;     // multiplies the width of the first box at the electrode
    double expansionScale = 1.0;    // multiplies the logarithm of the growth factor of the boxes
};

// The sizes the engine chooses for a run: for benchmarks and for the tests of the grid.
// The most time steps a run may take; a count beyond it comes from parameters no measurement has.
inline constexpr int kMaxImplicitTimeSteps = 2'000'000;

struct ImplicitGridShape {
    int boxes = 0;           // boxes from the electrode to the outer edge
    int stepsPerPoint = 0;   // time steps between two points of the potential axis
    double firstBox = 0.0;   // cm
    double outerEdge = 0.0;  // cm from the electrode surface
};

// Called like simulateLinearSweep, after the run has set FoverRT, scanSign, the signed Estep and
// the potential axis, on parameters that checkLinearSweep accepted. The potential runs linearly
// in time from point to point of the axis at the sweep rate; I(i, 1) of partialCurrent receives
// the current at the moment the potential reaches X(i), for i = 1..pointCount, positive for
// electron transfer in the direction the sweep drives (the first species of a couple consumed).
// All work data lives in this call.
void simulateLinearSweepImplicit(AppState& state, const ImplicitAccuracy& accuracy = {});

ImplicitGridShape implicitGridShape(const AppState& state, const ImplicitAccuracy& accuracy = {});
ImplicitGridShape implicitGridShape(const RunParameters& params, const PotentialProgram& program,
                                    const ImplicitAccuracy& accuracy = {});

// The program of the run's potential axis: from point to point at the sweep rate, a cyclic
// scan's vertex listed twice at one instant.
PotentialProgram sweepProgram(const AppState& state);

// The current at each knot of `program`, in A, with the sign convention of
// simulateLinearSweepImplicit, for parameters that checkLinearSweep accepted and FoverRT and
// scanSign set by the run. scanSign gives the direction the electron transfers are driven in;
// the program may run either way and turn any number of times. Empty for no knots.
std::vector<double> simulateProgramImplicit(const RunParameters& params, const PotentialProgram& program,
                                            const ImplicitAccuracy& accuracy = {});

// The same for a written mechanism, taken as it is: its cycles closed and its bulk (the species'
// `bulk`) as the run starts from, as prepareScheme leaves them; at least one species in the bulk.
// The parameters give the electrode, the temperature (FoverRT), the direction (scanSign), Ru and
// Cdl. `amounts`, when given, receives the amount of each species left in the solution at the
// end, in mol/L·cm (per cm² of electrode).
std::vector<double> simulateSchemeImplicit(const RunParameters& params, const ReactionScheme& scheme,
                                           const PotentialProgram& program, const ImplicitAccuracy& accuracy = {},
                                           std::vector<double>* amounts = nullptr);
ImplicitGridShape implicitGridShape(const RunParameters& params, const ReactionScheme& scheme,
                                    const PotentialProgram& program, const ImplicitAccuracy& accuracy = {});

}  // namespace ondrel
