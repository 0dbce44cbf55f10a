// Butler–Volmer potential-step currents under semi-infinite diffusion, sampled at time t.
#include "simulation/pulse_currents.h"

#include <cmath>

#include "simulation/scaled_erfc.h"

namespace ondrel {

double npvCurrent(double E, double ks, double alpha, int n, double E0, double C, double D,
                  double t, double f, double s) {
    const double xi = -n * s * f * (E - E0);
    const double k1 = ks * std::exp(-alpha * xi);
    const double k2 = ks * std::exp((1.0 - alpha) * xi);
    const double H = (k1 + k2) / std::sqrt(D);
    const double W = scaledErfc(H * std::sqrt(t));
    return s * n * C * std::sqrt(D) * H * W / (std::exp(xi) + 1.0);
}

double pdnpvCurrent(double E, double ks, double alpha, int n, double E0, double C, double D,
                    double t, double dE, double f, double s) {
    const double i1 = npvCurrent(E, ks, alpha, n, E0, C, D, t, f, s);
    const double i2 = npvCurrent(E + dE, ks, alpha, n, E0, C, D, t, f, s);
    return s * (i2 - i1);
}

double dpvCurrent(double E, double ks, double alpha, int n, double E0, double C, double D,
                  double t, double dropTime, double dE, double f, double s) {
    const double i1 = npvCurrent(E, ks, alpha, n, E0, C, D, t, f, s);
    const double t2 = t * dropTime / (dropTime + t);  // the two times combine like parallel resistors
    const double i2 = npvCurrent(E + dE, ks, alpha, n, E0, C, D, t2, f, s);
    return s * (i2 - i1);
}

double npvCurrentSpherical(double E, double ks, double alpha, int n, double E0, double C,
                           double D, double t, double area, double f, double s) {
    const double r0 = std::sqrt(0.25 * area) / 1.77245385;  // radius of a sphere of that area
    const double q = std::sqrt(D) / r0;
    const double xi = -n * s * f * (E - E0);
    const double k1 = ks * std::exp(-alpha * xi);
    const double k2 = ks * std::exp((1.0 - alpha) * xi);
    const double Hs = (k1 + k2) / std::sqrt(D) + q;
    const double W = scaledErfc(Hs * std::sqrt(t));
    return s * n * C * k1 * (q / Hs + (1.0 - q / Hs) * W);
}

}  // namespace ondrel
