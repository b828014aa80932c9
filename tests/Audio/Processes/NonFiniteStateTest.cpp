// The modules with recursive kernel state check it after every block: running values that are no
// longer numbers are restarted and counted in the environment's nonFiniteStates, so that one bad
// block does not leave a module writing NaN from then on.
#include "ModuleTestSupport.h"

#include "Audio/KOLMA/KOLMATriodeKernels.h"
#include "Audio/Processes/CModTriode2.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

class NonFiniteStateTest : public ModuleTest {};

TEST_F(NonFiniteStateTest, ANonFiniteStateIsRestartedAndCounted) {
    struct Case {
        const char* name;
        const char* tag;
        Attributes attributes;
        std::vector<std::pair<const char*, double>> params;
        // Feeds a NaN sample; otherwise the state itself is spoilt before the bad block.
        bool nanInput;
    };
    const std::vector<Case> cases = {
        {"envelope follower",
         "audio:modAlphaEnv",
         {},
         {{"attack", 0.01}, {"release", 0.1}, {"inverse", 1.0}},
         true},
        {"RMS detector", "audio:modRMS", {}, {{"freq", 1000.0}, {"type", 1.0}}, true},
        {"biquad cascade",
         "audio:modFilterIIR",
         {{"gen-array", "shared::audio.fltarray.std"}},
         {{"index", 1.0}, {"freq", 200.0}, {"gain", 2.0}, {"bw", 1.0}},
         true},
        {"half-band filter",
         "audio:modFilterIIR",
         {{"gen-array", "shared::audio.fltarray.hbf-steep5"}},
         {{"index", 2.0}},
         true},
        {"triode stage", "audio:modTriode2", {}, {}, false},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::vector<const char*> keys;
        for (const auto& [key, value] : c.params) {
            keys.push_back(key);
            defineParam("main.module", key, {value});
        }
        CAudioProcessDefBase* d = makeDef(c.tag, "module", c.attributes, keys);
        auto* process = create<CAudioProcessBase>(d, "main.module");
        auto* host = make<HostInput>();
        auto* recorder = make<Recorder>();
        host->addLink(process, 0, 0);
        process->addLink(recorder, 0, 0);
        host->open(1);
        const int64_t before = processEnv.counters.nonFiniteStates.load();

        Signal signal = sine(440.0, 44100.0, 4 * 256);
        for (double& v : signal) v = 0.25 + 0.5 * v * v;
        if (c.nanInput) signal[256 + 100] = nan;
        const std::vector<Signal> signals{signal};
        for (size_t at = 0; at < signal.size(); at += 256) {
            if (!c.nanInput && at == 256) {
                auto* triode = static_cast<CModTriode2*>(process);
                auto* module = static_cast<CModTriode2Module*>(triode->moduleEntries[0]->module);
                static_cast<CKOLMATriodeState*>(context->slotData(module->stateHandle))->plate = nan;
            }
            play(host, process, recorder, signals, at, 256);
            EXPECT_EQ(processEnv.counters.nonFiniteStates.load() - before, at < 256 ? 0 : 1)
                << "block at " << at;
        }
        const Signal& out = recorder->channels[0];
        ASSERT_EQ(out.size(), signal.size());
        for (size_t i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
        // The block after the bad one is clean again.
        for (size_t i = 512; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
    }
}

} // namespace
} // namespace tml::processtest
