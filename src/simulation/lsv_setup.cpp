// Setup of an LSV run: expanding grid, dimensionless constants and electrode-geometry coefficients.
#include "simulation/lsv_setup.h"

#include <cmath>

namespace ondrel {

namespace {

// The grid constants e1, 1/β and 6·e1, computed the one way every user of them repeats.
struct GridConstants {
    double e1;
    double invBeta;
    double six;
};

GridConstants gridConstants() {
    const double e1 = std::exp(kGridExpansion) - 1.0;
    return {e1, 1.0 / kGridExpansion, e1 * 6.0};
}

// Boxes whose outer layer the fastest species reaches after `steps` steps: the last boundary
// lies beyond six diffusion lengths √(0.45·steps) widths of box 1.
double boxesReached(double steps, const GridConstants& g) {
    return std::log(1.0 + std::sqrt(steps * kMaxModelD) * g.six) * g.invBeta + 2.0;
}

void planarCoupling(LinearSweepSetup& s) {
    const auto& B = s.boxBoundary;
    const auto& C = s.boxCentre;
    s.outerCoupling[1] = 1.0 / (C[2] - C[1]);
    for (int k = 2; k <= s.boxCount; ++k) {
        const double w = B[k + 1] - B[k];
        s.innerCoupling[k] = 1.0 / ((C[k] - C[k - 1]) * w);
        s.outerCoupling[k] = 1.0 / ((C[k + 1] - C[k]) * w);
    }
    s.surfaceFactor = 1.0;
}

// Faces grow as r², volumes as r³.
void sphericalCoupling(LinearSweepSetup& s, double v, double h, double area) {
    const auto& B = s.boxBoundary;
    const auto& C = s.boxCentre;
    const double g = (s.modelD[1] * (v * area)) / (h * s.speciesD[1]);  // A / Δx₁²
    const double rho = std::sqrt(g / 12.566370616);                     // radius of a sphere of area A
    s.electrodeRadius = rho;
    s.outerCoupling[1] =
        (std::pow(rho + 1.0, 2) * 3.0) / ((C[2] - C[1]) * (std::pow(rho + 1.0, 3) - std::pow(rho, 3)));
    for (int k = 2; k <= s.boxCount; ++k) {
        const double p = B[k] + rho;
        const double q = B[k + 1] + rho;
        const double V = std::pow(q, 3) - std::pow(p, 3);
        s.innerCoupling[k] = (std::pow(p, 2) * 3.0) / ((C[k] - C[k - 1]) * V);
        s.outerCoupling[k] = (std::pow(q, 2) * 3.0) / ((C[k + 1] - C[k]) * V);
    }
    s.surfaceFactor = (std::pow(rho, 2) * 3.0) / (std::pow(rho + 1.0, 3) - std::pow(rho, 3));
}

// Faces grow as r, volumes as r².
void cylindricalCoupling(LinearSweepSetup& s, double v, double h, double area, double length) {
    const auto& B = s.boxBoundary;
    const auto& C = s.boxCentre;
    const double r0 = area / (length * 6.283185308);  // cm: the side of length L has the area A
    const double rho = r0 * std::sqrt(s.modelD[1] * v / (h * s.speciesD[1]));  // r0 / Δx₁
    s.electrodeRadius = rho;
    s.outerCoupling[1] = ((rho + 1.0) * 2.0) / ((C[2] - C[1]) * (std::pow(rho + 1.0, 2) - std::pow(rho, 2)));
    for (int k = 2; k <= s.boxCount; ++k) {
        const double p = B[k] + rho;
        const double q = B[k + 1] + rho;
        const double V = std::pow(q, 2) - std::pow(p, 2);
        s.innerCoupling[k] = (p * 2.0) / ((C[k] - C[k - 1]) * V);
        s.outerCoupling[k] = (q * 2.0) / ((C[k + 1] - C[k]) * V);
    }
    s.surfaceFactor = (rho * 2.0) / (std::pow(rho + 1.0, 2) - std::pow(rho, 2));
}

}  // namespace

std::optional<Int16> roundToInt16Even(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double r = std::nearbyint(x);  // the default rounding mode sends halves to even
    if (r < -32768.0 || r > 32767.0) return std::nullopt;
    return static_cast<Int16>(r);
}

int cyclicVertexPoint(const AppState& state) {
    return state.scanCycles == 1.0 && state.pointCount == 2 * state.sweepPointCount ? state.sweepPointCount
                                                                                    : 0;
}

std::optional<Int16> linearSweepStepCount(const AppState& state) {
    const double dE = std::fabs(state.Estart - state.Eend);
    const double h = std::fabs(state.Estep);
    return roundToInt16Even(2.0 * dE / h + 2.5);
}

Int16 activeBoxes(int step) {
    return *roundToInt16Even(boxesReached(static_cast<double>(step), gridConstants()));
}

LinearSweepSetup setUpLinearSweep(const AppState& state) {
    LinearSweepSetup s;
    const int S = state.speciesCount;
    const double f = state.FoverRT;

    const GridConstants grid = gridConstants();
    s.e1 = grid.e1;
    s.invBeta = grid.invBeta;
    s.six = grid.six;

    for (int k = 1; k <= S; ++k) {
        const auto i = static_cast<std::size_t>(k);
        s.bulkConc[i] = state.conc[i];
        s.speciesD[i] = state.diffCoef[i];
    }

    const double v = std::fabs(state.scanRate);
    const double h = std::fabs(state.Estep);

    for (int j = 1; j <= state.electronTransferCount; ++j) {
        const auto i = static_cast<std::size_t>(j);
        s.etAlpha[i] = state.alpha[i];
        s.etElectrons[i] = state.nElectrons[i];
        s.etKs[i] = state.ks[i];
    }

    s.stepCount = linearSweepStepCount(state).value_or(Int16{0});
    s.boxCount = roundToInt16Even(boxesReached(static_cast<double>(s.stepCount), grid)).value_or(Int16{0});

    for (int k = 1; k <= s.boxCount + 1; ++k) {
        const auto i = static_cast<std::size_t>(k);
        s.boxBoundary[i] = (std::exp((k - 1) * kGridExpansion) - 1.0) / s.e1;
        s.boxCentre[i] = (std::exp((k - 0.5) * kGridExpansion) - 1.0) / s.e1;
    }

    double Dmax = s.speciesD[1];
    for (int k = 2; k <= S; ++k)
        if (s.speciesD[static_cast<std::size_t>(k)] > Dmax) Dmax = s.speciesD[static_cast<std::size_t>(k)];

    for (int k = 1; k <= S; ++k) {
        const auto i = static_cast<std::size_t>(k);
        s.normConc[i] = s.bulkConc[i] / s.bulkConc[1];
        s.modelD[i] = (s.speciesD[i] * kMaxModelD) / Dmax;
    }

    // (F/1000)·A·(Δx₁/δt)/√D₁; 96.4846 is F/1000, coulomb per millimole.
    s.currentFactor = (std::sqrt(f * v) * (state.electrodeArea * 96.4846)) / std::sqrt(h * (f * s.modelD[1]));

    for (int j = 1; j <= state.electronTransferCount; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const double n = s.etElectrons[i];
        s.lambdaRate[i] = s.etKs[i] / std::sqrt(f * (n * (v * s.speciesD[1])));
        s.hetRate[i] = std::sqrt(h * (f * (n * s.modelD[1]))) * s.lambdaRate[i];  // ks·δt/Δx₁
    }

    for (int r = 1; r <= state.homogeneousCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        s.homForward[i] = (h * state.kf[i]) / v;
        s.homBackward[i] = (h * state.kb[i]) / v;
    }
    // 2A = B, 2B = C and 2B = A: the second-order step as a pseudo-first-order rate in
    // normalised concentrations, with the factor 2 of the two molecules consumed.
    const int m = state.mechanismIndex;
    if (m == 5 || m == 7 || m == 9) s.homForward[1] = s.bulkConc[1] * (2.0 * s.homForward[1]);

    switch (state.geometry) {
        case 2:
            sphericalCoupling(s, v, h, state.electrodeArea);
            break;
        case 3:
            cylindricalCoupling(s, v, h, state.electrodeArea, state.electrodeLength);
            break;
        default:
            planarCoupling(s);
            break;
    }
    return s;
}

}  // namespace ondrel
