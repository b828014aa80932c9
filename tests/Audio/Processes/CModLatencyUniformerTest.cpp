/*
 * Checks the parsing and searching of a text table that maps sample rates to target latencies, and
 * then a module that delays its channels to the target found there. The fixture chains a host, the
 * uniformer and a recorder; each test pushes a known signal and reads the delay off the recorder's
 * samples. The uniformer has to process a block before the recorder does, because the recorder
 * picks up what the uniformer has put out.
 */
#include "ModuleTestSupport.h"

#include "Audio/Processes/CModLatencyUniformer.h"
#include "Audio/Processes/CModLatencyUniformerDef.h"
#include "Core/LogTestSupport.h"

#include <string>
#include <vector>

namespace tml::processtest {
namespace {

// Every rate shares the target 502, so the delay expected at a listed rate is 502 minus the
// arriving latency.
const char* const kShippedTable =
    "44100=502;48000=502;88200=502;96000=502;176400=502;192000=502;352800=502;384000=502";

// Keeps the order of the table, so a comparison with the expected pairs also checks the order of
// the entries.
std::vector<std::pair<int32_t, int32_t>> entries(const CLatencyDef& table) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CLatencyEntry& e : table.latencies) out.emplace_back(e.sampleRate, e.latency);
    return out;
}

