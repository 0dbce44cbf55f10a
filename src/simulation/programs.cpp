// The potential programs of the techniques.
#include "simulation/programs.h"

#include <cmath>
#include <string>

#include "state/printed_line.h"

namespace ondrel {

std::variant<PotentialProgram, Refusal> vertexProgram(const RunParameters& s) {
    const std::vector<double>& vertices = s.vertices;
    const double h = std::fabs(s.Estep);
    const double v = std::fabs(s.scanRate);
    PotentialProgram program;
    program.sampleInterval = h / v;
    program.potentialStep = h;

    // The path: the first vertex, then the rest once per cycle.
    std::vector<double> path(vertices.begin(), vertices.end());
    for (int c = 2; c <= s.vertexCycles; ++c) path.insert(path.end(), vertices.begin() + 1, vertices.end());

    // Count before building, so that a program of millions of points is refused without them.
    double count = 1.0;
    for (std::size_t k = 1; k < path.size(); ++k)
        count += std::ceil(std::fabs(path[k] - path[k - 1]) / h * (1.0 - 1e-12)) + (k + 1 < path.size() ? 1.0 : 0.0);
    if (!(count <= kMaxPoints))
        return Refusal{"Vertices (V): the scan through them in steps of " + formatBrief(h) + " V" +
                       (s.vertexCycles > 1 ? ", " + std::to_string(s.vertexCycles) + " cycles," : std::string()) +
                       " has " + (std::isfinite(count) ? std::to_string(static_cast<long long>(count)) : "too many") +
                       " points; a curve holds at most " + std::to_string(kMaxPoints) +
                       ". Take a larger E step (V), fewer cycles or fewer vertices."};

    double t = 0.0;
    program.time.push_back(t);
    program.potential.push_back(path[0]);
    for (std::size_t k = 1; k < path.size(); ++k) {
        const double from = path[k - 1];
        const double to = path[k];
        const double sign = to > from ? 1.0 : -1.0;
        const auto steps = static_cast<long long>(std::ceil(std::fabs(to - from) / h * (1.0 - 1e-12)));
        for (long long j = 1; j <= steps; ++j) {
            const double E = j == steps ? to : from + sign * static_cast<double>(j) * h;
            t += std::fabs(E - program.potential.back()) / v;
            program.time.push_back(t);
            program.potential.push_back(E);
        }
        if (k + 1 < path.size()) {  // the turn: the vertex again, at the same instant
            program.time.push_back(t);
            program.potential.push_back(to);
        }
    }
    program.duration = t;
    return program;
}

}  // namespace ondrel
