#include "ContainerTestSupport.h"

#include "Audio/Process/CAudioProcess.h"
#include "Audio/Process/CAudioProcessDef.h"

#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::makeInfo;
using audiotest::utf8;

class ContainerTest : public ContainerTestBase {
protected:
    static CAudioProcessEntry* entry(const CAudioProcess* container, const char* child) {
        const auto* node = container->childrenByName.find(CString(child));
        return node ? node->value() : nullptr;
    }
    // The connections of a list: "<source>:<port>><dest port> w<want count>", the input as "in".
    static std::vector<std::string> connections(const CArray<CAudioProcessConnection, 2>& list) {
        std::vector<std::string> out;
        for (const CAudioProcessConnection& c : list) {
            std::string source = "in";
            if (c.source) {
                source = utf8(c.source->name);
                source = source.substr(source.rfind('.') + 1);
            }
            out.push_back(source + ":" + std::to_string(c.sourcePort) + ">" + std::to_string(c.destPort) +
                          " w" + std::to_string(c.wantCount));
        }
        return out;
    }
    std::vector<std::string> connections(const CAudioProcess* container, const char* child) {
        const CAudioProcessEntry* e = entry(container, child);
        EXPECT_NE(e, nullptr) << child;
        return e ? connections(e->connections) : std::vector<std::string>{};
    }
    static std::vector<std::string> sequence(const CAudioProcess* container) {
        std::vector<std::string> out;
        for (const CAudioProcessBase* process : container->sequence) out.push_back(utf8(*process->name));
        return out;
    }
    // The recorded samples of channel 0 from an index on, as runs "<count>x<value>".
    std::vector<std::string> runs(size_t from = 0) const {
        std::vector<std::string> out;
        if (recorder->channels.empty()) return out;
        const Signal& samples = recorder->channels[0];
        for (size_t i = from; i < samples.size();) {
            size_t j = i;
            while (j < samples.size() && samples[j] == samples[i]) ++j;
            char text[64];
            std::snprintf(text, sizeof text, "%zux%g", j - i, samples[i]);
            out.emplace_back(text);
            i = j;
        }
        return out;
    }
};

