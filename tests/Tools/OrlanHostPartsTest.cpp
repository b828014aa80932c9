// The parts of orlan-host that work without a plug-in: sound files through libsndfile, levels and
// gain reduction, the command line, the drum loop, the child-process runner and the latency ledger.
#include "host/HostChild.h"
#include "host/HostDrums.h"
#include "host/HostInfo.h"
#include "host/HostLatencyLedger.h"
#include "host/HostLevels.h"
#include "host/HostOptions.h"
#include "host/HostWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

using namespace orlanhost;

namespace {

// Fixture that gives each test a fresh directory under /tmp, so files written by one test cannot
// be read by another, and removes it with its contents afterwards.
class HostWavFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a string literal.
        char pattern[] = "/tmp/orlan-host-wav-XXXXXX";
        // A failure here returns from SetUp and googletest skips the test body. m_dir is set only
        // after success, so it names a directory that this fixture created.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string m_dir;
};

// Three channels of distinct content, with samples at and beyond full scale.
Audio testAudio() {
    // Each channel stresses something different: a smooth sine up to 0.9, a seven-step pattern
    // from -0.5 to about 0.357 whose sevenths have no exact binary form, and a ramp that ends near
    // 0.001. On the ramp about 30 neighbouring samples fall within one 16-bit step of 1/32768.
    // Because the contents differ, swapped or wrongly interleaved channels also show up.
    Audio audio;
    audio.sampleRate = 48000.0;
    audio.resize(3, 1000);
    for (size_t i = 0; i < 1000; ++i) {
        audio.channels[0][i] = std::sin(0.01 * double(i)) * 0.9;
        audio.channels[1][i] = double(i % 7) / 7.0 - 0.5;
        audio.channels[2][i] = 1e-6 * double(i);
    }
    // Exactly full scale is not above it, so these two samples take the ordinary tolerance check.
    // A 16-bit file can hold at most 32767/32768 on the positive side, which is off by 2^-15, just
    // the step allowed for that format.
    audio.channels[1][10] = 1.0;
    audio.channels[1][11] = -1.0;
    // Beyond full scale the formats part ways: the floating-point ones must return 1.5, while the
    // integer ones must return about 1.0.
    audio.channels[2][20] = 1.5;
    audio.channels[2][21] = -1.5;
    return audio;
}

