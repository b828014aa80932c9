// The kernels' faster forms against their reference forms through the whole effect: on program
// material, at every oversampling factor, with and without the vintage path, the output of every
// form the processor has stays within 1e-6 of full scale (-120 dBFS) of the reference forms'.
#include "../KOLMA/KernelTestSupport.h"
#include "VstTestHost.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr double kFormsRate = 48000.0;
constexpr int32_t kFormsBlock = 64;
// Half a second at 48000 Hz, and 24000 / 64 = 375 whole blocks. render() processes whole blocks
// only, so a length that is no multiple of kFormsBlock would give more samples than the test's
// size check accepts.
constexpr int64_t kFormsLength = 24000;

// Program material, one channel: a kick every quarter second, a bass line, a chord that swells and
// noise hits every eighth of a second; the right channel's parts are shifted. Peaks near 0.9.
double formsProgramSample(int channel, int64_t i) {
    // Time comes from the absolute sample index and nothing is kept between calls, so each render
    // gets the same input however it is cut into blocks.
    const double t = double(i) / kFormsRate, pi = 3.141592653589793;
    // Seconds since the last kick and the last noise hit. The offset brings the right channel's
    // hits forward: its beat returns to 0 at t = 0.22, the left's at t = 0.25.
    const double beat = std::fmod(t + 0.03 * channel, 0.25), hit = std::fmod(t + 0.01 * channel, 0.125);
    // The frequency term starts at 50 + 80 = 130 and sinks towards 50, while the level falls to
    // 0.5 * exp(-7.5), about 0.0003, by the end of a quarter second, so the jump back to beat 0 is
    // tiny.
    const double kick =
        0.5 * std::exp(-beat * 30.0) * std::sin(2.0 * pi * (50.0 + 80.0 * std::exp(-beat * 40.0)) * beat);
    const double bass =
        0.15 * (0.6 + 0.4 * std::sin(2.0 * pi * 0.7 * t)) * std::sin(2.0 * pi * 110.0 * t + channel);
    const double swell = 0.5 + 0.5 * std::sin(2.0 * pi * 1.3 * t);
    double chord = 0.0;
    for (double f : {220.0, 277.2, 329.6}) chord += std::sin(2.0 * pi * f * t + 0.5 * channel);
    // The noise is hashed from the sample index and channel, not drawn from a generator, so it
    // repeats exactly in each render. The products rely on unsigned arithmetic wrapping.
    uint32_t seed = uint32_t(i) * 2654435761u + uint32_t(channel) * 40503u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    seed ^= seed >> 15;
    // Dividing by 2^32 maps the hash to the range from -0.5 to just below 0.5.
    const double noise = double(seed) / 4294967296.0 - 0.5;
    return kick + bass + 0.08 * swell * chord + 0.3 * std::exp(-hit * 80.0) * noise;
}

constexpr int kStageCounts[3] = {3, 1, 2};

// One row of the case table at the end of the file. Rows are filled by position, so reordering the
// bools would change what they mean without a compile error; a new field belongs last, with a
// default.
struct FormsCase {
    // Becomes the last part of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    // The normalised "Oversmp" value (1x 0.25, 2x 0.5, 4x 0.75, 8x 1).
    float oversampling;
    bool linearPhase, vintage, feedback, unlinked;
    // The number of valve stages changes while the program plays: 2, 3, 1, then 2 again.
    bool stageCountChanges = false;
};

class KernelFormsOutputTest : public VstTest, public ::testing::WithParamInterface<FormsCase> {
protected:
    static int32_t paramIndex(AEffect* effect, const std::string& name) {
        for (int32_t i = 0; i < effect->numParams; ++i)
            if (text(effect, effGetParamName, i) == name) return i;
        return -1;
    }
    void setParam(AEffect* effect, const std::string& name, float value) {
        const int32_t index = paramIndex(effect, name);
        // A failed check leaves only this helper, before an index of -1 reaches the effect;
        // render() carries on and the failure stays recorded.
        ASSERT_GE(index, 0) << name;
        effect->setParameter(effect, index, value);
    }
    void setHostParam(AEffect* effect, const char* path, double value) {
        CAudioParam* param = object(effect)->paramCollector()->getParam(CString(path));
        ASSERT_NE(param, nullptr) << path;
        object(effect)->setHostParam(param, value, false, 0.0);
    }

