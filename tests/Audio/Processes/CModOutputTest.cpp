#include "ModuleTestSupport.h"

#include "Audio/Processes/CModOutput.h"

namespace tml::processtest {
namespace {

using OutputTest = ModuleTest;

// The plug-in core's loop over the output process: takes every block that is there.
void drain(CAudioProcessBase* output) {
    while (output->beginBlock()) {
        output->time += output->blockSamples * output->samplePeriod;
        if (output->endBlock()) break;
    }
}

// The latency arriving at the output is written into the environment at each input format change,
// and only then.
TEST_F(OutputTest, TheOutputReportsTheGraphLatencyOnFormatChanges) {
    auto* host = make<HostInput>();
    auto* stage = make<Relay>(25);
    auto* output = create<CModOutput>(makeDef("audio:modOutput", "modOutput", {}), "modOutput");
    ASSERT_NE(output, nullptr);
    host->addLink(stage, 0, 0);
    stage->addLink(output, 0, 0);
    env->latency = -1;
    host->open(2);
    host->push({Signal(16, 0.0), Signal(16, 0.0)}, 0, 16);
    stage->process();
    output->process(); // the core drives the loop, not the process
    EXPECT_EQ(env->latency.load(), -1);
    drain(output);
    EXPECT_EQ(env->latency.load(), 25);

    env->latency = 3;
    host->push({Signal(16, 0.0), Signal(16, 0.0)}, 0, 16);
    stage->process();
    drain(output);
    EXPECT_EQ(env->latency.load(), 3); // no format change: untouched

    host->open(2, 44100.0, 5);
    host->push({Signal(16, 0.0), Signal(16, 0.0)}, 0, 16);
    stage->process();
    drain(output);
    EXPECT_EQ(env->latency.load(), 30);
}

} // namespace
} // namespace tml::processtest