// The chain a, n, b, c runs a * b * c = 30. At the sample where "mode" becomes 1 the graph is
// rebuilt: b leaves (its neighbours join, through the node), side is fed from the node and joins
// the output (2 * 5 + 2 * 7 = 24); orphan and late are pruned, the prototype and the link of
// another state never built. When "mode" returns to 0, b comes back as a new process.
TEST_F(ContainerTest, AChainWithANodeAndBypassStatesRebuildsAtTheSampleOfTheChange) {
    StrictLog log;
    CAudioParam* mode = define(makeInfo("main.mode", 1, {{0.0}}));
    deliver();
    auto* container = create<CAudioProcess>("main", "main");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->children.count(), 7); // the prototype has no entry
    EXPECT_EQ(entry(container, "proto"), nullptr);
    EXPECT_TRUE(entry(container, "n")->isNode);
    EXPECT_EQ(utf8(entry(container, "side")->name), "main.side");
    EXPECT_TRUE(madeProcesses().empty()); // no child before the first block
    surround(container);

    run(container, 64);
    EXPECT_EQ(runs(), (std::vector<std::string>{"64x30"}));
    EXPECT_EQ(sequence(container), (std::vector<std::string>{"main.a", "main.b", "main.c"}));
    EXPECT_EQ(connections(container, "n"), (std::vector<std::string>{"a:0>0 w1"}));
    EXPECT_EQ(connections(container, "b"), (std::vector<std::string>{"a:0>0 w1"}));
    EXPECT_EQ(connections(container->ownConnections), (std::vector<std::string>{"c:0>0 w1"}));
    EXPECT_EQ(entry(container, "n")->process, nullptr);
    EXPECT_EQ(entry(container, "late")->process, nullptr);
    EXPECT_EQ(entry(container, "orphan")->process, nullptr);
    EXPECT_TRUE(connections(container, "late").empty()); // pruned: orphan has no input
    EXPECT_EQ(madeProcesses(), (std::vector<std::string>{"main.a g0 e0", "main.b g0 e0", "main.c g0 e0"}));
    CAudioProcessBase* a = entry(container, "a")->process;
    CAudioProcessBase* c = entry(container, "c")->process;

    change(mode, 0, {1.0}, 100 / 44100.0); // after the start of the next host block
    deliver(64 / 44100.0);
    run(container, 512);
    EXPECT_EQ(runs(64), (std::vector<std::string>{"100x30", "412x24"}));
    EXPECT_EQ(sequence(container), (std::vector<std::string>{"main.a", "main.c", "main.side"}));
    EXPECT_EQ(entry(container, "b")->process, nullptr);
    EXPECT_EQ(entry(container, "a")->process, a); // unchanged wiring keeps its processes
    EXPECT_EQ(entry(container, "c")->process, c);
    EXPECT_EQ(connections(container, "c"), (std::vector<std::string>{"a:0>0 w1"}));
    EXPECT_EQ(connections(container, "side"), (std::vector<std::string>{"a:0>0 w1"}));
    EXPECT_EQ(connections(container->ownConnections), (std::vector<std::string>{"c:0>0 w1", "side:0>0 w1"}));

    change(mode, 0, {0.0}, 10 / 44100.0);
    deliver(576 / 44100.0);
    run(container, 64);
    EXPECT_EQ(runs(576), (std::vector<std::string>{"10x24", "54x30"}));
    EXPECT_EQ(sequence(container), (std::vector<std::string>{"main.a", "main.b", "main.c"}));
    EXPECT_EQ(madeProcesses().back(), "main.b g0 e0"); // created afresh
    EXPECT_EQ(entry(container, "side")->process, nullptr);

    // A reset keeps the children and their wiring.
    container->reset();
    EXPECT_EQ(sequence(container), (std::vector<std::string>{"main.a", "main.b", "main.c"}));
    EXPECT_EQ(entry(container, "a")->process, a);
    run(container, 8);
    EXPECT_EQ(runs(640), (std::vector<std::string>{"8x30"}));
    EXPECT_TRUE(log.lines.empty());
}

// Forwarding through a node leaves the source at port 0 and keeps the link's destination port; a
// connection asked for twice is applied once; "*" to "*", a link of another state and a link
// removed by one of its bypass states are not built.
TEST_F(ContainerTest, ConnectionsForwardThroughNodesAndMergeDuplicates) {
    StrictLog log;
    auto* container = create<CAudioProcess>("ports", "ports");
    ASSERT_NE(container, nullptr);
    surround(container);
    run(container, 16);
    EXPECT_EQ(connections(container, "n"), (std::vector<std::string>{"x:1>0 w1"}));
    EXPECT_EQ(connections(container, "y"), (std::vector<std::string>{"x:0>0 w2", "x:0>2 w1"}));
    EXPECT_EQ(connections(container, "n2"), (std::vector<std::string>{"in:0>0 w1"}));
    EXPECT_EQ(connections(container, "z"), (std::vector<std::string>{"in:0>0 w1"}));
    EXPECT_EQ(connections(container->ownConnections), (std::vector<std::string>{"y:0>0 w1"}));
    EXPECT_EQ(sequence(container), (std::vector<std::string>{"ports.x", "ports.y", "ports.z"}));
    const auto* containerDef = dynamic_cast<const CAudioProcessDef*>(container->definition);
    ASSERT_NE(containerDef->linksByState.find(3), nullptr);
    EXPECT_EQ(containerDef->linksByState.find(3)->value().count(), 1);
    EXPECT_EQ(containerDef->linksByState.find(-1)->value().count(), 7);
    // x feeds y twice (ports 0 and 2): one link each.
    EXPECT_EQ(entry(container, "x")->process->links.count(), 2);
    EXPECT_EQ(runs(), (std::vector<std::string>{"16x1"}));
    EXPECT_TRUE(log.lines.empty());
}

