// What every generator shares: the stage list and its stages, the registry of kernel sets in a
// kernel context, and the bypass generator.
#include "FilterTestSupport.h"

#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

// Covers what generators have in common. Generating into a stage list appends stages and, when a
// kernel context is given, attaches a kernel set that is kept in a workspace of that context and
// shared by stages of the same kind. The tests follow this path from the bypass, which adds
// nothing, through the sharing of sets and the release of a stage's buffer, to running biquad
// stages on their kernels.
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
    // The list starts with a latency and a stage, so a generator that reset either or added to
    // them would be noticed.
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
    // Stored first and under another key, so the filter workspace has to be found by its key and
    // not by being the only one.
    context->addWorkspace(57311, other);
    EXPECT_EQ(context->findWorkspace(CKOLMAFilterWorkspace::kWorkspaceKey), nullptr);

    const Values values = Values::fgb(1000.0, 2.0, 1.0);
    const Stages first = generate(gen("lp2_rbj"), 48000.0, values, context);
    // The workspace did not exist before the generation above, which created it on demand. The key
    // is written out as a number, so changing the constant would show up here.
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
    // Starts as true so that the false expected below has to come from the call.
    bool created = true;
    EXPECT_EQ(CKOLMAFilterWorkspace::getKernelSet(context, 12, created), set);
    EXPECT_FALSE(created);
    EXPECT_EQ(set->stateSize, 200);
    // Another kind has its own set; a new key comes back empty for its caller to fill.
    const Stages high = generate(gen("hp2_rbj"), 48000.0, values, context);
    EXPECT_NE(high->stages[0]->kernelSet, set);
    // No generator here has used key 99, so the call makes a new set with no kernels and a state
    // size of 0.
    const CKOLMAFilterKernelSet* fresh = CKOLMAFilterWorkspace::getKernelSet(context, 99, created);
    EXPECT_TRUE(created);
    EXPECT_EQ(fresh->initKernel, nullptr);
    EXPECT_EQ(fresh->stateSize, 0);
    // Low-pass, high-pass and the empty set of key 99. The second low-pass generator added none.
    EXPECT_EQ(workspace->sets().count(), 3);
}

TEST_F(FilterGenTest, AStageReleasesTheBufferItHolds) {
    CKOLMAContext* context = kernelContext();
    const KOLMAHandle handle = context->acquireSlot(64);
    // The slot now has two references: one is handed to the stage below, the other stays with the
    // test so that the slot can be inspected after the list is gone.
    context->retainSlot(handle);
    {
        CAudioFilterStageList stages;
        CAudioFilterStage* stage = stages.addStage();
        EXPECT_EQ(stage->bufferHandle, -1);
        EXPECT_EQ(stage->bufferCount, 0);
        EXPECT_EQ(stage->kernelSet, nullptr);
        stage->bufferContext = context;
        // The stage holds an advanced handle, not the one acquired, so its release has to find the
        // slot from a handle with an offset.
        stage->bufferHandle = kolmaAdvance(handle, 2);
        stage->bufferCount = 5;
        // A stage without a buffer touches no slot.
        stages.addStage();
        // Growing the list to 1 + 1 + 6 = 8 stages must not release the buffer early or twice.
        for (int i = 0; i < 6; ++i) stages.addStage();
        EXPECT_EQ(stages.stages.count(), 8);
    }
    // Destroying the list gave back the stage's reference only. The test's own is still counted
    // and goes with the release below, which frees the slot.
    EXPECT_EQ(context->slot(kolmaSlotOf(handle)).link, 1);
    EXPECT_EQ(context->slotsInUse(), 1);
    context->releaseSlot(handle);
    EXPECT_EQ(context->slotsInUse(), 0);
}

TEST_F(FilterGenTest, BiquadStagesRunOnTheKernelsOfTheirKind) {
    CKOLMAContext* context = kernelContext();
    // The band-pass and the notch are made from attributes, and the kernel names in the table show
    // which type is which.
    const CAudioFilterGen& bandPass = make("audio:fltgen-rbj", {{"type", "2"}});
    const CAudioFilterGen& notch = make("audio:fltgen-rbj", {{"type", "4"}});
    const struct {
        const CAudioFilterGen* generator;
        const char* process;
    } cases[] = {
        {&gen("peak_tensaB"), "KOLMA_fltbiqcommon"},
        {&gen("lp2_rbj"), "KOLMA_fltbiqlp"},
        {&gen("hp2_rbj"), "KOLMA_fltbiqhp"},
        {&bandPass, "KOLMA_fltbiqbp"},
        {&notch, "KOLMA_fltbiqnotch"},
    };
    const double fs = 44100.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        const Stages stages = generate(*c.generator, fs, Values::fgb(3000.0, 2.0, 1.5), context);
        ASSERT_EQ(stages->stages.count(), 1);
        const CAudioFilterStage& stage = *stages->stages[0];
        ASSERT_NE(stage.kernelSet, nullptr);
        EXPECT_STREQ(stage.kernelSet->initKernel->name, "KOLMA_fltbiqi");
        EXPECT_STREQ(stage.kernelSet->updateKernel->name, "KOLMA_fltbiqu");
        EXPECT_STREQ(stage.kernelSet->processKernel->name, c.process);
        EXPECT_EQ(stage.kernelSet->stateSize, 200);
        // The kernel filters as the difference equation of the stage's coefficients does.
        const std::vector<double> x = impulse(1000);
        const std::vector<double> y = runStage(context, stage, x, fs, 97);
        ASSERT_EQ(y.size(), x.size());
        // The reference filter starts at rest, with all past inputs and outputs at zero.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            // The leading feedback coefficient is taken as 1 and not stored, so a[0] belongs to
            // the previous output and a[1] to the one before it. Both are subtracted.
            const double want =
                stage.b[0] * x[i] + stage.b[1] * x1 + stage.b[2] * x2 - stage.a[0] * y1 - stage.a[1] * y2;
            ASSERT_NEAR(y[i], want, 1e-12) << i;
            // The older sample is moved first; the other way round, x2 would receive the current
            // input.
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            // Feeds back the reference's own output and not the kernel's, so an error in the
            // kernel cannot carry over into the expected values.
            y1 = want;
        }
    }
}
