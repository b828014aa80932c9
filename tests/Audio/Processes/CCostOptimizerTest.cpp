#include "Audio/Processes/CCostOptimizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tml {
namespace {

// A cost over three variables: a shifted bowl, or NaN everywhere.
class Bowl : public CCostOptimizer<Bowl, 3> {
public:
    double computeCost(const double* p) const {
        if (isNaN) return std::nan("");
        return (p[0] - 0.3) * (p[0] - 0.3) + 2.0 * (p[1] + 0.2) * (p[1] + 0.2) + (p[2] - 1.5) * (p[2] - 1.5);
    }
    int start() {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) vertices[i][j] = i == j + 1 ? 1.0 : 0.0;
            order[i] = vertices[i];
            costs[i] = computeCost(vertices[i]);
        }
        return minimize(order, costs, 1e-12);
    }
    bool isNaN = false;
};

TEST(CostOptimizerTest, FindsTheMinimumInTheFirstVertex) {
    Bowl bowl;
    const int steps = bowl.start();
    EXPECT_LT(steps, Bowl::kMaxSteps);
    EXPECT_NEAR(bowl.order[0][0], 0.3, 1e-5);
    EXPECT_NEAR(bowl.order[0][1], -0.2, 1e-5);
    EXPECT_NEAR(bowl.order[0][2], 1.5, 1e-5);
    EXPECT_EQ(bowl.costs[0], bowl.computeCost(bowl.order[0]));
    for (int i = 1; i < 4; ++i) EXPECT_GE(bowl.costs[i], bowl.costs[0]);
}

// A surface on which the simplex never settles ends at the step cap.
TEST(CostOptimizerTest, StopsAtTheCapWhenCostsAreNaN) {
    Bowl bowl;
    bowl.isNaN = true;
    EXPECT_EQ(bowl.start(), Bowl::kMaxSteps);
}

} // namespace
} // namespace tml
