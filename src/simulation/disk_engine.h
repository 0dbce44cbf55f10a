// The disk engine: diffusion to a disk electrode in an insulating plane, in two dimensions (r, z),
// implicit in time, for the single electron transfer A + ne = B, with Ru and Cdl.
#pragma once

#include <string>
#include <vector>

#include "simulation/implicit_engine.h"
#include "simulation/potential_program.h"
#include "state/reaction_scheme.h"
#include "state/app_state.h"

namespace ondrel {

// The radius of a disk of area A, in cm: √(A/π).
double diskRadius(double area);

// The grid a disk run takes: cells across r (inside and outside the disk), points along z from the
// electrode plane, the time steps of a potential step, and the memory it needs.
struct DiskGridShape {
    int radialCells = 0;     // from the axis to the outer edge
    int diskCells = 0;       // of them on the disk
    int axialPoints = 0;     // from the electrode plane (point 0) outwards
    int stepsPerPoint = 0;   // time steps between two knots of a sweep
    double firstBox = 0.0;   // cm, the cells next to the disk's edge
    double outerEdge = 0.0;  // cm, from the edge outwards and from the plane
    double megabytes = 0.0;  // the matrices and their factors, estimated
    double timeSteps = 0.0;  // of the whole program, estimated
    double work = 0.0;       // of those time steps on this grid, in units of the engine's measured cost
};

// The most memory a disk run may take.
inline constexpr double kMaxDiskMegabytes = 200.0;

DiskGridShape diskGridShape(const RunParameters& params, const PotentialProgram& program,
                            const ImplicitAccuracy& accuracy = {});

// Empty where the disk engine runs these parameters; else why not, naming the fields.
std::string diskEngineRefusal(const RunParameters& params, const PotentialProgram& program);

// The current at each knot of `program`, in A, with the sign convention of simulateProgramImplicit,
// at a disk of area electrodeArea, for mechanism 1 on parameters that checkLinearSweep accepted and
// diskEngineRefusal let through, FoverRT and scanSign set by the run. With Ru > 0 the current holds
// the charging of Cdl·A, as the one-dimensional engine's does; without, none. Empty for no knots.
// Where a system of a time step cannot be factorised, the run stops and every current is NaN.
std::vector<double> simulateProgramDisk(const RunParameters& params, const PotentialProgram& program,
                                        const ImplicitAccuracy& accuracy = {});

// The same for a written mechanism, prepared as simulateSchemeImplicit takes it (cycles closed, bulk
// as the run starts from).
std::vector<double> simulateSchemeDisk(const RunParameters& params, const ReactionScheme& scheme,
                                       const PotentialProgram& program, const ImplicitAccuracy& accuracy = {});

// Empty where the disk engine runs this written mechanism; else why not, naming the fields.
std::string diskSchemeRefusal(const RunParameters& params, const ReactionScheme& scheme,
                              const PotentialProgram& program);

// Empty where every current of a disk run is a number; else the refusal of the run, naming the
// fields that set its rates and lengths: a system that could not be factorised, or currents that
// left the range of a number.
std::string diskFailureRefusal(const RunParameters& params, const std::vector<double>& currents);
std::string diskSchemeFailureRefusal(const ReactionScheme& scheme, const std::vector<double>& currents);

}  // namespace ondrel