TEST_F(HostWavFile, RoundTripsEachSampleFormat) {
    const Audio audio = testAudio();
    struct Case {
        WavFormat format;
        // A step of 0 demands bit-exact samples. For Float32 it is the rounding bound of a 24-bit
        // significand; for the integer formats it is one whole quantization step, which leaves
        // room for truncation as well as rounding.
        double step; // the largest rounding error allowed inside full scale
        bool clips;
    };
    const Case cases[] = {{WavFormat::Double64, 0.0, false},
                          {WavFormat::Float32, 0x1.0p-24, false},
                          {WavFormat::Pcm24, 0x1.0p-23, true},
                          {WavFormat::Pcm16, 0x1.0p-15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // The path is the same for each format, so every pass also has to replace the longer or
        // shorter file of the pass before.
        const std::string path = m_dir + "/audio.wav";
        std::string error;
        ASSERT_TRUE(writeWavFile(path, audio, c.format, error)) << error;
        Audio back;
        ASSERT_TRUE(readAudioFile(path, back, error)) << error;
        EXPECT_EQ(back.sampleRate, 48000.0);
        // The shape is asserted, not merely expected, because the loops below index 3 channels of
        // 1000 frames without further checks.
        ASSERT_EQ(back.channels.size(), 3u);
        ASSERT_EQ(back.frames(), 1000u);
        for (size_t ch = 0; ch < 3; ++ch) {
            for (size_t i = 0; i < 1000; ++i) {
                const double want = audio.channels[ch][i];
                const double got = back.channels[ch][i];
                if (std::fabs(want) > 1.0 && c.clips) {
                    // Integer samples stop at full scale instead of wrapping round.
                    EXPECT_NEAR(got, want > 0 ? 1.0 : -1.0, 2 * c.step) << ch << ":" << i;
                } else if (c.step == 0.0) {
                    EXPECT_EQ(got, want) << ch << ":" << i;
                } else {
                    // Only a format that does not clip scales its tolerance with the sample: 1.5
                    // in Float32 may be off by 1.5 * 2^-24, whereas values inside full scale and
                    // integer samples get the plain step.
                    EXPECT_LE(std::fabs(got - want), c.step * std::max(1.0, c.clips ? 1.0 : std::fabs(want)))
                        << ch << ":" << i;
                }
            }
        }
    }
}

TEST_F(HostWavFile, ReportsFilesItCannotReadOrWrite) {
    std::string error;
    Audio audio;
    // The message has to name the file, since the caller gets nothing else to tell which one
    // failed.
    EXPECT_FALSE(readAudioFile(m_dir + "/missing.wav", audio, error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. The text opens with the letters of a real RIFF tag, so a check of
    // the first four bytes alone would accept it.
    std::ofstream(m_dir + "/text.wav") << "RIFF? not really a sound file";
    // Without clearing, the message left by the missing file would satisfy the check for a
    // non-empty error.
    error.clear();
    EXPECT_FALSE(readAudioFile(m_dir + "/text.wav", audio, error));
    EXPECT_FALSE(error.empty());

    // A valid file cut short in its data is read no further than it goes, or refused.
    Audio whole = testAudio();
    ASSERT_TRUE(writeWavFile(m_dir + "/whole.wav", whole, WavFormat::Pcm16, error));
    // With a 44-byte header, 3 channels of 2 bytes leave 3044 bytes, or 500 of the 1000 frames,
    // while the header still announces all of them. A longer header would leave fewer frames,
    // hence the upper bound below instead of an exact count.
    std::filesystem::resize_file(m_dir + "/whole.wav", 44 + 3 * 2 * 500);
    Audio cut;
    error.clear();
    if (readAudioFile(m_dir + "/whole.wav", cut, error)) {
        EXPECT_EQ(cut.channels.size(), 3u);
        EXPECT_LE(cut.frames(), 500u);
    } else {
        EXPECT_FALSE(error.empty());
    }

    Audio ragged = testAudio();
    // The middle channel now has 999 samples against 1000 in its neighbours. Interleaving needs
    // equal lengths, so the writer must refuse instead of reading past the end.
    ragged.channels[1].pop_back();
    EXPECT_FALSE(writeWavFile(m_dir + "/ragged.wav", ragged, WavFormat::Float32, error));
    EXPECT_NE(error.find("differ in length"), std::string::npos);
    // Audio without channels is refused too, and a missing parent folder is not created on the
    // way.
    EXPECT_FALSE(writeWavFile(m_dir + "/none.wav", Audio(), WavFormat::Float32, error));
    EXPECT_FALSE(writeWavFile(m_dir + "/no-such-folder/x.wav", whole, WavFormat::Float32, error));

    WavFormat format;
    EXPECT_TRUE(parseWavFormat("pcm24", format));
    EXPECT_EQ(format, WavFormat::Pcm24);
    // Format names are matched with their case.
    EXPECT_FALSE(parseWavFormat("PCM24", format));
}

// A 1 kHz tone computed for 44100 Hz, identical in all channels. 441 frames hold exactly ten
// periods, so any window of that length has the same RMS wherever it starts. The sample rate field
// is left as Audio sets it; only the phase uses 44100.
Audio sine(size_t frames, double amplitude, size_t channels = 2) {
    Audio audio;
    audio.resize(channels, frames);
    for (auto& channel : audio.channels)
        for (size_t i = 0; i < frames; ++i)
            channel[i] = amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 44100.0);
    return audio;
}

TEST(HostLevels, PeakRmsAndClipping) {
    const Levels full = measureLevels(sine(44100, 1.0));
    EXPECT_NEAR(full.peakDb, 0.0, 0.01);
    // The RMS of a sine is its amplitude over the square root of 2: 20 * log10(0.7071) = -3.0103
    // dB. Halving the amplitude below takes another 6.0206 dB off both peak and RMS.
    EXPECT_NEAR(full.rmsDb, -3.0103, 0.01);
    // The tone visits 441 evenly spaced phases, and the crest lies a quarter step away from the
    // nearest. The largest sample therefore stays about 6e-6 below 1.0, which keeps the count at
    // zero and is also why the peak is checked with a tolerance.
    EXPECT_EQ(full.clipped, 0u);
    const Levels half = measureLevels(sine(44100, 0.5));
    EXPECT_NEAR(half.peakDb, -6.0206, 0.01);
    EXPECT_NEAR(half.rmsDb, -9.0309, 0.01);
    // A sine of twice full scale lies above it two thirds of the time.
    EXPECT_NEAR(double(measureLevels(sine(44100, 2.0)).clipped), 2.0 * 44100.0 * 2.0 / 3.0, 2.0 * 441.0);

    // Silence has no finite level in decibels. It must come out as minus infinity, and dbText must
    // turn that into text instead of a number.
    Audio silence;
    silence.resize(2, 100);
    const Levels none = measureLevels(silence);
    // isinf accepts both signs, so the sign is tested separately.
    EXPECT_TRUE(std::isinf(none.peakDb) && none.peakDb < 0);
    EXPECT_EQ(dbText(none.rmsDb), "-inf");
    EXPECT_EQ(dbText(-3.0103), "-3.0");
    // A range of frames: the loud part alone.
    Audio step = silence;
    for (auto& channel : step.channels)
        for (size_t i = 50; i < 100; ++i) channel[i] = 0.25;
    // The end of the range is exclusive: frames 50 to 99 all hold 0.25, which is 20 * log10(0.25)
    // = -12.04 dB. Over all 100 frames half the energy is gone, 3.01 dB less.
    EXPECT_NEAR(measureLevels(step, 50, 100).rmsDb, -12.04, 0.01);
    EXPECT_NEAR(measureLevels(step).rmsDb, -15.05, 0.01);
}

TEST(HostLevels, GainReductionBelowTheLargestGain) {
    // The output is the input two blocks late, with a gain of 2 on the first half and 0.5 on the
    // second: 12 dB of reduction at most, 6 dB on average, whatever the make-up gain.
    const size_t window = 441, delay = 100;
    const Audio in = sine(window * 20, 0.5);
    Audio out;
    // The output is longer by the delay, so the last input window still has its full counterpart.
    out.resize(2, in.frames() + delay);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in.frames(); ++i)
            out.channels[c][i + delay] = in.channels[c][i] * (i < window * 10 ? 2.0 : 0.5);
    const GainReduction r = measureGainReduction(in, out, delay, window);
    // Windows 0 to 9 have a gain of +6.02 dB and windows 10 to 19 of -6.02 dB. Reduction is
    // counted down from the largest gain: 0 dB in ten windows and 12.04 dB in the other ten, which
    // averages 6.02 dB.
    EXPECT_EQ(r.windows, 20u);
    EXPECT_NEAR(r.maxGainDb, 6.02, 0.01);
    EXPECT_NEAR(r.minGainDb, -6.02, 0.01);
    EXPECT_NEAR(r.maxReductionDb, 12.04, 0.01);
    EXPECT_NEAR(r.meanReductionDb, 6.02, 0.01);

    // Without the delay the windows straddle the change and the measure is off.
    EXPECT_GT(std::fabs(measureGainReduction(in, out, 0, window).meanReductionDb - 6.02), 0.05);

    // Quiet windows are left out; with none loud enough there is nothing to report.
    Audio quiet = sine(window * 20, 0.0005);
    // At an amplitude of 0.0005 the tone has an RMS near -69 dB, below the level at which a window
    // is counted.
    EXPECT_EQ(measureGainReduction(quiet, quiet, 0, window).windows, 0u);
    // Only the left channel is made loud, for five windows; those five count although the right
    // channel stays quiet. Input and output are the same signal, so no reduction may appear.
    for (size_t i = 0; i < window * 5; ++i) quiet.channels[0][i] = 0.5;
    const GainReduction some = measureGainReduction(quiet, quiet, 0, window);
    EXPECT_EQ(some.windows, 5u);
    EXPECT_NEAR(some.maxReductionDb, 0.0, 1e-9);
    // An output silenced half way counts as a deep reduction there, not as windows left out.
    Audio halfSilent = in;
    for (auto& channel : halfSilent.channels) std::fill(channel.begin() + window * 10, channel.end(), 0.0);
    const GainReduction cut = measureGainReduction(in, halfSilent, 0, window);
    // Whether a window counts is decided by the input's level. Judging by the output would drop
    // the ten silenced windows and hide the deepest reduction.
    EXPECT_EQ(cut.windows, 20u);
    EXPECT_GT(cut.maxReductionDb, 100.0);
    // Signals of different channel counts are not compared.
    EXPECT_EQ(measureGainReduction(in, sine(window * 20, 0.5, 1), 0, window).windows, 0u);
}

// Parses into fresh options on each call, so nothing set by an earlier command line can carry over
// into the next check. An empty error means the line was accepted.
HostOptions parse(const std::vector<std::string>& args, std::string& error) {
    HostOptions options;
    error = parseHostOptions(args, options);
    return options;
}

TEST(HostOptions, ReadsEachMode) {
    std::string error;
    // No mode option is given, so the start-up mode must result. The two --setting options are
    // split by a --maker-setting to show that each list collects its own items in order, and
    // "empty=" shows that a setting may have an empty text.
    HostOptions o = parse({"--shared-data", "S.xml", "--ui-scale", "1.5", "--expect", "no-description",
                           "--setting", "lp-oversampling-enable=1", "--maker-setting", "force-2ch=true",
                           "--setting", "empty=", "lib.so"},
                          error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.mode, HostMode::StartUp);
    EXPECT_EQ(o.library, "lib.so");
    EXPECT_EQ(o.sharedData, "S.xml");
    EXPECT_EQ(o.uiScale, "1.5");
    EXPECT_EQ(o.expect, "no-description");
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(o.settings, (Items{{"lp-oversampling-enable", "1"}, {"empty", ""}}));
    EXPECT_EQ(o.makerSettings, (Items{{"force-2ch", "true"}}));

    // --process takes the two arguments after it as files and leaves lib.so at the end as the
    // library. The empty string after --host-product is a value in its own right, not a missing
    // one.
    o = parse({"--process",
               "in.wav",
               "out.wav",
               "--block",
               "7",
               "--precision",
               "double",
               "--param",
               "Thresh=0.25",
               "--param",
               "3=1",
               "--program",
               "Vocal",
               "--load-chunk",
               "a.fxp",
               "--save-chunk",
               "b.fxp",
               "--chunk",
               "bank",
               "--host-product",
               "",
               "--host-vendor",
               "Someone",
               "--host-version",
               "2300",
               "--offline",
               "--tempo",
               "90.5",
               "--format",
               "pcm24",
               "--arrange",
               "lib.so"},
              error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.mode, HostMode::Process);
    EXPECT_EQ(o.input, "in.wav");
    EXPECT_EQ(o.output, "out.wav");
    EXPECT_EQ(o.blockSize, 7);
    EXPECT_TRUE(o.doublePrecision);
    ASSERT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params[0].name, "Thresh");
    EXPECT_EQ(o.params[0].value, 0.25);
    // A left side made of digits is a parameter index: "3=1" gives index 3 with an empty name,
    // while "Thresh=0.25" is kept as a name.
    EXPECT_EQ(o.params[1].name, "");
    EXPECT_EQ(o.params[1].index, 3);
    EXPECT_EQ(o.params[1].value, 1.0);
    EXPECT_EQ(o.program, "Vocal");
    EXPECT_EQ(o.loadChunk, "a.fxp");
    EXPECT_EQ(o.saveChunk, "b.fxp");
    EXPECT_TRUE(o.bankChunk);
    EXPECT_EQ(o.hostProduct, "");
    EXPECT_EQ(o.hostVendor, "Someone");
    EXPECT_EQ(o.hostVersion, 2300);
    EXPECT_TRUE(o.offline);
    EXPECT_EQ(o.tempo, 90.5);
    EXPECT_EQ(o.outputFormat, WavFormat::Pcm24);
    EXPECT_TRUE(o.arrange);

    // A demo file is made without a library, so its absence is no error in this mode.
    o = parse({"--make-demo", "d.wav", "--seed", "9", "--seconds", "2", "--rate", "48000"}, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.mode, HostMode::MakeDemo);
    EXPECT_EQ(o.demoFile, "d.wav");
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.seconds, 2.0);
    EXPECT_EQ(o.sampleRate, 48000.0);

    // The library may also stand before the options. The --expect-info text is kept whole here;
    // compareInfo takes such a list apart.
    o = parse({"lib.so", "--check-info", "--expect-info", "numInputs=8,uniqueID=TmOC", "--frames", "100"},
              error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.mode, HostMode::Check);
    EXPECT_EQ(o.check, "info");
    EXPECT_EQ(o.expectInfo, "numInputs=8,uniqueID=TmOC");
    EXPECT_EQ(o.checkFrames, 100);

    o = parse({"--info", "lib.so"}, error);
    EXPECT_EQ(o.mode, HostMode::Info);
    o = parse({"--editor", "--idle-hz", "0", "--cycles", "100", "lib.so"}, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.mode, HostMode::Editor);
    // A rate of 0 is accepted, unlike the -1 in the rejected lines below, and has to survive as 0
    // instead of being taken for unset.
    EXPECT_EQ(o.idleHz, 0.0);
    EXPECT_EQ(o.cycles, 100);
    // Help lifts the need for a library; an empty command line is otherwise refused.
    o = parse({"--help"}, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(o.help);
    EXPECT_NE(std::string(hostHelpText()).find("--check-blocksizes"), std::string::npos);
}

