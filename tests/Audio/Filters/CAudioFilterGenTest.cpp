// What every generator shares: the stage list and its stages, the registry of kernel sets in a
// kernel context, and the bypass generator.
#include "FilterTestSupport.h"

#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

class FilterGenTest : public FilterTest {};

// A workspace of another kind, stored beside the filter workspace.
class TOtherWorkspace : public CKOLMAContextWorkspace {
public:
    using CKOLMAContextWorkspace::CKOLMAContextWorkspace;
};

} // namespace

TEST_F(FilterGenTest, TheBypassLeavesTheListAsItWas) {
    CAudioFilterStageList stages;
    EXPECT_EQ(
        generate(gen("bypass"), 48000.0, Values::fgb(1000.0, 2.0, 1.0), kernelContext())->stages.count(), 0);
    stages.latency = 7;
    stages.addStage();
    const Values values = Values::fgb(1000.0, 2.0, 1.0);
    gen("bypass").generate(stages, 48000.0, values.values.data(), 3, values.index, nullptr, nullptr);
    EXPECT_EQ(stages.stages.count(), 1);
    EXPECT_EQ(stages.latency, 7);
    stages.clear();
    EXPECT_EQ(stages.stages.count(), 0);
    EXPECT_EQ(stages.latency, 0);
}

TEST_F(FilterGenTest, AContextKeepsOneKernelSetPerKey) {
    CKOLMAContext* context = kernelContext();
    auto* other = new TOtherWorkspace(context);
    context->addWorkspace(57311, other);
    EXPECT_EQ(context->findWorkspace(CKOLMAFilterWorkspace::kWorkspaceKey), nullptr);

    const Values values = Values::fgb(1000.0, 2.0, 1.0);
    const Stages first = generate(gen("lp2_rbj"), 48000.0, values, context);
    auto* workspace = dynamic_cast<CKOLMAFilterWorkspace*>(context->findWorkspace(65535));
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->context(), context);
    EXPECT_EQ(context->findWorkspace(57311), other);
    EXPECT_EQ(workspace->sets().count(), 1);

    // The same kind again shares the set; a lookup of a filled key reports it was there.
    const Stages second = generate(gen("lp2_rbj2"), 48000.0, values, context);
    const CKOLMAFilterKernelSet* set = first->stages[0]->kernelSet;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(second->stages[0]->kernelSet, set);
    EXPECT_EQ(set->stateSize, 200);
    bool created = true;
    EXPECT_EQ(CKOLMAFilterWorkspace::getKernelSet(context, 12, created), set);
    EXPECT_FALSE(created);
    EXPECT_EQ(set->stateSize, 200);
    // Another kind has its own set; a new key comes back empty for its caller to fill.
    const Stages high = generate(gen("hp2_rbj"), 48000.0, values, context);
    EXPECT_NE(high->stages[0]->kernelSet, set);
    const CKOLMAFilterKernelSet* fresh = CKOLMAFilterWorkspace::getKernelSet(context, 99, created);
    EXPECT_TRUE(created);
    EXPECT_EQ(fresh->initKernel, nullptr);
    EXPECT_EQ(fresh->stateSize, 0);
    EXPECT_EQ(workspace->sets().count(), 3);
}

TEST_F(FilterGenTest, AStageReleasesTheBufferItHolds) {
    CKOLMAContext* context = kernelContext();
    const KOLMAHandle handle = context->acquireSlot(64);
    context->retainSlot(handle);
    {
        CAudioFilterStageList stages;
        CAudioFilterStage* stage = stages.addStage();
        EXPECT_EQ(stage->bufferHandle, -1);
        EXPECT_EQ(stage->bufferCount, 0);
        EXPECT_EQ(stage->kernelSet, nullptr);
        stage->bufferContext = context;
        stage->bufferHandle = kolmaAdvance(handle, 2);
        stage->bufferCount = 5;
        // A stage without a buffer touches no slot.
        stages.addStage();
        for (int i = 0; i < 6; ++i) stages.addStage();
        EXPECT_EQ(stages.stages.count(), 8);
    }
    EXPECT_EQ(context->slot(kolmaSlotOf(handle)).link, 1);
    EXPECT_EQ(context->slotsInUse(), 1);
    context->releaseSlot(handle);
    EXPECT_EQ(context->slotsInUse(), 0);
}
