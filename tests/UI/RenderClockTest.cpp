// The user-interface clock follows the thread's message loop from its first advance.
#include "UI/RenderClock.h"

#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CWindowRenderer.h"

#include <gtest/gtest.h>

using namespace tml;

TEST(RenderClockTest, SecondsSinceTheFirstAdvanceOfTheLoopsTime) {
    // Earlier tests of the program may have set the zero: the steps are checked from where the
    // clock starts here.
    CHeadlessMessageLoop loop(1'000'000'000);
    advanceRenderClock();
    const double start = renderClock();
    loop.advance(250);
    EXPECT_DOUBLE_EQ(renderClock(), start) << "only an advance moves the clock";
    advanceRenderClock();
    EXPECT_DOUBLE_EQ(renderClock(), start + 0.25);
    EXPECT_DOUBLE_EQ(CWindowRenderer::renderTime(), renderClock());

    setRenderClockForTesting(3.0);
    EXPECT_DOUBLE_EQ(renderClock(), 3.0);
    loop.advance(1500);
    advanceRenderClock();
    EXPECT_DOUBLE_EQ(renderClock(), start + 1.75) << "the next advance reads the loop again";
}

TEST(RenderClockTest, ALoopBehindTheZeroRestartsTheClockInsteadOfWrapping) {
    {
        CHeadlessMessageLoop ahead(2'000'000'000);
        advanceRenderClock();
    }
    CHeadlessMessageLoop behind(10);
    advanceRenderClock();
    EXPECT_DOUBLE_EQ(renderClock(), 0.0);
    behind.advance(100);
    advanceRenderClock();
    EXPECT_DOUBLE_EQ(renderClock(), 0.1);
}
