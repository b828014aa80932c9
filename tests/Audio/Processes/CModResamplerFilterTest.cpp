#include "RateTestSupport.h"

#include "Audio/Processes/CModResampler.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tml::processtest {
namespace {

// The shipped oversampling chains with their real filter stages.
class ResamplerFilterTest : public RateGraphTest {
protected:
    // host -> upsampler [-> downsampler] -> recorder at the factor of "Oversampling" mode.
    void build(double mode, bool withDownsampler) {
        change(oversampling, mode, 0.0);
        host = make<HostInput>();
        up = create<CModResampler>(upDef, "modMain.modUpsampler");
        recorder = make<Recorder>();
        host->addLink(up, 0, 0);
        if (withDownsampler) {
            down = create<CModResampler>(downDef, "modMain.modDownsampler");
            up->addLink(down, 0, 0);
            down->addLink(recorder, 0, 0);
        } else {
            up->addLink(recorder, 0, 0);
        }
        host->open(1);
    }
    // The signal in blocks of 512 samples through the chain.
    void run(const Signal& in) {
        for (size_t at = 0; at < in.size(); at += 512) {
            host->push({in}, at, int32_t(std::min<size_t>(512, in.size() - at)));
            up->process();
            if (down) down->process();
            recorder->process();
        }
    }
    void SetUp() override {
        RateGraphTest::SetUp();
        shippedResamplerDefs();
        upDef = resamplerDef("up", true);
        downDef = resamplerDef("down", false);
    }

    CObject* upDef = nullptr;
    CObject* downDef = nullptr;
    HostInput* host = nullptr;
    CModResampler* up = nullptr;
    CModResampler* down = nullptr;
    Recorder* recorder = nullptr;
};

// |H| of the half-band filter 0.5 (A(z^2) + z^-1 B(z^2)) at a frequency relative to its rate,
// each branch a cascade of (k + z^-2) / (1 + k z^-2).
double halfbandMagnitude(const std::vector<double>& a, const std::vector<double>& b, double relative) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * relative);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> ha = 1.0, hb = 1.0;
    for (double k : a) ha *= (k + z2) / (1.0 + k * z2);
    for (double k : b) hb *= (k + z2) / (1.0 + k * z2);
    return std::abs(0.5 * (ha + z1 * hb));
}

// The amplitude of the component in DFT bin k of the last n samples.
double binAmplitude(const Signal& s, size_t n, size_t k) {
    std::complex<double> sum = 0.0;
    const size_t start = s.size() - n;
    for (size_t i = 0; i < n; ++i)
        sum += s[start + i] * std::polar(1.0, -2.0 * M_PI * double(k * i % n) / double(n));
    return 2.0 * std::abs(sum) / double(n);
}

// The default steep set ("hbf106t20") at 2x: after the upsampler a sine keeps the analytic
// pass-band gain and its image at fs - f lies at least 106 dB down up to 0.45 fs, exactly as the
// analytic response has it; after the downsampler the sine carries the response twice.
TEST_F(ResamplerFilterTest, TheHalfbandChainMatchesItsAnalyticResponse) {
    const std::vector<double> a{0.035832788431062100, 0.272040143396457710, 0.572057197235700250,
                                0.827124761997323770};
    const std::vector<double> b{0.134090141943066930, 0.424324871271868350, 0.706292142138639220,
                                0.941503094173755220};
    constexpr size_t kWindow = 4096; // input samples analysed, after as many to settle
    for (bool roundTrip : {false, true}) {
        for (size_t bin : {93, 929, 1393, 1672, 1843}) { // 1843 / 4096 = 0.45
            SCOPED_TRACE(bin);
            SCOPED_TRACE(roundTrip);
            destroyAll();
            down = nullptr;
            build(2.0, roundTrip);
            const double f = double(bin) * 44100.0 / kWindow;
            run(sine(f, 44100.0, 3 * kWindow));
            ASSERT_EQ(recorder->channels.size(), 1u);
            const Signal& out = recorder->channels[0];
            const double pass = halfbandMagnitude(a, b, f / 88200.0);
            if (!roundTrip) {
                ASSERT_EQ(out.size(), 6 * kWindow);
                EXPECT_EQ(recorder->sampleRate, 88200.0);
                const double image = binAmplitude(out, 2 * kWindow, kWindow - bin);
                const double expectedImage = halfbandMagnitude(a, b, (44100.0 - f) / 88200.0);
                EXPECT_NEAR(binAmplitude(out, 2 * kWindow, bin), pass, 1e-9);
                EXPECT_NEAR(image, expectedImage, 1e-10);
                EXPECT_LE(20.0 * std::log10(image), -106.0);
            } else {
                ASSERT_EQ(out.size(), 3 * kWindow);
                EXPECT_EQ(recorder->sampleRate, 44100.0);
                EXPECT_NEAR(binAmplitude(out, kWindow, bin), pass * pass, 1e-9);
            }
        }
    }
}

// With linear-phase oversampling the chain's latency at fs is 0, 386, 463 and 502 samples at 1x
// to 8x, and an impulse comes out exactly that late.
TEST_F(ResamplerFilterTest, TheLinearPhaseChainIsAsLateAsItReports) {
    change(lp, 1.0, 0.0);
    struct Case {
        double mode;
        int32_t latency;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 386}, Case{3, 463}, Case{4, 502}}) {
        SCOPED_TRACE(c.mode);
        destroyAll();
        build(c.mode, true);
        Signal impulse(4096, 0.0);
        impulse[1000] = 1.0;
        run(impulse);
        EXPECT_EQ(recorder->inputLatency, c.latency);
        const Signal& out = recorder->channels[0];
        ASSERT_EQ(out.size(), impulse.size());
        const auto peak = std::max_element(out.begin(), out.end(),
                                           [](double x, double y) { return std::fabs(x) < std::fabs(y); });
        EXPECT_EQ(peak - out.begin(), 1000 + c.latency);
        EXPECT_NEAR(*peak, c.latency == 0 ? 1.0 : 0.5, 0.5);
    }
}

// A filter stage whose generator array does not exist is refused when the resampler is created,
// before any audio could pass the stage unfiltered.
TEST_F(ResamplerFilterTest, AFilterStageWithoutItsGeneratorArrayIsAnError) {
    const std::pair<const char*, std::string> cases[] = {
        {"shared::audio.fltarray.nothing", "Name attribute 'gen-array' refers to a non-existent object"},
        {"shared::audio.flt.firlp", "Name attribute 'gen-array' refers to object"},
        {"", "Object name attribute 'gen-array' cannot be empty."},
    };
    CObject* d = shared->findObject(CString("audio.modResamplerFilterSteep.mod1"));
    ASSERT_NE(d, nullptr);
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        ASSERT_EQ(d->setAttribute(CString("gen-array"), CString(path), false), nullptr);
        const CString name("r");
        CAudioProcessBase* slot = nullptr;
        const std::string message =
            audiotest::takeMessage(dynamic_cast<CAudioProcessDefBase*>(upDef)->createProcess(
                &slot, &name, &processEnv, 0.0, 0, 0, false, false, false));
        processes.push_back(slot);
        EXPECT_EQ(message.substr(0, expected.size()), expected);
        destroyAll();
    }
}

} // namespace
} // namespace tml::processtest
