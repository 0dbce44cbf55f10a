// Normal, differential and PDNPV pulse currents in closed form, one couple at a time.
#pragma once

namespace ondrel {

// Each routine returns a current divided by F·A/1000, that is n·C times a rate in cm/s; the
// run multiplies by 96484.6·area·0.001. f is F/RT in 1/V, s the sweep sign (+1 or -1).
// Arguments follow the order in which the run passes them.
double npvCurrent(double E, double ks, double alpha, int n, double E0, double C, double D,
                  double t, double f, double s);
double pdnpvCurrent(double E, double ks, double alpha, int n, double E0, double C, double D,
                    double t, double dE, double f, double s);
double dpvCurrent(double E, double ks, double alpha, int n, double E0, double C, double D,
                  double t, double dropTime, double dE, double f, double s);

// The potential-step current at a spherical electrode of the given area (cm²). No technique
// selects it: pulse runs use the planar forms above whatever the electrode setting. It is
// kept for a spherical pulse technique and tends to npvCurrent as the radius grows.
double npvCurrentSpherical(double E, double ks, double alpha, int n, double E0, double C,
                           double D, double t, double area, double f, double s);

}  // namespace ondrel
