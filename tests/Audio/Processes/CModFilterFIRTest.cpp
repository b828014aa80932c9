#include "../Filters/FilterTestSupport.h"
#include "ModuleTestSupport.h"

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModFilterFIRDef.h"
#include "Core/LogTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

// What the recording generator was given at its last call.
struct Seen {
    int calls = 0;
    std::vector<double> values;
    std::vector<double> points;
};
Seen& seen() {
    static Seen record;
    return record;
}

// A generator that records its values and points data and designs a three-tap FIR filter.
class RecordingGen : public CAudioFilterGen {
public:
    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override {
        Seen& record = seen();
        ++record.calls;
        record.values.assign(values, values + valueCount);
        double size = 0.0, count = 0.0, count2 = 0.0;
        findValue(values, valueCount, valueIndex, "element-size", size);
        findValue(values, valueCount, valueIndex, "element-count", count);
        findValue(values, valueCount, valueIndex, "element-count2", count2);
        const auto* points = static_cast<const double*>(reserved);
        record.points.clear();
        if (points) record.points.assign(points, points + size_t(size * (count + count2)));
        CAudioFilterStage* stage = stages.addStage();
        for (double tap : {0.25, 0.5, 0.25}) stage->b.add(tap);
        stages.latency += 1;
    }
};