TEST(HostOptions, RejectsBadCommandLines) {
    const struct {
        // Numbers must use up their whole text: "12x" and " 12" are refused, although strtol alone
        // would take the 12 from both, and the twenty-digit block size overflows 64 bits. A
        // parameter value of "nan" needs its own case because every ordered comparison with it is
        // false, so a test for "below 0 or above 1" would let it through.
        std::vector<std::string> args;
        // A fragment of the expected message, enough to tell which rule refused the line while the
        // rest of the wording stays free to change.
        const char* message;
    } cases[] = {
        {{}, "no library given"},
        {{"--info"}, "no library given"},
        {{"a.so", "b.so"}, "more than one library"},
        {{"--frobnicate", "a.so"}, "unknown option --frobnicate"},
        {{"--check-everything", "a.so"}, "unknown check"},
        {{"--info", "--check-all", "a.so"}, "more than one of"},
        {{"--editor", "--info", "a.so"}, "more than one of"},
        {{"--editor", "--idle-hz", "-1", "a.so"}, "--idle-hz needs"},
        {{"--editor", "--cycles", "0", "a.so"}, "--cycles needs"},
        {{"--process", "in.wav"}, "--process needs an input and an output"},
        {{"--make-demo", "d.wav", "a.so"}, "--make-demo takes no library"},
        {{"--make-demo"}, "--make-demo needs a file"},
        {{"--block", "0", "a.so"}, "--block needs"},
        {{"--block", "12x", "a.so"}, "--block needs"},
        {{"--block", " 12", "a.so"}, "--block needs"},
        {{"--block", "99999999999999999999", "a.so"}, "--block needs"},
        {{"--block"}, "--block needs"},
        {{"--precision", "half", "a.so"}, "--precision takes"},
        {{"--param", "Thresh", "a.so"}, "--param needs"},
        {{"--param", "=0.5", "a.so"}, "--param needs"},
        {{"--param", "Thresh=1.5", "a.so"}, "normalized value from 0 to 1"},
        {{"--param", "Thresh=-0.1", "a.so"}, "normalized value from 0 to 1"},
        {{"--param", "Thresh=nan", "a.so"}, "normalized value from 0 to 1"},
        {{"--param", "Thresh=", "a.so"}, "normalized value from 0 to 1"},
        {{"--chunk", "session", "a.so"}, "--chunk takes"},
        {{"--setting", "force-2ch", "a.so"}, "--setting needs NAME=TEXT"},
        {{"--setting", "=1", "a.so"}, "--setting needs NAME=TEXT"},
        {{"--maker-setting", "../x=1", "a.so"}, "--maker-setting needs NAME=TEXT"},
        {{"--setting"}, "--setting needs NAME=TEXT"},
        {{"--host-version", "-1", "a.so"}, "--host-version needs"},
        {{"--tempo", "0", "a.so"}, "--tempo needs"},
        {{"--seconds", "1e9", "--make-demo", "d.wav"}, "--seconds needs"},
        {{"--rate", "100", "--make-demo", "d.wav"}, "--rate needs"},
        {{"--seed", "-3", "--make-demo", "d.wav"}, "--seed needs"},
        {{"--format", "mp3", "a.so"}, "--format takes"},
        {{"--expect", "success", "a.so"}, "--expect takes"},
        {{"--info", "--expect", "no-sse2", "a.so"}, "--expect belongs to the start-up checks"},
        {{"--info", "--expect-info", "a=b", "a.so"}, "--expect-info belongs to --check-info"},
        {{"--check-info", "--expect-info", "numInputs", "a.so"}, "--expect-info needs"},
        {{"--frames", "0", "--check-latency", "a.so"}, "--frames needs"},
    };
    for (const auto& c : cases) {
        std::string error;
        parse(c.args, error);
        // A line accepted by mistake fails here as well, because its empty error contains no
        // fragment.
        EXPECT_NE(error.find(c.message), std::string::npos)
            << (c.args.empty() ? std::string("(none)") : c.args[0]) << ": " << error;
    }
}

