/*
 * Plays noise or sine blocks through an IIR filter process and checks its output against the same
 * biquad kernels driven by hand. A test builds the process on a generator array, links it between
 * a host input and a recorder, opens the host, then plays the signal block by block; a parameter
 * change is queued before the block in which it falls due. The expected signal comes from stages
 * designed by the same array item with the same values, run by one reference per stage. Where the
 * process only runs kernels the two must agree to the last bit, so the references use the same
 * 512-sample blocks and take new coefficients at the same sample.
 */
#include "../Filters/FilterTestSupport.h"
#include "FilterModuleTestSupport.h"

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/KOLMA/KOLMABiquadKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Core/LogTestSupport.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using filtertest::Values;

// The generator is seeded explicitly, so a test gets the same samples each time it runs; the
// values lie in [-1, 1).
Signal noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Signal s(n);
    for (double& v : s) v = value(random);
    return s;
}

// Compares the half-open range [from, to), which must lie within both signals; an empty range
// gives 0.
double maxDifference(const Signal& a, const Signal& b, size_t from, size_t to) {
    double worst = 0.0;
    for (size_t i = from; i < to; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// One biquad run through its kernels as a reference: initialised, updated and run in the blocks the
// caller chooses.
class BiquadReference {
public:
    // The state slot has to be acquired before apply, because the init kernel writes through
    // m_state. The kernel set comes from the stage itself, so the reference runs the kernels that
    // the design chose.
    BiquadReference(CKOLMAContext* context, const CAudioFilterStage& stage, double rate)
        : m_context(context), m_set(stage.kernelSet) {
        m_state = context->acquireSlot(m_set->stateSize);
        apply(stage, *m_set->initKernel, rate);
    }
    // The state slot is held for the reference's whole life, so the context must outlive it.
    ~BiquadReference() { m_context->releaseSlot(m_state); }
    // Hands new coefficients to the existing state, which keeps the filter's memory and lets the
    // kernel blend; building a new reference would start from silence instead.
    void update(const CAudioFilterStage& stage) { apply(stage, *m_set->updateKernel, 0.0); }
    // Filters input[from, to) in blocks of at most 512 samples, appending to out.
    void run(const Signal& input, size_t from, size_t to, Signal& out) {
        // The state carries over between blocks and between calls, so run(0, 1024) followed by
        // run(1024, 4096) is one continuous filtering with a place for an update in between. The
        // last block may be shorter than 512.
        for (size_t at = from; at < to; at += 512) {
            const int32_t n = int32_t(std::min<size_t>(512, to - at));
            // Slots are sized in bytes, 8 for each double.
            const KOLMAHandle in = m_context->acquireSlot(n * 8);
            const KOLMAHandle y = m_context->acquireSlot(n * 8);
            std::copy(input.begin() + long(at), input.begin() + long(at) + n, m_context->slotSamples(in));
            emitKernel(m_context, *m_set->processKernel, n, 0.0, {y, m_state, in});
            // The samples are copied out before the slot is released, since the context may hand a
            // released slot out again.
            out.insert(out.end(), m_context->slotSamples(y), m_context->slotSamples(y) + n);
            m_context->releaseSlot(in);
            m_context->releaseSlot(y);
        }
    }

private:
    // Shared by initialising and updating, which differ in the kernel and in the rate passed to
    // it. The state comes first in the handle list, then the coefficients.
    void apply(const CAudioFilterStage& stage, const CKOLMAKernelDesc& kernel, double rate) {
        const KOLMAHandle coefficients = m_context->acquireSlot(5 * 8);
        double* c = m_context->slotSamples(coefficients);
        // The kernel gets one packed run of five numbers, all of b and then all of a. The slot has
        // room for exactly five doubles, so a stage may not hold more than that in total.
        for (double b : stage.b) *c++ = b;
        for (double a : stage.a) *c++ = a;
        emitKernel(m_context, kernel, 5, rate, {m_state, coefficients});
        m_context->releaseSlot(coefficients);
    }

    CKOLMAContext* m_context;
    const CKOLMAFilterKernelSet* m_set;
    KOLMAHandle m_state;
};

class FilterIIRTest : public FilterModuleTest {
protected:
    // A definition of the "modVintInput" form on a generator array, and its process with its four
    // parameters (one value per group).
    CModFilterIIR* makeBand(const char* processName, const char* genArray, double index, double freq,
                            double gain, double bw) {
        // Only "index" is listed in "smooth-update-params". A change of it cross-fades to a new
        // worker, while a change of "freq" updates the running worker in place; the two change
        // tests below rely on this difference.
        CModFilterIIRDef* d = makeDef<CModFilterIIRDef>(
            "audio:modFilterIIR", "band",
            {{"gen-array", genArray}, {"smooth-update-params", "index"}, {"xfade-length", "0.015"}},
            {"index", "freq", "gain", "bw"});
        // Kept so that a test can change a parameter later. Another call overwrites them, so they
        // belong to the process made last.
        params[0] = defineParam(processName, "index", {index});
        params[1] = defineParam(processName, "freq", {freq});
        params[2] = defineParam(processName, "gain", {gain});
        params[3] = defineParam(processName, "bw", {bw});
        return create<CModFilterIIR>(d, processName);
    }
    // The stages of an item of a generator array in the shared fixture.
    filtertest::Stages stagesOf(const char* array, int32_t item, double freq, double gain, double bw,
                                double rate = 44100.0) {
        // Tries the name below "audio.fltarray." first and then directly below "audio.", so "std"
        // and "keyfilters" can both be given by their short names.
        auto* generators = dynamic_cast<CAudioFilterGenArray*>(
            shared->findObject(CString((std::string("audio.fltarray.") + array).c_str())));
        if (!generators)
            generators = dynamic_cast<CAudioFilterGenArray*>(
                shared->findObject(CString((std::string("audio.") + array).c_str())));
        EXPECT_NE(generators, nullptr);
        return filtertest::generate(*generators->getItemGen(item), rate, Values::fgb(freq, gain, bw),
                                    context.get());
    }
    // An entry is a channel's current worker, so this is valid once a block has been processed.
    // After an index change it returns the new worker, not the one fading out. The cast is
    // unchecked and relies on the process being an IIR one.
    CModFilterIIRModule* worker(CModFilterIIR* process, int entry = 0) {
        return static_cast<CModFilterIIRModule*>(process->moduleEntries[entry]->module);
    }

    CAudioParam* params[4] = {};
};

// The index rounds halves away from zero; an index outside the array, or the bypass item, hands the
// input block itself on.
TEST_F(FilterIIRTest, IndexRoundsHalvesAwayFromZero) {
    struct Case {
        double index;
        int32_t item; // -1: pass-through
    };
    const Signal input = noise(1536, 7);
    int n = 0;
    // 2.5 tells the rounding rule apart: halves away from zero give 3, halves to even would give
    // 2. 5.49 stays at item 5, while 5.5 becomes 6 and leaves the array; -0.5 becomes -1, also
    // outside, and 0.0 selects the bypass item.
    for (const Case& c :
         {Case{2.5, 3}, Case{5.49, 5}, Case{1.5, 2}, Case{-0.5, -1}, Case{0.0, -1}, Case{5.5, -1}}) {
        SCOPED_TRACE(c.index);
        // All cases share one fixture, so each process needs a name of its own for its parameters.
        const std::string name = "case" + std::to_string(n++) + ".band";
        CModFilterIIR* band = makeBand(name.c_str(), "shared::audio.fltarray.std", c.index, 2000.0, 2.0, 1.0);
        auto* host = make<HostInput>();
        auto* recorder = make<Recorder>();
        host->addLink(band, 0, 0);
        band->addLink(recorder, 0, 0);
        host->open(1);
        std::vector<KOLMAHandle> pushed;
        for (size_t at = 0; at < input.size(); at += 512) {
            pushed = host->push({input}, at, 512);
            band->process();
            recorder->process();
        }
        ASSERT_EQ(recorder->channels.size(), 1u);
        const Signal& out = recorder->channels[0];
        if (c.item < 0) {
            // Passing through means that no filter state was made, not that a neutral filter ran.
            // Comparing slots then shows that the block was handed on without a copy; pushed holds
            // the last block's handles, hence slots.back().
            EXPECT_TRUE(worker(band)->states.isEmpty());
            EXPECT_EQ(recorder->slots.back(), kolmaSlotOf(pushed[0])) << "the input block itself";
            EXPECT_EQ(out, input);
            continue;
        }
        EXPECT_EQ(worker(band)->currentIndex, c.item);
        filtertest::Stages stages = stagesOf("std", c.item, 2000.0, 2.0, 1.0);
        ASSERT_EQ(stages->stages.count(), 1);
        BiquadReference reference(context.get(), *stages->stages[0], 44100.0);
        Signal expected;
        reference.run(input, 0, input.size(), expected);
        EXPECT_EQ(maxDifference(out, expected, 0, input.size()), 0.0);
    }
}

// A change of a generator parameter keeps the worker and its state: the updater starts the
// biquad's own blend of 0.025 s (1103 samples at 44100 Hz) at the block where the change is due.
TEST_F(FilterIIRTest, FrequencyChangeBlendsTheRunningState) {
    CModFilterIIR* band = makeBand("main.band", "shared::audio.fltarray.std", 4.0, 1000.0, 1.0, 1.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(band, 0, 0);
    band->addLink(recorder, 0, 0);
    host->open(1);
    const Signal input = noise(4096, 3);
    play(host, band, recorder, {input}, 0, 512);
    play(host, band, recorder, {input}, 512, 512);
    // The worker and its state handle are remembered before the change, so that the checks after
    // it can show that both were kept and not rebuilt with equal contents.
    CModFilterIIRModule* before = worker(band);
    ASSERT_EQ(before->states.count(), 1);
    const KOLMAHandle state = before->states[0].handle;
    // Due at sample 1024, the first sample of the block played next, so the whole block already
    // belongs to the blend.
    change(params[1], 0, 3000.0, 1024);
    play(host, band, recorder, {input}, 1024, 512);
    EXPECT_EQ(worker(band), before);
    EXPECT_TRUE(band->fadingEntries.isEmpty());
    ASSERT_EQ(before->states.count(), 1);
    EXPECT_EQ(before->states[0].handle, state);
    const auto* biquad = static_cast<const CKOLMABiquadState*>(context->slotData(state));
    // 0.025 s at 44100 Hz is 1102.5 samples, rounded up to 1103. One block of 512 has run since
    // the change, which leaves 591.
    EXPECT_EQ(biquad->fadeLength, 1103);
    EXPECT_EQ(biquad->fadeRemaining, 1103 - 512);
    for (size_t at = 1536; at < input.size(); at += 512) play(host, band, recorder, {input}, at, 512);

    filtertest::Stages low = stagesOf("std", 4, 1000.0, 1.0, 1.0);
    filtertest::Stages high = stagesOf("std", 4, 3000.0, 1.0, 1.0);
    BiquadReference reference(context.get(), *low->stages[0], 44100.0);
    Signal expected;
    reference.run(input, 0, 1024, expected);
    // The update must fall between the two runs, at sample 1024; at another sample the blend would
    // be shifted and the exact comparison would fail.
    reference.update(*high->stages[0]);
    reference.run(input, 1024, input.size(), expected);
    EXPECT_EQ(maxDifference(recorder->channels[0], expected, 0, input.size()), 0.0);
    // Not a jump: during the blend the output differs from both filters.
    Signal newOnly;
    BiquadReference fresh(context.get(), *high->stages[0], 44100.0);
    fresh.run(input, 0, input.size(), newOnly);
    // The blend covers samples 1024 to 2126, so this range lies well inside it.
    EXPECT_GT(maxDifference(recorder->channels[0], newOnly, 1100, 1200), 1e-3);
}

// A change of the index cross-fades over "xfade-length" (0.015 s: 662 samples) from the old
// worker's filter to a fresh worker's, which starts from silence at the change.
TEST_F(FilterIIRTest, IndexChangeCrossFadesToAFreshFilter) {
    CModFilterIIR* band = makeBand("main.band", "shared::audio.fltarray.std", 1.0, 1000.0, 4.0, 1.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(band, 0, 0);
    band->addLink(recorder, 0, 0);
    host->open(1);
    const Signal input = noise(4096, 5);
    play(host, band, recorder, {input}, 0, 512);
    play(host, band, recorder, {input}, 512, 512);
    change(params[0], 0, 4.0, 1024);
    play(host, band, recorder, {input}, 1024, 512);
    // 0.015 s at 44100 Hz is 661.5 samples, rounded up to 662. The first block uses 512 of them,
    // so the old worker is still fading here; the remaining 150 run out in the block at 1536,
    // after which the list is empty.
    EXPECT_EQ(band->xfadeSamples, 662);
    EXPECT_EQ(band->fadingEntries.count(), 1);
    for (size_t at = 1536; at < input.size(); at += 512) play(host, band, recorder, {input}, at, 512);
    EXPECT_TRUE(band->fadingEntries.isEmpty());
    EXPECT_EQ(worker(band)->currentIndex, 4);

    filtertest::Stages peak = stagesOf("std", 1, 1000.0, 4.0, 1.0);
    filtertest::Stages low = stagesOf("std", 4, 1000.0, 4.0, 1.0);
    // The 1024 leading zeros keep fresh aligned with the input, because run appends: fresh[i] is
    // then the new filter's output for sample i.
    Signal old, fresh(1024, 0.0);
    BiquadReference oldFilter(context.get(), *peak->stages[0], 44100.0);
    // The old filter keeps receiving input while it fades out, so its reference runs on past the
    // change.
    oldFilter.run(input, 0, input.size(), old);
    BiquadReference newFilter(context.get(), *low->stages[0], 44100.0);
    newFilter.run(input, 1024, input.size(), fresh);
    const Signal& out = recorder->channels[0];
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < out.size(); ++i) {
        double expected = old[i];
        if (i >= 1024 + 662) {
            expected = fresh[i];
        } else if (i >= 1024) {
            // Raised-cosine weight of the new filter: 0 at sample 1024, 0.5 at 1355 (331 of 662),
            // and it would reach 1 at 1686, where the branch above takes over. The two weights add
            // up to 1.
            const double w = 0.5 - 0.5 * std::cos(M_PI * double(i - 1024) / 662.0);
            expected = w * fresh[i] + (1.0 - w) * old[i];
        }
        ASSERT_NEAR(out[i], expected, 1e-9) << "sample " << i;
    }
}

// A peaking band's measured magnitude (a least-squares fit of the steady sine at the output) is the
// analytic response: 1 at low frequencies, the band's gain at its frequency.
TEST_F(FilterIIRTest, PeakingBandMeasuresItsResponse) {
    const double f0 = 1000.0, gain = 4.0, bw = 1.0, rate = 44100.0;
    CModFilterIIR* band = makeBand("main.band", "shared::audio.fltarray.std", 1.0, f0, gain, bw);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(band, 0, 0);
    band->addLink(recorder, 0, 0);
    const std::vector<double> frequencies = {30.0, 300.0, 707.0, 1000.0, 1414.0, 5000.0, 15000.0};
    std::vector<Signal> inputs;
    // Each frequency gets its own channel, so one pass measures all of them, each through a worker
    // of its own.
    for (double f : frequencies) inputs.push_back(sine(f, rate, 32768));
    host->open(int(frequencies.size()));
    for (size_t at = 0; at < 32768; at += 512) play(host, band, recorder, inputs, at, 512);
    ASSERT_EQ(band->moduleEntries.count(), int(frequencies.size()));

    filtertest::Stages stages = stagesOf("std", 1, f0, gain, bw);
    for (size_t c = 0; c < frequencies.size(); ++c) {
        const double w = 2.0 * M_PI * frequencies[c] / rate;
        // y ~ a sin(wn) + b cos(wn) over the second half.
        double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
        // The first half is left out so that the filter's start-up transient has died away before
        // the fit.
        for (size_t i = 16384; i < 32768; ++i) {
            const double s = std::sin(w * double(i)), k = std::cos(w * double(i)),
                         y = recorder->channels[c][i];
            ss += s * s;
            cc += k * k;
            sc += s * k;
            ys += y * s;
            yc += y * k;
        }
        // Solves the 2x2 normal equations. The cross term sc must stay in, since the window need
        // not hold whole periods: at 30 Hz, 16384 samples are about 11.15 periods, so sine and
        // cosine are not orthogonal over it.
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        // The amplitude regardless of the phase shift the filter adds. It is compared directly
        // with a gain, so the input sines must have amplitude 1.
        const double measured = std::hypot(a, b);
        const double analytic = filtertest::biquadGain(*stages->stages[0], frequencies[c], rate);
        EXPECT_NEAR(measured, analytic, 1e-9 * analytic) << frequencies[c] << " Hz";
        // Exact comparison of doubles works here because the frequencies are the unchanged
        // literals of the list.
        if (frequencies[c] == f0) {
            EXPECT_NEAR(measured, gain, 1e-6);
        }
        if (frequencies[c] == 30.0) {
            EXPECT_NEAR(measured, 1.0, 0.01);
        }
    }
}

// A generator array that does not exist: the line names the path and the process, and every channel
// is handed on as it is.
TEST_F(FilterIIRTest, AMissingGeneratorArrayIsLoggedAndPassesThrough) {
    // Installed before the process is made, so a line logged during creation is caught as well as
    // one logged while processing.
    logtest::LogRecorder log;
    CModFilterIIR* band = makeBand("main.band", "shared::audio.fltarray.none", 1.0, 1000.0, 4.0, 1.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(band, 0, 0);
    band->addLink(recorder, 0, 0);
    host->open(2);
    const Signal input = noise(512, 1);
    const std::vector<KOLMAHandle> pushed = host->push({input, input}, 0, 512);
    band->process();
    recorder->process();
    EXPECT_TRUE(log.contains("The 'gen-array' 'shared::audio.fltarray.none' not found in 'main.band'."));
    ASSERT_EQ(recorder->slots.size(), 2u);
    // Both channels carry the same samples, so only the slots can show that each channel got its
    // own block back.
    EXPECT_EQ(recorder->slots[0], kolmaSlotOf(pushed[0]));
    EXPECT_EQ(recorder->slots[1], kolmaSlotOf(pushed[1]));
    EXPECT_EQ(recorder->channels[1], input);
}

// A serial item runs its two stages in a chain; a reset restarts both from silence with the same
// coefficients.
TEST_F(FilterIIRTest, ResetRestartsTheChainedStagesFromSilence) {
    CModFilterIIR* band = makeBand("main.band", "shared::audio.keyfilters", 6.0, 2000.0, 1.0, 1.0);
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(band, 0, 0);
    band->addLink(recorder, 0, 0);
    host->open(1);
    const Signal input = noise(2048, 9);
    for (size_t at = 0; at < 1024; at += 512) play(host, band, recorder, {input}, at, 512);
    ASSERT_EQ(worker(band)->states.count(), 2);
    // Falls between the blocks at 512 and 1024, so sample 1024 is the first one filtered from a
    // cleared state.
    band->reset();
    for (size_t at = 1024; at < 2048; at += 512) play(host, band, recorder, {input}, at, 512);

    filtertest::Stages stages = stagesOf("keyfilters", 6, 2000.0, 1.0, 1.0);
    ASSERT_EQ(stages->stages.count(), 2);
    // The run from 0 covers the start and the one from 1024 the restart. Both references are built
    // anew in each pass, so the second pass matches only if the reset cleared the memory of both
    // stages.
    for (size_t from : {size_t(0), size_t(1024)}) {
        BiquadReference first(context.get(), *stages->stages[0], 44100.0);
        BiquadReference second(context.get(), *stages->stages[1], 44100.0);
        // Padding with from zeros keeps sample positions equal to the input's; the second stage
        // reads middle starting at index from.
        Signal middle(from, 0.0), expected(from, 0.0);
        first.run(input, from, from + 1024, middle);
        second.run(middle, from, from + 1024, expected);
        EXPECT_EQ(maxDifference(recorder->channels[0], expected, from, from + 1024), 0.0) << from;
    }
}

} // namespace
} // namespace tml::processtest