    // The stereo output of the case's settings on the program, in blocks of kFormsBlock.
    std::vector<std::vector<double>> render(const FormsCase& c) {
        // Both channels exist from the start, so after a failed make() the caller can still index
        // them and stops at its size check.
        std::vector<std::vector<double>> result(2);
        AEffect* effect = make();
        // ASSERT macros return without a value and would not compile in this method, hence EXPECT
        // and a return by hand.
        EXPECT_NE(effect, nullptr);
        if (!effect) return result;
        VstSpeakerArrangement in{}, out{};
        in.numChannels = out.numChannels = 2;
        // The input arrangement travels in the integer argument, the output one in the pointer.
        // Two channels match the two pointers each way that processing gets below.
        EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kFormsRate));
        dispatch(effect, effSetBlockSize, 0, kFormsBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        dispatch(effect, effMainsChanged, 0, 1);
        setHostParam(effect, "plugin.modMain.lp-oversampling-enable", c.linearPhase ? 1.0 : 0.0);
        // Written for the unlinked cases only; the others keep the linking the effect starts with,
        // while the switches around it are set both ways.
        if (c.unlinked) setHostParam(effect, "plugin.modMain.modOrlanCompressor.modLeveler.linking", 0.0);
        setParam(effect, "Oversmp", c.oversampling);
        setParam(effect, "1Vintag", c.vintage ? 1.0f : 0.0f);
        setParam(effect, "1Fback", c.feedback ? 1.0f : 0.0f);
        // Deep reduction with fast times, so the gain computer's knee and both laws of the
        // envelope are crossed all the time.
        setParam(effect, "1Thresh", 0.35f);
        setParam(effect, "1Ratio", 0.6f);
        setParam(effect, "1Attack", 0.1f);
        setParam(effect, "1Releas", 0.1f);
        std::vector<double> inData[2], outData[2];
        double* inPointers[2];
        double* outPointers[2];
        for (int ch = 0; ch < 2; ++ch) {
            inData[ch].assign(size_t(kFormsBlock), 0.0);
            // The start value lies far outside full scale, so a sample left unwritten in the first
            // block reads as -7 and not as plausible silence.
            outData[ch].assign(size_t(kFormsBlock), -7.0);
            inPointers[ch] = inData[ch].data();
            outPointers[ch] = outData[ch].data();
        }
        for (int64_t at = 0; at < kFormsLength; at += kFormsBlock) {
            if (c.stageCountChanges && at % (kFormsLength / 4) == 0 && at > 0)
                setHostParam(effect, "plugin.modMain.modOrlanCompressor.corvane-params.count",
                             double(kStageCounts[at / (kFormsLength / 4) - 1]));
            for (int ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < kFormsBlock; ++i)
                    inData[ch][size_t(i)] = formsProgramSample(ch, at + i);
            effect->processDoubleReplacing(effect, inPointers, outPointers, kFormsBlock);
            for (int ch = 0; ch < 2; ++ch)
                result[size_t(ch)].insert(result[size_t(ch)].end(), outData[ch].begin(), outData[ch].end());
        }
        close(effect);
        return result;
    }
};

TEST_P(KernelFormsOutputTest, FasterFormsStayWithinAMillionthOfFullScale) {
    const FormsCase& c = GetParam();
    std::vector<std::vector<double>> reference;
    {
        // The inner braces end this form's scope before the loop below selects the others.
        kolmatest::ScopedKernelForm form(KOLMAKernelForm::reference);
        reference = render(c);
    }
    // Ends the test when the reference render gave nothing, since there would be no samples to
    // compare.
    ASSERT_EQ(reference[0].size(), size_t(kFormsLength));
    for (KOLMAKernelForm f : kolmatest::availableKernelForms()) {
        if (f == KOLMAKernelForm::reference) continue;
        SCOPED_TRACE(kolmaKernelFormName(f));
        // Selected before render() makes its effect, so the effect's creation and all of its
        // blocks fall under the same form.
        kolmatest::ScopedKernelForm form(f);
        const std::vector<std::vector<double>> output = render(c);
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<double>& r = reference[size_t(ch)];
            const std::vector<double>& y = output[size_t(ch)];
            ASSERT_EQ(y.size(), r.size());
            double peak = 0.0, worst = 0.0;
            size_t worstAt = 0;
            for (size_t i = 0; i < r.size(); ++i) {
                peak = std::max(peak, std::fabs(r[i]));
                const double d = std::fabs(y[i] - r[i]);
                if (!(d <= worst)) worst = d, worstAt = i;
            }
            // Two silent outputs would agree perfectly; the reference's peak shows that there was
            // a signal to compare.
            EXPECT_GT(peak, 0.05) << "the program passes, channel " << ch;
            // The sample index leads to the block: sample 1000 lies in block 1000 / 64 = 15,
            // counted from 0, which covers samples 960 to 1023.
            EXPECT_LE(worst, 1e-6) << "channel " << ch << ", sample " << worstAt;
        }
    }
}

// The four bools in a row are linearPhase, vintage, feedback and unlinked. The function at the end
// names each test after its row, so a single case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(
    ProgramMaterial, KernelFormsOutputTest,
    ::testing::Values(FormsCase{"Plain1x", 0.25f, false, false, false, false},
                      FormsCase{"Plain2x", 0.5f, false, false, false, false},
                      FormsCase{"Plain4x", 0.75f, false, false, false, false},
                      FormsCase{"Plain8x", 1.0f, false, false, false, false},
                      FormsCase{"Plain4xLinearPhase", 0.75f, true, false, false, false},
                      FormsCase{"Vintage1x", 0.25f, false, true, false, false},
                      FormsCase{"Vintage2x", 0.5f, false, true, false, false},
                      FormsCase{"Vintage4x", 0.75f, false, true, false, false},
                      FormsCase{"Vintage8x", 1.0f, false, true, false, false},
                      FormsCase{"Feedback2x", 0.5f, false, false, true, false},
                      FormsCase{"UnlinkedFeedbackVintage2x", 0.5f, false, true, true, true},
                      FormsCase{"VintageStageCountChanges1x", 0.25f, false, true, false, false, true},
                      FormsCase{"Unlinked1x", 0.25f, false, false, false, true}),
    [](const ::testing::TestParamInfo<FormsCase>& info) { return std::string(info.param.name); });

} // namespace