TEST(HostDrums, TheLoopIsFixedBySeedLengthAndRate) {
    DrumLoopSettings settings;
    settings.seconds = 2.0;
    const Audio a = makeDrumLoop(settings), b = makeDrumLoop(settings);
    ASSERT_EQ(a.channels.size(), 2u);
    // 2 seconds at 44100 Hz, the rate the settings start with.
    EXPECT_EQ(a.frames(), 88200u);
    EXPECT_EQ(a.sampleRate, 44100.0);
    // The samples are compared exactly, so the generator may draw on nothing but its settings: no
    // clock, no global random state.
    EXPECT_EQ(a.channels, b.channels);
    // The tight tolerance means the loop is scaled to a peak of -1 dB, not just limited to about
    // that level.
    EXPECT_NEAR(measureLevels(a).peakDb, -1.0, 1e-9);
    // The left and right channels differ (the hats and snare sit off centre).
    EXPECT_NE(a.channels[0], a.channels[1]);

    settings.seed = 2;
    const Audio other = makeDrumLoop(settings);
    EXPECT_NE(other.channels, a.channels);
    // Hits at every beat: no quarter second without sound, and the loop's level moves (a drum loop
    // is no steady tone).
    for (size_t start = 0; start + 11025 <= a.frames(); start += 11025)
        EXPECT_GT(measureLevels(a, start, start + 11025).peakDb, -30.0) << start;
    // The starting values lie outside what the loop can reach, so the first window replaces both:
    // with a peak of -1 dB no RMS gets up to 0 dB, and a loud window is far above -1000 dB.
    Levels quietest{0, 0, 0}, loudest{-1000, -1000, 0};
    // Windows of 441 frames are 10 ms long, short enough to separate a hit from the decay after
    // it. The 20 dB asked for below is a factor of ten in amplitude.
    for (size_t start = 0; start + 441 <= a.frames(); start += 441) {
        const Levels l = measureLevels(a, start, start + 441);
        quietest.rmsDb = std::min(quietest.rmsDb, l.rmsDb);
        loudest.rmsDb = std::max(loudest.rmsDb, l.rmsDb);
    }
    EXPECT_GT(loudest.rmsDb - quietest.rmsDb, 20.0);

    settings.sampleRate = 48000.0;
    settings.seconds = 0.5;
    EXPECT_EQ(makeDrumLoop(settings).frames(), 24000u);
}

