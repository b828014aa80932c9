#include "ModuleTestSupport.h"

#include "Audio/Processes/CModNode.h"

namespace tml::processtest {
namespace {

using NodeTest = ModuleTest;

// One block fans out to three consumers by reference: the input's slot gains one reference per
// link, every consumer reads the same buffer, and no slot is taken.
TEST_F(NodeTest, ANodeHandsTheSameBlockToEveryLink) {
    auto* host = make<HostInput>();
    auto* node = create<CModNode>(makeDef("audio:modNode", "node", {}), "main.node");
    ASSERT_NE(node, nullptr);
    std::vector<Recorder*> recorders;
    host->addLink(node, 0, 0);
    for (int i = 0; i < 3; ++i) {
        recorders.push_back(make<Recorder>());
        node->addLink(recorders.back(), 0, 0);
    }
    host->open(2);
    const Signal left{1, 2, 3, 4}, right{5, 6, 7, 8};
    const std::vector<KOLMAHandle> handles = host->push({left, right}, 0, 4);
    const int slotsBefore = context->slotsInUse();
    node->process();
    EXPECT_EQ(context->slotsInUse(), slotsBefore);
    // The node's own input reference is consumed; the three links hold one each.
    for (KOLMAHandle handle : handles) EXPECT_EQ(slotReferences(context.get(), handle), 3);
    for (Recorder* recorder : recorders) {
        recorder->process();
        ASSERT_EQ(recorder->channels.size(), 2u);
        EXPECT_EQ(recorder->channels[0], left);
        EXPECT_EQ(recorder->channels[1], right);
        EXPECT_EQ(recorder->slots, (std::vector<int32_t>{kolmaSlotOf(handles[0]), kolmaSlotOf(handles[1])}));
    }
    for (KOLMAHandle handle : handles) EXPECT_EQ(slotReferences(context.get(), handle), 0);
}

// Two producers of one channel join: the consumer gets the block the input side summed, not
// either input alone.
TEST_F(NodeTest, ANodeForwardsTheJoinOfItsInputs) {
    auto* first = make<HostInput>();
    auto* second = make<HostInput>();
    auto* node = create<CModNode>(makeDef("audio:modNode", "join", {}), "main.join");
    auto* recorder = make<Recorder>();
    first->addLink(node, 0, 0);
    second->addLink(node, 0, 0);
    node->addLink(recorder, 0, 0);
    first->open(1);
    second->open(1);
    first->push({Signal{1, 2, 3}}, 0, 3);
    second->push({Signal{10, 20, 30}}, 0, 3);
    node->process();
    recorder->process();
    ASSERT_EQ(recorder->channels.size(), 1u);
    EXPECT_EQ(recorder->channels[0], (Signal{11, 22, 33}));
}

// A new channel list upstream is declared downstream at once: same numbers and groups, the node's
// input latency; a node without links or channels forwards nothing and holds nothing.
TEST_F(NodeTest, FormatChangesAreDeclaredDownstream) {
    auto* host = make<HostInput>();
    auto* node = create<CModNode>(makeDef("audio:modNode", "node", {}), "main.node");
    auto* recorder = make<Recorder>();
    host->addLink(node, 0, 0);
    node->addLink(recorder, 0, 0);
    host->open(1, 48000.0, 7);
    host->push({Signal(4, 0.5)}, 0, 4);
    node->process();
    ASSERT_EQ(node->outputChannelCount, 1);
    EXPECT_EQ(node->outputSampleRate, 48000.0);
    EXPECT_EQ(node->outputChannels[0].latency, 7);

    host->open(3, 48000.0, 7, {2, 0, 5});
    host->push({Signal(4, 1.0), Signal(4, 2.0), Signal(4, 3.0)}, 0, 4);
    node->process();
    recorder->process();
    ASSERT_EQ(node->inputChannelCount, 3);
    const CAudioProcessPort* port = recorder->findPort(0);
    ASSERT_EQ(port->channelCount, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(port->channels[k].channel(), k);
        EXPECT_EQ(port->channels[k].block.group, (std::vector<int32_t>{2, 0, 5})[size_t(k)]);
        EXPECT_EQ(port->channels[k].block.latency, 7);
    }
    EXPECT_EQ(recorder->channels[0], (Signal{0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
    EXPECT_EQ(recorder->channels[2], Signal(4, 3.0));

    auto* alone = create<CModNode>(makeDef("audio:modNode", "alone", {}), "main.alone");
    auto* silentHost = make<HostInput>();
    silentHost->addLink(alone, 0, 0);
    silentHost->open(2);
    const int slotsBefore = context->slotsInUse();
    silentHost->push({Signal(4, 1.0), Signal(4, 1.0)}, 0, 4);
    alone->process();
    EXPECT_EQ(alone->outputChannelCount, 2);
    EXPECT_EQ(alone->time, 4 / 44100.0);
    EXPECT_EQ(context->slotsInUse(), slotsBefore);
}

} // namespace
} // namespace tml::processtest