// a and b feed each other through a's port 1: neither can be ordered, "process seq err" is the only
// diagnostic and nothing runs. c and d feed each other on port 0: the walk back to the input stops
// and both are pruned.
TEST_F(ContainerTest, ACycleIsLoggedAndAPortZeroLoopIsPruned) {
    StrictLog log({"process seq err"});
    auto* container = create<CAudioProcess>("cycle", "cycle");
    ASSERT_NE(container, nullptr);
    surround(container);
    run(container, 16);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"process seq err"}));
    EXPECT_TRUE(container->sequence.isEmpty());
    EXPECT_NE(entry(container, "a")->process, nullptr);
    EXPECT_NE(entry(container, "b")->process, nullptr);
    EXPECT_EQ(entry(container, "c")->process, nullptr);
    EXPECT_EQ(entry(container, "d")->process, nullptr);
    EXPECT_TRUE(connections(container, "c").empty());
    EXPECT_EQ(static_cast<ScaleProcess*>(entry(container, "a")->process)->blocks, 0);
    // Without an output delegate the input passes through.
    EXPECT_EQ(runs(), (std::vector<std::string>{"16x1"}));
}

// A child whose process cannot be created is logged and passed over: nothing links to it, it does
// not run, and its neighbours stay.
TEST_F(ContainerTest, AChildThatCannotBeCreatedIsLoggedAndPassedOver) {
    StrictLog log({"Not enough source parameters 1 defined in the param filter (required 2).", ".cpp("});
    auto* container = create<CAudioProcess>("broken", "broken");
    ASSERT_NE(container, nullptr);
    surround(container);
    run(container, 16);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Not enough source parameters 1 defined in the param filter (required 2).");
    EXPECT_EQ(entry(container, "bad")->process, nullptr);
    EXPECT_EQ(sequence(container), (std::vector<std::string>{"broken.a", "broken.c"}));
    EXPECT_EQ(entry(container, "a")->process->links.count(), 0);
    EXPECT_EQ(madeProcesses(), (std::vector<std::string>{"broken.a g0 e0", "broken.c g0 e0"}));
    EXPECT_EQ(static_cast<ScaleProcess*>(entry(container, "a")->process)->blocks, 1);
}

TEST_F(ContainerTest, ContainersNestAndNameTheirChildren) {
    StrictLog log;
    auto* container = create<CAudioProcess>("outer", "outer");
    ASSERT_NE(container, nullptr);
    surround(container);
    run(container, 8);
    EXPECT_EQ(runs(), (std::vector<std::string>{"8x6"}));
    EXPECT_EQ(madeProcesses(), (std::vector<std::string>{"outer.y g0 e0", "outer.inner.x g0 e0"}));
    EXPECT_EQ(utf8(*entry(container, "inner")->process->name), "outer.inner");
}

TEST_F(ContainerTest, AContainerWithoutChildrenPassesItsInputOn) {
    auto* container = create<CAudioProcess>("empty", "empty");
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->children.isEmpty());
    surround(container);
    run(container, 8, {0.5});
    EXPECT_EQ(runs(), (std::vector<std::string>{"8x0.5"}));
}

TEST_F(ContainerTest, InitRefusesOtherDefinitionsAndDuplicateNames) {
    CAudioProcess plain;
    plain.definition = def("main.a");
    EXPECT_EQ(audiotest::takeMessage(plain.init()), "Audio process def of invalid class supplied.");
    EXPECT_TRUE(plain.children.isEmpty());

    auto* container = create<CAudioProcess>("main", "main");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(audiotest::takeMessage(container->addProcess(def("main.a"))),
              "Duplicate audio process name 'a'.");
    EXPECT_EQ(container->children.count(), 7);
    EXPECT_EQ(entry(container, "a")->def, def("main.a"));
}

} // namespace
} // namespace tml::processtest