const CClassTagEntry* recordingRows() {
    static const CClassTagEntry rows[] = {
        classRow<RecordingGen>("test:fltgen-record"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class FilterFIRTest : public ModuleTest {
protected:
    // A definition of the resampler filters' form on the FIR low-pass array, and its process with
    // its parameters (one value per group).
    CModFilterFIR* makeFilter(const char* processName, double count, double latency, double fixsr,
                              double length, double freq, double power,
                              const char* genArray = "shared::audio.fltarray.firlp") {
        CModFilterFIRDef* d = makeDef<CModFilterFIRDef>(
            "audio:modFilterFIR", "fir",
            {{"gen-array", genArray}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
            {"count", "index", "latency", "fixsr", "length", "freq", "power"});
        defineParam(processName, "count", {count});
        defineParam(processName, "index", {0.0});
        defineParam(processName, "latency", {latency});
        defineParam(processName, "fixsr", {fixsr});
        defineParam(processName, "length", {length});
        defineParam(processName, "freq", {freq});
        defineParam(processName, "power", {power});
        return create<CModFilterFIR>(d, processName);
    }
    // The FIR low-pass generator's taps and delay.
    std::vector<double> taps(double rate, double length, double freq, double power, int32_t* delay) {
        const auto* generator =
            dynamic_cast<const CAudioFilterGen*>(shared->findObject(CString("audio.flt.firlp")));
        filtertest::Stages stages = filtertest::generate(
            *generator, rate, filtertest::Values{{"length", length}, {"freq", freq}, {"power", power}});
        *delay = stages->latency;
        return filtertest::arrayOf(stages->stages[0]->b);
    }
};

// The output is the input convolved with the generated taps, the generator's delay plus N_0 late,
// and the output reports the input's latency plus both; "latency" 0 (B = 1) gives N_0 = 2.
TEST_F(FilterFIRTest, FiltersAndReportsTheEngineLatency) {
    struct Case {
        double latency, fixsr, rate;
        int32_t n0;
    };
    int n = 0;
    for (const Case& c :
         {Case{7.0, 0.0, 44100.0, 128}, Case{0.0, 0.0, 44100.0, 2}, Case{3.0, 1.0, 88200.0, 8}}) {
        SCOPED_TRACE(c.latency);
        const std::string name = "case" + std::to_string(n++) + ".fir";
        CModFilterFIR* fir = makeFilter(name.c_str(), 1.0, c.latency, c.fixsr, 0.001, 10000.0, 1.0);
        auto* host = make<HostInput>();
        auto* recorder = make<Recorder>();
        host->addLink(fir, 0, 0);
        fir->addLink(recorder, 0, 0);
        host->open(1, c.rate, 100);
        Signal input(2048, 0.0);
        const size_t t = 700;
        input[t] = 1.0;
        for (size_t at = 0; at < input.size(); at += 256) play(host, fir, recorder, {input}, at, 256);

        int32_t delay = 0;
        const std::vector<double> h = taps(c.fixsr >= 0.5 ? 44100.0 : c.rate, 0.001, 10000.0, 1.0, &delay);
        ASSERT_GT(delay, 0);
        EXPECT_EQ(fir->outputChannels[0].latency, 100 + delay + c.n0);
        EXPECT_EQ(recorder->findPort(0)->channels[0].block.latency, 100 + delay + c.n0);
        const Signal& out = recorder->channels[0];
        ASSERT_EQ(out.size(), input.size());
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            const long j = long(i) - long(t) - c.n0;
            const double expected = j >= 0 && j < long(h.size()) ? h[size_t(j)] : 0.0;
            worst = std::max(worst, std::abs(out[i] - expected));
        }
        EXPECT_LT(worst, 1e-12);
    }
}

// A filter longer than a handle reaches into one buffer (90149 taps: "power" 2) is copied into runs
// and convolved whole.
TEST_F(FilterFIRTest, ALongFilterIsConvolvedWhole) {
    CModFilterFIR* fir = makeFilter("main.fir", 1.0, 9.0, 0.0, 0.5, 10788.0, 2.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(fir, 0, 0);
    fir->addLink(recorder, 0, 0);
    host->open(1);
    int32_t delay = 0;
    const std::vector<double> h = taps(44100.0, 0.5, 10788.0, 2.0, &delay);
    ASSERT_GT(h.size(), size_t(65536)); // doubles one handle reaches
    Signal input(h.size() + 1024, 0.0);
    const size_t t = 100;
    input[t] = 1.0;
    for (size_t at = 0; at < input.size(); at += 512)
        play(host, fir, recorder, {input}, at, int32_t(std::min<size_t>(512, input.size() - at)));
    EXPECT_EQ(fir->outputChannels[0].latency, delay + 512);
    const Signal& out = recorder->channels[0];
    double worst = 0.0, largest = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const long j = long(i) - long(t) - 512;
        const double expected = j >= 0 && j < long(h.size()) ? h[size_t(j)] : 0.0;
        worst = std::max(worst, std::abs(out[i] - expected));
        largest = std::max(largest, std::abs(expected));
    }
    EXPECT_LE(worst / largest, 1e-12);
}

// Two generated FIR filters cannot be combined: the line is logged and the worker has no filter (the
// input block is handed on with the input's latency); no slot is released that was not taken.
TEST_F(FilterFIRTest, TwoFIRStagesLeaveNoFilter) {
    logtest::LogRecorder log;
    CModFilterFIR* fir = makeFilter("main.fir", 2.0, 7.0, 0.0, 0.001, 10000.0, 0.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(fir, 0, 0);
    fir->addLink(recorder, 0, 0);
    host->open(1, 44100.0, 40);
    const Signal input(512, 0.5);
    const std::vector<KOLMAHandle> pushed = host->push({input}, 0, 512);
    fir->process();
    recorder->process();
    EXPECT_TRUE(log.contains("FIR filter combining was not implemented yet!"));
    EXPECT_EQ(static_cast<CModFilterFIRModule*>(fir->moduleEntries[0]->module)->filterState, nullptr);
    EXPECT_EQ(fir->outputChannels[0].latency, 40);
    ASSERT_EQ(recorder->slots.size(), 1u);
    EXPECT_EQ(recorder->slots[0], kolmaSlotOf(pushed[0]));
    EXPECT_EQ(recorder->channels[0], input);
}

// No filter, the input handed on: "count" 0, a generator array that does not exist (logged), no FIR
// stage designed (a frequency of 0).
TEST_F(FilterFIRTest, WithoutAFilterTheInputPassesThrough) {
    struct Case {
        double count, freq;
        const char* genArray;
    };
    logtest::LogRecorder log;
    int n = 0;
    for (const Case& c : {Case{0.0, 10000.0, "shared::audio.fltarray.firlp"},
                          Case{1.0, 10000.0, "shared::audio.fltarray.none"},
                          Case{1.0, 0.0, "shared::audio.fltarray.firlp"}}) {
        const std::string name = "case" + std::to_string(n++) + ".fir";
        SCOPED_TRACE(name);
        CModFilterFIR* fir = makeFilter(name.c_str(), c.count, 7.0, 0.0, 0.001, c.freq, 0.0, c.genArray);
        auto* host = make<HostInput>();
        auto* recorder = make<Recorder>();
        host->addLink(fir, 0, 0);
        fir->addLink(recorder, 0, 0);
        host->open(1, 44100.0, 12);
        const Signal input(256, -0.25);
        const std::vector<KOLMAHandle> pushed = host->push({input}, 0, 256);
        fir->process();
        recorder->process();
        EXPECT_EQ(fir->outputChannels[0].latency, 12);
        ASSERT_EQ(recorder->slots.size(), 1u);
        EXPECT_EQ(recorder->slots[0], kolmaSlotOf(pushed[0]));
    }
    EXPECT_TRUE(log.contains("The 'gen-array' 'shared::audio.fltarray.none' not found in 'case1.fir'."));
}

// A reset primes the convolver again from the next block's first sample: from that block on, a
// constant input comes out multiplied by the taps' sum.
TEST_F(FilterFIRTest, ResetPrimesFromTheNextBlock) {
    CModFilterFIR* fir = makeFilter("main.fir", 1.0, 6.0, 0.0, 0.001, 10000.0, 0.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(fir, 0, 0);
    fir->addLink(recorder, 0, 0);
    host->open(1);
    const Signal input = sine(3000.0, 44100.0, 1024);
    for (size_t at = 0; at < 1024; at += 256) play(host, fir, recorder, {input}, at, 256);
    fir->reset();
    const Signal constant(512, 0.75);
    for (size_t at = 0; at < 512; at += 128) play(host, fir, recorder, {constant}, at, 128);
    int32_t delay = 0;
    double sum = 0.0;
    for (double tap : taps(44100.0, 0.001, 10000.0, 0.0, &delay)) sum += tap;
    const Signal& out = recorder->channels[0];
    ASSERT_EQ(out.size(), 1536u);
    for (size_t i = 1024; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.75 * sum, 1e-12) << i;
}

class FilterFIRPointsTest : public FilterFIRTest {
protected:
    void SetUp() override { setUpModules({recordingRows()}); }
};

// Point lists reach the generator as one gathered block, with their element size and counts among
// the values after the generator parameters.
TEST_F(FilterFIRPointsTest, PointListsAreGatheredForTheGenerator) {
    seen() = Seen();
    object(shared, "test:fltgen-record", "recorder", {});
    CObject* array = object(shared, "audio:fltgen-array", "recorders", {});
    object(array, "audio:fltgen-array-item", "item", {{"fltgen", "shared::recorder"}, {"index", "0"}});
    ASSERT_EQ(audiotest::takeMessage(array->initChilds()), "");
    CModFilterFIRDef* d =
        makeDef<CModFilterFIRDef>("audio:modFilterFIR", "fir", {{"gen-array", "shared::recorders"}},
                                  {"count", "index", "latency", "fixsr", "points", "freq", "points2"});
    for (const char* key : {"count", "index", "latency", "fixsr"})
        defineParam("main.fir", key, {key[0] == 'c' ? 1.0 : 0.0});
    defineRows("main.fir", "points", 2, {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}});
    defineParam("main.fir", "freq", {500.0});
    defineRows("main.fir", "points2", 2, {{7.0, 8.0, 9.0, 10.0}});
    auto* fir = create<CModFilterFIR>(d, "main.fir");
    auto* host = make<HostInput>();
    host->addLink(fir, 0, 0);
    host->open(1, 44100.0, 5);
    host->push({Signal(64, 0.0)}, 0, 64);
    fir->process();

    EXPECT_EQ(seen().calls, 1);
    // points, freq, points2 (their first components), then element-size, element-count and
    // element-count2.
    EXPECT_EQ(seen().values, (std::vector<double>{1.0, 500.0, 7.0, 2.0, 3.0, 2.0}));
    EXPECT_EQ(seen().points, (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}));
    // The three taps make the filter: the input's latency, the generator's delay and N_0 = 2 ("latency" 0).
    EXPECT_EQ(fir->outputChannels[0].latency, 5 + 1 + 2);
}

// One filter without point lists is designed once for the process: another worker of the same
// design takes the kept taps without asking the generator and filters alike; other values are
// designed anew.
TEST_F(FilterFIRPointsTest, ADesignIsMadeOnceAndKept) {
    seen() = Seen();
    object(shared, "test:fltgen-record", "recorder", {});
    CObject* array = object(shared, "audio:fltgen-array", "recorders", {});
    object(array, "audio:fltgen-array-item", "item", {{"fltgen", "shared::recorder"}, {"index", "0"}});
    ASSERT_EQ(audiotest::takeMessage(array->initChilds()), "");
    CModFilterFIRDef* d =
        makeDef<CModFilterFIRDef>("audio:modFilterFIR", "fir", {{"gen-array", "shared::recorders"}},
                                  {"count", "index", "latency", "fixsr", "freq"});
    struct Run {
        Signal out;
        int32_t latency;
    };
    auto run = [&](const char* name, double freq) {
        for (const char* key : {"count", "index", "latency", "fixsr"})
            defineParam(name, key, {key[0] == 'c' ? 1.0 : 0.0});
        defineParam(name, "freq", {freq});
        auto* fir = create<CModFilterFIR>(d, name);
        auto* host = make<HostInput>();
        auto* recorder = make<Recorder>();
        host->addLink(fir, 0, 0);
        fir->addLink(recorder, 0, 0);
        host->open(1, 44100.0, 5);
        Signal input(64, 0.0);
        input[10] = 1.0;
        play(host, fir, recorder, {input}, 0, 64);
        return Run{recorder->channels[0], fir->outputChannels[0].latency};
    };
    const Run first = run("a.fir", 500.0);
    EXPECT_EQ(seen().calls, 1);
    const Run again = run("b.fir", 500.0);
    EXPECT_EQ(seen().calls, 1) << "the kept design serves";
    EXPECT_EQ(again.latency, first.latency);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(first.latency, 5 + 1 + 2);
    EXPECT_EQ(first.out[10 + 2 + 1], 0.5);
    run("c.fir", 600.0);
    EXPECT_EQ(seen().calls, 2);
}

} // namespace
} // namespace tml::processtest
