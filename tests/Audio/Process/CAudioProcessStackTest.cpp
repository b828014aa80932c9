#include "ContainerTestSupport.h"

#include "Audio/Process/CAudioProcessStack.h"

#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::makeInfo;

class StackTest : public ContainerTestBase {
protected:
    // The last n samples of every recorded channel.
    std::vector<double> lastValues() const {
        std::vector<double> out;
        for (const Signal& channel : recorder->channels)
            out.push_back(channel.empty() ? -1.0 : channel.back());
        return out;
    }
    // Item processes listed to run, checked against the items the instances hold.
    static int listedItems(const CAudioProcessStack* stack) {
        int held = 0;
        for (const CAudioProcessStackInstance* instance : stack->instances)
            for (const CAudioProcessStackLayer* layer : instance->layers) held += layer->items.count();
        int listed = 0;
        while (stack->childList[listed]) ++listed;
        EXPECT_EQ(listed, held);
        EXPECT_EQ(stack->childList.count(), listed + 1); // ended by null, nothing stale behind it
        for (int i = 0; i < listed; ++i) {
            bool found = false;
            for (const CAudioProcessStackInstance* instance : stack->instances)
                for (const CAudioProcessStackLayer* layer : instance->layers)
                    for (const CAudioProcessStackItem* item : layer->items)
                        if (item->process == stack->childList[i]) found = true;
            EXPECT_TRUE(found) << "listed item " << i << " is not held";
        }
        return listed;
    }
};

// Group 0 follows its row of the depth parameter (2, then 2.5 -> 3, then 0); group 1 has no row
// of its own here and takes the default (2). Layer i multiplies by i + 1.
TEST_F(StackTest, EachGroupsChainFollowsTheDepthParameter) {
    StrictLog log;
    CAudioParam* depth = define(makeInfo("stack.depth", 1, {{2.0}}));
    deliver();
    auto* stack = create<CAudioProcessStack>("stack", "stack");
    ASSERT_NE(stack, nullptr);
    surround(stack, {0, 1});
    run(stack, 16, {1.0, 1.0});
    EXPECT_EQ(lastValues(), (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(madeProcesses(),
              (std::vector<std::string>{"stack g0 e0", "stack g0 e1", "stack g1 e0", "stack g1 e1"}));
    ASSERT_EQ(stack->instances.count(), 2);
    EXPECT_EQ(stack->groupMap[1], 1);
    EXPECT_EQ(listedItems(stack), 4);

    change(depth, 0, {2.5}, 0.0);
    deliver(16 / 44100.0);
    run(stack, 16, {1.0, 1.0});
    EXPECT_EQ(lastValues(), (std::vector<double>{6.0, 2.0}));
    EXPECT_EQ(stack->instances[0]->layers.count(), 3);
    EXPECT_EQ(listedItems(stack), 5);

    // Lowering the depth deletes layers; the run list must not keep them.
    change(depth, 0, {2.0}, 0.0);
    deliver(32 / 44100.0);
    run(stack, 16, {1.0, 1.0});
    EXPECT_EQ(lastValues(), (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(listedItems(stack), 4);

    change(depth, 0, {0.0}, 0.0);
    deliver(48 / 44100.0);
    run(stack, 16, {1.0, 1.0});
    EXPECT_TRUE(stack->instances[0]->layers.isEmpty());
    EXPECT_EQ(listedItems(stack), 2);
    EXPECT_EQ(stack->routes.count(), 2); // only group 1's channel is routed
    EXPECT_TRUE(log.lines.empty());
}

// A channel stack chains each channel on its own; at depth 0 nothing is left and the input passes
// through.
TEST_F(StackTest, AChannelStackChainsEveryChannelAndPassesThroughAtDepthZero) {
    CAudioParam* depth = define(makeInfo("channels.depth", 1, {{2.0}}));
    deliver();
    auto* stack = create<CAudioProcessStack>("channels", "channels");
    ASSERT_NE(stack, nullptr);
    surround(stack, {0, 0});
    run(stack, 16, {1.0, 3.0});
    EXPECT_EQ(lastValues(), (std::vector<double>{2.0, 6.0}));
    ASSERT_EQ(stack->instances.count(), 1);
    EXPECT_EQ(stack->instances[0]->columnCount, 2);
    EXPECT_EQ(listedItems(stack), 4);

    change(depth, 0, {0.4}, 0.0);
    deliver(16 / 44100.0);
    run(stack, 16, {1.0, 3.0});
    EXPECT_EQ(lastValues(), (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(listedItems(stack), 0);
    EXPECT_TRUE(stack->outputDelegates.isEmpty());
}

} // namespace
} // namespace tml::processtest
