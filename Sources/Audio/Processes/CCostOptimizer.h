#pragma once
// A downhill-simplex minimiser over N variables for an owner class T that provides
// double computeCost(const double* point). It works in place (no allocation), so a module may run
// it on the audio thread.
//
// The caller writes the N + 1 vertices, points order[i] at vertex i and computes every vertex's
// cost. minimize then reflects, expands, contracts and shrinks until the relative spread of the
// costs is below the tolerance, or until kMaxSteps steps have passed (a cost surface on which the
// simplex would not settle, such as one that is NaN everywhere, must not hold the caller forever).
// On return the vertex of order[0] holds the best point found and costs[0] its cost. A NaN cost
// counts as +infinity.
#include <cmath>
#include <cstdint>
#include <utility>

namespace tml {

template <typename T, int N> class CCostOptimizer {
public:
    static constexpr int kMaxSteps = 5000;

    // Minimises from the simplex of order and costs; returns the number of steps taken.
    int minimize(double** vertexOrder, double* vertexCosts, double tolerance) {
        constexpr int M = N + 1;
        for (int i = 0; i < M; ++i) vertexCosts[i] = finite(vertexCosts[i]);
        double psum[N];
        sumVertices(vertexOrder, psum);
        int steps = 0;
        for (;;) {
            int ilo = 0;
            for (int i = 1; i < M; ++i)
                if (vertexCosts[i] <= vertexCosts[ilo]) ilo = i;
            int ihi = vertexCosts[0] > vertexCosts[1] ? 0 : 1;
            int inhi = 1 - ihi;
            for (int i = 0; i < M; ++i) {
                if (vertexCosts[i] > vertexCosts[ihi]) {
                    inhi = ihi;
                    ihi = i;
                } else if (i != ihi && vertexCosts[i] > vertexCosts[inhi]) {
                    inhi = i;
                }
            }
            const double spread = 2.0 * std::fabs(vertexCosts[ihi] - vertexCosts[ilo]) /
                                  (std::fabs(vertexCosts[ihi]) + std::fabs(vertexCosts[ilo]) + 1e-15);
            if (spread < tolerance || steps >= kMaxSteps) {
                std::swap(vertexCosts[0], vertexCosts[ilo]);
                for (int j = 0; j < N; ++j) std::swap(vertexOrder[0][j], vertexOrder[ilo][j]);
                return steps;
            }
            ++steps;
            double trial = tryPoint(vertexOrder, vertexCosts, psum, ihi, -1.0);
            if (trial <= vertexCosts[ilo]) {
                tryPoint(vertexOrder, vertexCosts, psum, ihi, 2.0);
            } else if (trial >= vertexCosts[inhi]) {
                const double saved = vertexCosts[ihi];
                trial = tryPoint(vertexOrder, vertexCosts, psum, ihi, 0.5);
                if (trial >= saved) {
                    for (int i = 0; i < M; ++i) {
                        if (i == ilo) continue;
                        for (int j = 0; j < N; ++j)
                            vertexOrder[i][j] = point[j] = 0.5 * (vertexOrder[i][j] + vertexOrder[ilo][j]);
                        vertexCosts[i] = finite(static_cast<T*>(this)->computeCost(point));
                    }
                    sumVertices(vertexOrder, psum);
                }
            }
        }
    }

    double point[N] = {};
    double costs[N + 1] = {};
    double vertices[N + 1][N] = {};
    double* order[N + 1] = {};

private:
    static double finite(double cost) { return std::isnan(cost) ? HUGE_VAL : cost; }

    static void sumVertices(double** vertexOrder, double* psum) {
        for (int j = 0; j < N; ++j) {
            psum[j] = 0.0;
            for (int i = 0; i <= N; ++i) psum[j] += vertexOrder[i][j];
        }
    }

    // The point psum * (1 - f) / N - vertex[ihi] * ((1 - f) / N - f); replaces vertex ihi when its
    // cost is lower. Returns the trial's cost.
    double tryPoint(double** vertexOrder, double* vertexCosts, double* psum, int ihi, double f) {
        const double f1 = (1.0 - f) / N;
        const double f2 = f1 - f;
        for (int j = 0; j < N; ++j) point[j] = psum[j] * f1 - vertexOrder[ihi][j] * f2;
        const double cost = finite(static_cast<T*>(this)->computeCost(point));
        if (cost < vertexCosts[ihi]) {
            vertexCosts[ihi] = cost;
            for (int j = 0; j < N; ++j) {
                psum[j] += point[j] - vertexOrder[ihi][j];
                vertexOrder[ihi][j] = point[j];
            }
        }
        return cost;
    }
};

} // namespace tml