TEST(HostChild, HandsBackTheResultOrTheFailure) {
    // The function runs in the child process and fills the child's own result; the parent sees
    // only what is carried back. Each kind of content is set, so a field dropped on the way is
    // noticed.
    ChildResult result = runInChild([](ChildResult& own) {
        own.values = {1.5, -2.0};
        own.bytes = {1, 2, 3};
        own.audio.sampleRate = 48000.0;
        // Two channels of 70000 doubles are 1,120,000 bytes, far more than the 64 KiB a Linux pipe
        // usually buffers, so the result cannot be handed over in one small write. The value in
        // the very last sample proves that the end arrived.
        own.audio.resize(2, 70000);
        own.audio.channels[1][69999] = 0.25;
    });
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.values, (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(result.bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(result.audio.sampleRate, 48000.0);
    ASSERT_EQ(result.audio.channels.size(), 2u);
    EXPECT_EQ(result.audio.channels[1][69999], 0.25);

    // An error set by the function itself comes back word for word, without mention of a signal or
    // exit code.
    EXPECT_EQ(runInChild([](ChildResult& own) { own.error = "no effect"; }).error, "no effect");
    // A child that dies (abort stands for a crash: sanitizers turn a segmentation fault into an
    // exit code) shows as a failure with its signal.
    EXPECT_NE(runInChild([](ChildResult&) { std::abort(); }).error.find("died of signal 6"),
              std::string::npos);
    // _exit ends the child inside the function, before it can return a result, so the exit code is
    // all the parent has to report.
    EXPECT_NE(runInChild([](ChildResult&) { ::_exit(4); }).error.find("exited with code 4"),
              std::string::npos);

    // A result cut anywhere does not read as a whole one.
    ChildResult sample;
    sample.values = {1.0};
    sample.audio.resize(1, 3);
    const std::string bytes = serializeResult(sample);
    ChildResult back;
    EXPECT_TRUE(deserializeResult(bytes, back));
    // Every proper prefix is tried, from no bytes up to all but the last. With the extra byte
    // below, this pins the rule that a result must fill its bytes exactly, so a child that dies
    // while writing cannot pass for a successful one.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(deserializeResult(bytes.substr(0, size), back)) << size;
    EXPECT_FALSE(deserializeResult(bytes + "x", back));
}

TEST(HostInfo, ComparesDeclaredValues) {
    const InfoList info = {{"magic", "VstP"}, {"flags", "0x1030"}, {"uniqueID", "TmOC"}};
    // Only the names listed are compared: "magic" is declared but not mentioned, and that is no
    // difference. An empty list therefore matches anything.
    EXPECT_TRUE(compareInfo(info, "flags=0x1030,uniqueID=TmOC").empty());
    EXPECT_TRUE(compareInfo(info, "").empty());
    const auto differences = compareInfo(info, "flags=0x1031,numParams=34");
    // Differences come in the order of the expected list. A wrong value and a name that was never
    // declared are reported in different words.
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0], "flags: 0x1030, expected 0x1031");
    EXPECT_EQ(differences[1], "numParams: not declared");

    // The code is read from the highest byte down: 0x54, 0x6D, 0x4F, 0x43 are T, m, O, C.
    EXPECT_EQ(fourCharText(0x546D4F43), "TmOC");
    EXPECT_EQ(fourCharText(0x56737450), "VstP");
    // 1234 is 0x000004D2, whose bytes are not four printable characters, so the plain number is
    // shown.
    EXPECT_EQ(fourCharText(1234), "1234");
}

