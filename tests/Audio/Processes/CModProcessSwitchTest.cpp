#include "RateTestSupport.h"

#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModProcessSwitchDef.h"

namespace tml::processtest {
namespace {

using audiotest::utf8;

class ProcessSwitchTest : public RateGraphTest {
protected:
    // host -> switch -> recorder on one channel.
    struct Chain {
        HostInput* host;
        CModProcessSwitch* sw;
        Recorder* recorder;
    };
    Chain chain(CObject* definition, const char* name = "sw", int32_t element = 0) {
        Chain c{make<HostInput>(), create<CModProcessSwitch>(definition, name, element), make<Recorder>()};
        c.host->addLink(c.sw, 0, 0);
        c.sw->addLink(c.recorder, 0, 0);
        c.host->open(1);
        return c;
    }
    // Pushes n samples of a ramp starting at value first and runs the switch and the recorder.
    std::vector<int32_t> run(Chain& c, int32_t n, double first) {
        Signal s(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) s[size_t(i)] = first + i;
        std::vector<int32_t> pushed;
        for (KOLMAHandle h : c.host->push({s}, 0, n)) pushed.push_back(kolmaSlotOf(h));
        c.sw->process();
        c.recorder->process();
        return pushed;
    }
    std::vector<std::string> childNames(const CModProcessSwitch* sw) {
        std::vector<std::string> out;
        for (const CNamedObjectEntry* entry : sw->stages)
            out.push_back(utf8(entry->name) + (entry->process ? "" : " (none)"));
        return out;
    }
};

// The process list's items, their errors (items counted from 0, empty items skipped) and the
// child names they give.
TEST_F(ProcessSwitchTest, TheProcessListIsParsedWithItsErrors) {
    struct Case {
        const char* list;
        const char* defChildName;
        std::string message;
        std::vector<std::pair<int32_t, std::string>> entries;
    };
    const Case cases[] = {
        {"0:.mod1;;1:.mod2=fir;", "mod", "", {{0, "mod"}, {1, "fir"}}},
        {"0x10:.mod1;#11:.mod2;$1a:.mod1;7:.mod2=", "", "", {{7, ""}, {16, ""}, {17, ""}, {26, ""}}},
        {"", "mod", "", {}},
        {"0:.mod1;1.mod2", "", "No index delimiter ':' found in item #1.", {}},
        {";;0:.mod1;-1:.mod2", "", "Invalid index value '-1' in item #1.", {}},
        {" 1:.mod1", "", "Invalid index value ' 1' in item #0.", {}},
        {"x:.mod1", "", "Invalid index value 'x' in item #0.", {}},
        {"0:.mod1;0x0:.mod2", "", "Duplicate index value '0x0' used in item #1.", {}},
        {"0:.mod3", "", "Unable to find object '.mod3'", {}},
        {"0:^", "", "Incompatible type of object '^'", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string name = "sw" + std::to_string(n++);
        CObject* d = switchDef(audio, name.c_str(),
                               {{"process-list", c.list}, {"def-child-name", c.defChildName}}, 0, 0);
        const std::string message = finish(d);
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        if (!c.message.empty()) continue;
        const auto* def = dynamic_cast<CModProcessSwitchDef*>(d);
        std::vector<std::pair<int32_t, std::string>> entries;
        for (auto it = def->processMap.begin(); it != def->processMap.end(); ++it) {
            entries.emplace_back(it->key(), utf8(it->value().childName));
            EXPECT_NE(it->value().definition, nullptr);
        }
        EXPECT_EQ(entries, c.entries);
    }
}

// The first block builds the selected chain; a change of "index" rebuilds it at the sample where
// it falls due, the very block carrying the change flowing through the new child; an index without
// an entry takes "def-index"; a change of "count" alone rebuilds too.
TEST_F(ProcessSwitchTest, ASelectionChangeRebuildsTheChainAtItsSample) {
    CObject* d = switchDef(audio, "filter", kSwitchAttributes, 1, 5);
    ASSERT_EQ(finish(d), "");
    Chain c = chain(d, "modMain.sw");
    EXPECT_TRUE(c.sw->stages.isEmpty());
    const std::vector<int32_t> pushed = run(c, 64, 1.0);
    EXPECT_EQ(childNames(c.sw), (std::vector<std::string>{"modMain.sw.mod"}));
    EXPECT_EQ(c.sw->currentIndex, 0);
    EXPECT_EQ(c.recorder->inputLatency, 1);
    EXPECT_EQ(c.recorder->slots, pushed); // no copy on the way through

    change(lp, 1.0, 100 / 44100.0);
    run(c, 64, 65.0);
    EXPECT_EQ(c.recorder->inputLatency, 5);
    change(lp, 2.0, 200 / 44100.0); // no entry: "def-index" 0
    run(c, 128, 129.0);
    EXPECT_EQ(c.sw->currentIndex, 2);
    EXPECT_EQ(c.recorder->inputLatency, 1);
    change(count, 3.0, 300 / 44100.0);
    run(c, 128, 257.0);
    change(count, 3.0, 350 / 44100.0); // unchanged values leave the chain alone
    run(c, 64, 385.0);
    EXPECT_EQ(c.sw->currentCount, 3);
    EXPECT_EQ(childNames(c.sw), (std::vector<std::string>{"modMain.sw.mod"}));
    destroyAll();
    EXPECT_EQ(stageLog(), (std::vector<std::string>{
                              "modMain.sw.mod first=1 t=0.000000000 n=100",
                              "modMain.sw.mod first=101 t=0.002267574 n=100",
                              "modMain.sw.mod first=201 t=0.004535147 n=100",
                              "modMain.sw.mod first=301 t=0.006802721 n=148",
                          }));
}

// The all-pass bank chains count - element - 1 copies bound to the elements after the switch's;
// with no entry for the index nor for "def-index" the switch has no children and its input reaches
// the consumers unchanged.
TEST_F(ProcessSwitchTest, BankLengthAndTheEmptyChain) {
    CObject* bank =
        switchDef(audio, "bank", {{"process-list", "0:.mod1"}, {"is-allpass-bank", "true"}}, 0, 0);
    ASSERT_EQ(finish(bank), "");
    Chain c = chain(bank, "bank", 0);
    change(count, 5.0, 0.0);
    run(c, 16, 1.0);
    ASSERT_EQ(c.sw->stages.count(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c.sw->stageAt(k)->elementIndex, k + 1);
        EXPECT_EQ(utf8(c.sw->stages[k]->name), "bank");
    }
    EXPECT_EQ(c.recorder->channels[0].size(), 16u);

    CObject* none = switchDef(audio, "none", {{"process-list", "1:.mod1"}, {"def-index", "3"}}, 4, 0);
    ASSERT_EQ(finish(none), "");
    Chain e = chain(none, "none");
    const std::vector<int32_t> pushed = run(e, 32, 1.0);
    EXPECT_TRUE(e.sw->stages.isEmpty());
    EXPECT_EQ(e.recorder->slots, pushed);
    EXPECT_EQ(e.recorder->inputLatency, 0);
}

// A child that fails its init is logged and kept in the chain; a place where no child could be
// made stays empty and the chain links around it, so the switch passes its input on and rebuilds
// normally afterwards.
TEST_F(ProcessSwitchTest, AFailedChildIsLoggedAndTheChainLinksAroundIt) {
    for (Broken broken : {Broken::Init, Broken::NoProcess}) {
        SCOPED_TRACE(int(broken));
        const std::string name = broken == Broken::Init ? "init" : "none";
        CObject* d = switchDef(audio, name.c_str(), kSwitchAttributes, 3, 5, broken);
        ASSERT_EQ(finish(d), "");
        logtest::LogRecorder log;
        Chain c = chain(d, name.c_str());
        change(lp, 0.0, 0.0);
        const std::vector<int32_t> pushed = run(c, 32, 1.0);
        ASSERT_EQ(c.sw->stages.count(), 1);
        if (broken == Broken::Init) {
            EXPECT_TRUE(log.contains("The stage refuses."));
            ASSERT_NE(c.sw->stageAt(0), nullptr);
            EXPECT_EQ(c.recorder->inputLatency, 3);
        } else {
            EXPECT_TRUE(log.contains("Not enough source parameters 1"));
            EXPECT_EQ(c.sw->stageAt(0), nullptr);
            EXPECT_EQ(c.recorder->inputLatency, 0);
        }
        EXPECT_EQ(c.recorder->slots, pushed);
        change(lp, 1.0, 32 / 44100.0);
        run(c, 32, 33.0);
        ASSERT_NE(c.sw->stageAt(0), nullptr);
        EXPECT_EQ(c.recorder->inputLatency, 5);
        change(lp, 0.0, 64 / 44100.0);
        run(c, 32, 65.0);
        EXPECT_EQ(c.recorder->channels[0].size(), 96u);
        destroyAll();
    }
}

} // namespace
} // namespace tml::processtest
