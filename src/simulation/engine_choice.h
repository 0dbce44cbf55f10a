// Which LSV engine computes a run when the user leaves the choice to the program.
#pragma once

#include <string>

#include "simulation/lsv_setup.h"
#include "simulation/potential_program.h"
#include "state/app_state.h"

namespace ondrel {

// Where the explicit engine's peak currents stay within 0.5 % of the converged implicit
// engine's, measured over sweeps of the parameters at 0.001 to 0.01 V steps, cyclic scans in
// both directions. Beyond any of them the implicit engine runs.
//
// The rate per time step, kf·δt or kb·δt (pseudo-first-order for a dimerisation), of every
// chemical step, by mechanism (index 1..12; 0 where the mechanism has none).
inline constexpr double kExplicitHomogeneousLimit[13] = {0,    0,     0,     0,    0.008, 0.015, 0.1,
                                                         0.15, 0.008, 0.008, 0.05, 0.015, 0.015};
// The share of a chemical step's reactant that the bulk solution itself converts over the run
// (a bulk out of chemical equilibrium), relative to C of species A.
inline constexpr double kExplicitBulkDrift = 5e-3;
// The same drift relative to the bulk of the step's product, where the electrode reduces that
// product: the explicit peaks fall short by about 0.75 % of this share.
inline constexpr double kExplicitFedSpeciesDrift = 0.2;
// The radius of a spherical or cylindrical electrode, in widths of box 1.
inline constexpr double kExplicitSphereRadius = 20.0;
inline constexpr double kExplicitCylinderRadius = 10.0;
// The flux of a second or third electron-transfer step (mechanisms 2 and 3) per time step and
// per unit of its reactant in box 1, at the potential the sweep reaches furthest: above it the
// step takes part in the run, and the explicit coupling of the steps through box 1 errs by
// several per cent.
inline constexpr double kExplicitCoupledStepActivity = 1e-3;

// The largest share, over the electron transfers of the mechanism, of a transfer's pair of
// species at the electrode that the start potential converts at once: the surface at equilibrium
// with the start potential against the surface as the bulk leaves it. 0 where the sweep starts
// at rest.
double startFractionReacted(const AppState& state, const LinearSweepSetup& setup);
// The limits below were measured over seeded random runs of every mechanism and geometry, with
// random diffusion coefficients, bulks, E° and ks, at E steps of 0.001 to 0.012 V and v of 0.01 to
// 100 V/s, the peaks compared as Find Peak reports them (current within 0.5 % of the largest peak,
// potential within one step).
//
// The largest ratio of the diffusion coefficients of the mechanism's species: box 1 is sized for
// the fastest, so a slower species crosses too few boxes per time step. Up to 1.5 no peak was off
// by more than 0.35 %; from 1.5 to 2 one run in 60 was, from 2 to 3 one in 25, and beyond 10
// almost every one (by up to 50 %).
inline constexpr double kExplicitDiffusionRatio = 1.5;
// The bulk of a product (every species but A, and but B of mechanisms 4 and 5), relative to C of
// A. With the start at rest (below) the peaks kept within 0.2 % for products of up to 3 times C of
// A, the largest tried; what a product in the bulk spoils is the start, which the next limit
// catches.
inline constexpr double kExplicitProductBulk = 1.0;
// startFractionReacted: the first currents of the explicit engine swing by about 4 times this
// share of the peak current (median over the runs; 8 times at the 90th percentile); at 2e-4 they
// stay within about 0.15 % of it.
inline constexpr double kExplicitStartFraction = 2e-4;
// n·f·|E step| of the electron transfers, the phase one time step moves the electrode by. At 0.39
// (n = 1 at 0.01 V steps) about one run in 100 had a peak off by 0.5 to 0.6 %, mostly with
// diffusion coefficients apart by up to the limit above; from 0.4 to 0.5 one run in 13 and above
// 0.6 most (by up to 3 %). Up to 0.3 (n = 1 up to 0.0077 V steps) none was.
inline constexpr double kExplicitPhasePerStep = 0.3;

// Empty where the explicit engine's peaks agree with the implicit engine's; else the first limit
// the run passes, naming its field and the reason.
std::string explicitEngineLimit(const AppState& state);

Int16 chooseLinearSweepEngine(const AppState& state);

// A disk large beside the diffusion layer of its run behaves as a planar electrode of its area but
// for the edge, whose share of the current grows with λ = √(Dmax·T)/r, the diffusion length of the
// whole run (T, the program's duration; Dmax, of the fastest species) over the radius. Measured
// with the disk engine (on a grid twice as fine, where its own discretisation leaves less than
// 0.05 %) against the planar implicit engine, as the largest difference over the run relative to
// the run's largest current, at λ from 0.002 to 0.2: about 0.32·λ for a reversible cyclic scan,
// 0.40·λ for an irreversible one, 0.1 to 0.16·λ for a potential step. Up to this λ the edge adds
// less than 0.2 % (0.16 % at worst), and Automatic runs the disk as planar; the layer of any
// species, a chemical step's product included, reaches no further than √(Dmax·T).
inline constexpr double kDiskPlanarReach = 0.004;

// λ of a disk run: √(Dmax·duration)/r, infinite where the radius is not above 0.
double diskReach(const AppState& state, const PotentialProgram& program);

// Automatic runs a disk as planar: λ at most kDiskPlanarReach.
bool diskRunsAsPlanar(const AppState& state, const PotentialProgram& program);

}  // namespace ondrel