// Each block's notices against the delay it left in the record: one IOChanged with the new delay for
// each change, none without a change; the host reads the delay again at each notice and at a resume.
TEST(HostLatencyLedger, CountsEachBlockThatToldTheHostWrong) {
    struct Block {
        int notices;
        // noticedDelay is what the record held when IOChanged arrived, -1 if none did; delay is
        // what the block left there.
        int32_t noticedDelay, delay;
    };
    const struct {
        const char* what;
        std::vector<Block> blocks;
        // changes counts only those told properly, so "told twice" has none. In the last case the
        // host reads 0 at the notice, so block 1 is wrong, and block 2 is wrong again because the
        // host still believes 0 while the record says 502. An untold change likewise counts in
        // every block until the host learns of it.
        int changes, mismatches;
        const char* first;
    } cases[] = {
        {"a change told once, and back", {{0, -1, 0}, {1, 502, 502}, {0, -1, 502}, {1, 0, 0}}, 2, 0, ""},
        {"a change not told",
         {{0, -1, 502}, {0, -1, 502}},
         0,
         2,
         "block 1: the delay went from 0 to 502 without IOChanged"},
        {"told twice", {{2, 502, 502}, {0, -1, 502}}, 0, 1, "block 1: 2 IOChanged"},
        {"told without a change", {{1, 0, 0}}, 0, 1, "block 1: IOChanged with the delay unchanged at 0"},
        {"told before the delay was set",
         {{1, 0, 502}, {0, -1, 502}},
         0,
         2,
         "block 1: IOChanged with 0 in the record, which the block left at 502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LatencyLedger ledger;
        // The resume sets the delay the host knows before the first block, the 0 that the messages
        // count from.
        ledger.resumed(0);
        for (const Block& block : c.blocks) ledger.block(block.notices, block.noticedDelay, block.delay);
        EXPECT_EQ(ledger.blocks(), int(c.blocks.size()));
        EXPECT_EQ(ledger.changes(), c.changes);
        EXPECT_EQ(ledger.mismatches(), c.mismatches);
        // Only the first mismatch keeps its text, with blocks numbered from 1; later ones just
        // raise the count.
        EXPECT_EQ(ledger.firstMismatch(), c.first);
    }
    // A resume tells the host the delay without a notice.
    LatencyLedger ledger;
    ledger.resumed(0);
    ledger.resumed(502);
    // A silent block at 502 is right only because the second resume replaced the known 0; without
    // that it would count as a change not told.
    ledger.block(0, -1, 502);
    EXPECT_EQ(ledger.known(), 502);
    EXPECT_EQ(ledger.mismatches(), 0);
}

} // namespace