TEST(LatencyTableTest, ReadsWellFormedPartsAndSkipsTheRest) {
    using Entries = std::vector<std::pair<int32_t, int32_t>>;
    // A part needs a rate and a latency, both above 0. "0x", "#" and "$" mark hexadecimal, so
    // "#10=$a" gives 16 and 10. Repeated "=" count as one and a third value is ignored, but a
    // stray letter or a leading space drops the part.
    const struct {
        const char* text;
        Entries expected;
    } cases[] = {
        {"44100=502", {{44100, 502}}},
        {"44100==502", {{44100, 502}}},
        {"0x10=5", {{16, 5}}},
        {"#10=$a", {{16, 10}}},
        {"44100=502=7", {{44100, 502}}},
        {"=502;44100=;44100", {}},
        {"44100=-1;0=5;-44100=5", {}},
        {"44100=5x2; 44100=5", {}},
        {";;96000=10;;44100=20;", {{96000, 10}, {44100, 20}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CLatencyDef table;
        table.parseLatencies(CString(c.text));
        EXPECT_EQ(entries(table), c.expected);
    }
    // Searched in text order: the first entry at or above the rate wins.
    CLatencyDef table;
    table.parseLatencies(CString("96000=10;44100=20;44100=30"));
    EXPECT_EQ(table.findLatency(44100)->latency, 10);
    // The second parse has to replace the first: a leftover 96000=10 would still win for 44100 and
    // would also answer 44101.
    table.parseLatencies(CString("44100=20;44100=30"));
    EXPECT_EQ(table.findLatency(44100)->latency, 20);
    EXPECT_EQ(table.findLatency(44101), nullptr);
}

class UniformerTest : public ModuleTest {
protected:
    // Host -> uniformer "main.uniformer" -> recorder, the host's channels at a rate and latency.
    CModLatencyUniformer* build(const char* table, double rate, int32_t latency, int channels = 1) {
        auto* d = makeDef<CModLatencyUniformerDef>("audio:modLatencyUniformer", "uniformer",
                                                   {{"latencies", table}, {"is-smooth-update", "false"}}, {});
        host = make<HostInput>();
        CModLatencyUniformer* uniformer = create<CModLatencyUniformer>(d, "main.uniformer");
        recorder = make<Recorder>();
        host->addLink(uniformer, 0, 0);
        uniformer->addLink(recorder, 0, 0);
        host->open(channels, rate, latency);
        return uniformer;
    }
    // An impulse at sample 0 of n samples on every channel, in blocks of 300.
    void impulse(CModLatencyUniformer* uniformer, size_t n) {
        // The blocks of 300 are shorter than the delay of 502, so the impulse has to survive in
        // the line from one call to the next and comes out at sample 202 of the second block.
        Signal s(n, 0.0);
        s[0] = 1.0;
        std::vector<Signal> signals(size_t(host->outputChannelCount), s);
        for (size_t at = 0; at < n; at += 300) {
            host->push(signals, at, int32_t(std::min<size_t>(300, n - at)));
            uniformer->process();
            recorder->process();
        }
    }
    // Gives -1 when nothing is queued at the recorder, which keeps a missing block apart from a
    // latency of 0.
    int32_t latencyOut() {
        const CAudioProcessPort* port = recorder->findPort(0);
        return port && port->channelCount ? port->channels[0].block.latency : -1;
    }
    // The first of equal peaks wins, and a silent or empty signal gives 0. A result of 0 therefore
    // proves an undelayed impulse only together with a check of the sample's value.
    static size_t peak(const Signal& s) {
        size_t at = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::fabs(s[i]) > std::fabs(s[at])) at = i;
        return at;
    }

    HostInput* host = nullptr;
    Recorder* recorder = nullptr;
};

// Whatever latency arrives (up to the target), the signal leaves at the table's target; above the
// target it passes undelayed at the latency it has, which is what the module declares.
TEST_F(UniformerTest, DelaysEachChannelToTheTargetLatency) {
    // An arriving latency of 116 leaves 502 - 116 = 386 samples to add. The rate 22050 is not
    // listed and takes the 44100 entry, the first one above it; 400000 lies above the last entry
    // and finds none, so the latency 7 passes unchanged.
    const struct {
        double rate;
        int32_t arriving;
        size_t peakAt;
        int32_t declared;
        const char* log;
    } cases[] = {
        {44100.0, 0, 502, 502, nullptr},
        {44100.0, 116, 386, 502, nullptr},
        {44100.0, 502, 0, 502, nullptr},
        {44100.0, 600, 0, 600, "Too high latency 600 at sample rate 44100.000000 in LatencyUniformer"},
        {22050.0, 0, 502, 502, nullptr},
        {48000.0, 39, 463, 502, nullptr},
        {400000.0, 7, 0, 7, "Unsupported sample rate 400000.000000 in LatencyUniformer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.arriving << " in");
        restart();
        // Starts recording before the chain is built, so messages logged while the host opens are
        // caught too.
        logtest::LogRecorder log;
        CModLatencyUniformer* uniformer = build(kShippedTable, c.rate, c.arriving, 2);
        impulse(uniformer, 1500);
        ASSERT_EQ(recorder->channels.size(), 2u);
        for (const Signal& channel : recorder->channels) {
            EXPECT_EQ(peak(channel), c.peakAt);
            EXPECT_EQ(channel[c.peakAt], 1.0);
        }
        EXPECT_EQ(latencyOut(), c.declared);
        // The message is expected twice, once for each of the two channels.
        if (c.log)
            EXPECT_EQ(log.lines(), std::vector<std::string>(2, c.log));
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

// A rate of 44100.5 rounds past 44100 to the 48000 entry.
TEST_F(UniformerTest, RateRoundsBeforeTheSearch) {
    CModLatencyUniformer* uniformer = build("44100=10;48000=20", 44100.5, 0);
    impulse(uniformer, 100);
    EXPECT_EQ(peak(recorder->channels[0]), 20u);
}

// A reset empties the lines: the output restarts with the delay's worth of zeros, the delay kept.
TEST_F(UniformerTest, ResetEmptiesTheLineAndKeepsTheDelay) {
    CModLatencyUniformer* uniformer = build("44100=100", 44100.0, 0);
    const Signal ones(600, 1.0);
    // Fills the delay line with ones; if the reset left them there, the next output would start
    // with 1.0 instead of zeros.
    host->push({ones}, 0, 600);
    uniformer->process();
    recorder->process();
    uniformer->reset();
    // Drops what was recorded before the reset, so index 0 below is the first sample after it.
    recorder->channels[0].clear();
    host->push({ones}, 0, 300);
    uniformer->process();
    recorder->process();
    const Signal& out = recorder->channels[0];
    ASSERT_EQ(out.size(), 300u);
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(out[i], i < 100 ? 0.0 : 1.0) << i;
}

} // namespace
} // namespace tml::processtest
