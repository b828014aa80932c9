// orlan-host's host class and checks against a small effect of the test's own behind a fake entry
// point: a stereo gain with a delay line, whose delay a parameter switches (with an I/O change
// notice), and whose state chunk carries a checksum. Faults can be switched on to see the checks
// fail.
#include "host/HostChecks.h"
#include "host/HostEffect.h"
#include "host/HostInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>

using namespace orlanhost;
using namespace tml;

namespace {

// Faults of the fake effect, read when an effect is made (the checks' children inherit them).
struct FakeFaults {
    bool forgetsBetweenBlocks = false; // the delay line starts afresh in each host block
    bool misreportsDelay = false;      // initialDelay is one sample short
    bool floatPathRoundsEarly = false; // the float path works at half precision
    bool acceptsAnyChunk = false;      // effSetChunk takes whatever it gets
    bool ioChangedTwice = false;       // the delay change is reported twice
    bool silentWhenArranged = false;   // takes a speaker arrangement, then gives silence
    bool latin1ProgramName = false;    // names program 1 in Latin-1 bytes ("L\xE4ut")
};
// Copied into each effect as fakeMain creates it. A fault set later has no influence on an effect
// that already exists.
FakeFaults g_faults;
// What the last fake effect was told.
struct FakeLog {
    // One number per processing call, the frames of that call, so a test can see how the host
    // split its input.
    std::vector<int> blocks;
    int resumes = 0, suspends = 0, opens = 0, closes = 0;
    double sampleRate = 0;
    intptr_t blockSize = 0;
    intptr_t hostVersion = 0;
    std::string hostProduct, hostVendor;
    double tempo = 0;
    int processLevel = 0;
    int arrangementInputs = 0, arrangementOutputs = 0;
};
// Global, so that it outlives the effect: a test can still count the suspends and closes after the
// effect has been deleted.
FakeLog g_log;

struct FakeEffect {
    // The host receives the address of this member, and record.object points back to the
    // FakeEffect around it. A copied or moved effect would leave that pointer behind.
    AEffect record;
    VstHostCallback host = nullptr;
    FakeFaults faults;
    bool dbl = false;
    // The gain counts double in processing and display, so 0.25 means a factor of 0.5.
    float gain = 0.25f, oversampling = 0.0f;
    int delay = 3, pendingDelay = 3;
    // One line per channel, each holding exactly as many samples as the delay between calls. They
    // are empty until resetLines fills them, so the effect has to be resumed before it processes.
    std::deque<double> lines[2];
    int program = 0;
    int inputs = 2; // a mono arrangement feeds both channels from the one input
    int outputs = 2;
    // Kept in the effect because effGetChunk hands out a pointer into it. That pointer holds until
    // the next effGetChunk or until the effect is closed.
    std::vector<uint8_t> chunk;

    // The delay the second parameter asks for: 7 samples from 0.5 upwards, 3 below. It takes
    // effect when run compares it with the delay in use.
    int wantedDelay() const { return oversampling >= 0.5f ? 7 : 3; }

    static FakeEffect* of(AEffect* e) { return static_cast<FakeEffect*>(e->object); }

    // Processes one block for either precision. A changed delay is adopted first, then the tempo
    // is asked for, then both channels pass through their delay lines.
    template <typename T> void run(T** in, T** out, int32_t frames) {
        if (faults.forgetsBetweenBlocks) resetLines();
        if (wantedDelay() != delay) {
            // The new delay is stored before the lines are rebuilt, since resetLines takes its
            // length from it. It also makes the comparison equal from now on, so one change brings
            // one notice.
            delay = wantedDelay();
            resetLines();
            host(&record, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
            if (faults.ioChangedTwice) host(&record, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
        }
        // The host returns the address of its time record as an integer. Null is a valid answer
        // and leaves the logged tempo as it was.
        auto* time =
            reinterpret_cast<VstTimeInfo*>(host(&record, audioMasterGetTime, 0, kVstTempoValid, nullptr, 0));
        if (time) g_log.tempo = time->tempo;
        g_log.blocks.push_back(frames);
        // Both lines advance even when one output is in use, which keeps the second channel in
        // step.
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < frames; ++i) {
                // With one input, channel 1 gives min(1, 0) = 0 and so reads the same input as
                // channel 0.
                const int source = std::min(c, inputs - 1);
                // The new sample goes in before the oldest comes out, so the line is never empty
                // here. With 3 zeros in it, the sample pushed at frame 0 comes out at frame 3.
                lines[c].push_back(double(in[source][i]));
                double y = double(gain) * 2.0 * lines[c].front();
                lines[c].pop_front();
                // Rounds to steps of 1/1024, so 0.1 becomes 102/1024, about 0.0996. The double
                // path stays exact, and the difference between the two is what the precision check
                // has to find.
                if (std::is_same_v<T, float> && faults.floatPathRoundsEarly)
                    y = std::round(y * 1024.0) / 1024.0;
                if (faults.silentWhenArranged && g_log.arrangementOutputs > 0) y = 0.0;
                if (c < outputs) out[c][i] = T(y);
            }
        }
    }
    void resetLines() {
        for (auto& line : lines) line.assign(size_t(delay), 0.0);
    }

    // Answers the host's requests by opcode. Settings are stored in the effect and, for the tests,
    // in g_log; an opcode not handled here returns 0, by which a host sees that it is not
    // supported.
    static intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
        FakeEffect* self = of(e);
        switch (opcode) {
        case effOpen:
            ++g_log.opens;
            return 0;
        case effClose:
            ++g_log.closes;
            // This frees the record along with the effect, so the host must not use its AEffect
            // pointer after effClose.
            delete self;
            return 1;
        case effSetSampleRate:
            g_log.sampleRate = opt;
            return 0;
        case effSetBlockSize:
            g_log.blockSize = value;
            return 0;
        case effSetProcessPrecision:
            // A precision other than 0 or 1 is refused, and the one in force stays.
            if (value != 0 && value != 1) return 0;
            self->dbl = value == 1;
            return 1;
        case effMainsChanged:
            if (value) {
                ++g_log.resumes;
                g_log.processLevel = int(self->host(e, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0));
                // The record learns a new delay here and not in run. After a switch from 3 to 7
                // the host goes on reading 3 until it resumes the effect.
                self->record.initialDelay = self->delay - (self->faults.misreportsDelay ? 1 : 0);
                // Every resume starts from silence, so no sample from before a suspend can be
                // heard after it.
                self->resetLines();
            } else {
                ++g_log.suspends;
            }
            return 0;
        case effGetParamName:
        case effGetParamDisplay:
        case effGetParamLabel: {
            const char* names[] = {"Gain", "Oversmp"};
            // An index other than 0 or 1 gives an empty text. Values are cut to four characters: a
            // gain of 0.25 is doubled to "0.500000" and shown as "0.50".
            std::string text =
                index < 0 || index > 1      ? ""
                : opcode == effGetParamName ? names[index]
                : opcode == effGetParamLabel
                    ? (index == 0 ? "x" : "")
                    : std::to_string(index == 0 ? self->gain * 2 : self->oversampling).substr(0, 4);
            // At most 8 bytes are written. "Oversmp" has 7 letters and just leaves room for its
            // zero; a name of 8 letters would arrive without one.
            std::strncpy(static_cast<char*>(ptr), text.c_str(), 8);
            return 0;
        }
        case effGetProgramNameIndexed:
            // In the faulty name the byte 0xE4 is followed by a plain u, which is not valid UTF-8.
            // The info check is expected to object to that.
            std::strcpy(static_cast<char*>(ptr), index == 0                       ? "Plain"
                                                 : index != 1                     ? ""
                                                 : self->faults.latin1ProgramName ? "L\xE4ut"
                                                                                  : "Loud");
            return 1;
        case effSetProgram:
            self->program = int(value);
            // Program 1 sets the gain to 0.5, a factor of 1 after doubling. Program 0 leaves the
            // gain where it stands.
            if (value == 1) self->gain = 0.5f;
            return 0;
        case effGetProgram:
            return self->program;
        case effGetChunk: {
            // 16 zero bytes, the two parameters, 16 bytes to spare, and a checksum of the
            // parameters that starts from the kind.
            self->chunk.assign(16, 0);
            // The layout is zeros at 0 to 15, the two floats at 16 to 23, spare bytes at 24 to 39
            // and the checksum at 40 to 43, 44 bytes in all. The reading side relies on these
            // positions.
            const float values[2] = {self->gain, self->oversampling};
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
            self->chunk.insert(self->chunk.end(), bytes, bytes + 8);
            self->chunk.resize(40, 0);
            // The sum starts at 1 for index 0 and at 2 for index 1, so a chunk fetched under one
            // index is refused under the other.
            uint32_t sum = uint32_t(index + 1);
            for (int i = 0; i < 8; ++i) sum = sum * 31 + bytes[i];
            self->chunk.insert(self->chunk.end(), reinterpret_cast<uint8_t*>(&sum),
                               reinterpret_cast<uint8_t*>(&sum) + 4);
            *static_cast<void**>(ptr) = self->chunk.data();
            return intptr_t(self->chunk.size());
        }
        case effSetChunk: {
            const uint8_t* bytes = static_cast<const uint8_t*>(ptr);
            // A chunk of 16 bytes or less is answered with 1 without being read, and the
            // parameters keep their values. Beyond that, 44 is the one size accepted.
            if (self->faults.acceptsAnyChunk || value <= 16) return 1;
            if (value != 44) return 0;
            uint32_t sum = uint32_t(index + 1), stored = 0;
            // The sum covers the same eight parameter bytes as in effGetChunk, so a change in the
            // spare bytes would go unnoticed.
            for (int i = 16; i < 24; ++i) sum = sum * 31 + bytes[i];
            std::memcpy(&stored, bytes + 40, 4);
            // The parameters are set after the sums agree, so a refused chunk leaves the effect as
            // it was.
            if (sum != stored) return 0;
            float values[2];
            std::memcpy(values, bytes + 16, 8);
            self->gain = values[0];
            self->oversampling = values[1];
            return 1;
        }
        case effSetSpeakerArrangement: {
            // The request carries two pointers: the input arrangement travels as an integer in
            // value, the output arrangement in ptr.
            const auto* in = reinterpret_cast<const VstSpeakerArrangement*>(value);
            const auto* out = static_cast<const VstSpeakerArrangement*>(ptr);
            // Refusing before anything is stored keeps the old channel counts, which the test
            // confirms by asking for four channels.
            if (in->numChannels > 2 || out->numChannels > 2) return 0;
            self->inputs = in->numChannels;
            self->outputs = out->numChannels;
            g_log.arrangementInputs = in->numChannels;
            g_log.arrangementOutputs = out->numChannels;
            // The record follows the arrangement, and the host hears of it once.
            if (e->numInputs != self->inputs || e->numOutputs != self->outputs) {
                // The record is updated before the notice, so a host that reads it inside the
                // callback finds the new counts. An arrangement equal to the present one brings no
                // notice.
                e->numInputs = self->inputs;
                e->numOutputs = self->outputs;
                self->host(e, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
            }
            return 1;
        }
        case effGetVstVersion:
            return 2400;
        case effGetEffectName:
            std::strcpy(static_cast<char*>(ptr), "Fake");
            return 1;
        default:
            return 0;
        }
    }
    // Setting the second parameter does not switch the delay at once; the next processing call
    // does that and notifies the host. Other indices are ignored.
    static void setParameter(AEffect* e, int32_t index, float value) {
        if (index == 0) of(e)->gain = value;
        if (index == 1) of(e)->oversampling = value;
    }
    static float getParameter(AEffect* e, int32_t index) {
        return index == 0 ? of(e)->gain : index == 1 ? of(e)->oversampling : 0.0f;
    }
    // Both entries serve the buffers of the precision set, as the plug-in's adaptor does.
    static void processFloat(AEffect* e, float** in, float** out, int32_t frames) {
        FakeEffect* self = of(e);
        // The precision set through effSetProcessPrecision decides how the buffers are read, not
        // the entry that was called. A host must therefore pass buffers of that precision, or
        // samples of the wrong size would be read.
        if (self->dbl)
            self->run(reinterpret_cast<double**>(in), reinterpret_cast<double**>(out), frames);
        else
            self->run(in, out, frames);
    }
    static void processDouble(AEffect* e, double** in, double** out, int32_t frames) {
        FakeEffect* self = of(e);
        if (self->dbl)
            self->run(in, out, frames);
        else
            self->run(reinterpret_cast<float**>(in), reinterpret_cast<float**>(out), frames);
    }
};

// Plays the part of a plug-in's entry point. It asks for the host's version before creating
// anything, so a host that answers 0 gets null and nothing has to be freed. Otherwise the new
// effect belongs to the host until effClose deletes it.
AEffect* fakeMain(VstHostCallback host) {
    g_log.hostVersion = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    if (g_log.hostVersion == 0) return nullptr;
    auto* fake = new FakeEffect;
    // Clears the record alone, since the FakeEffect around it has members with constructors.
    // Fields not set below, initialDelay among them, start at zero.
    std::memset(&fake->record, 0, sizeof fake->record);
    fake->host = host;
    fake->faults = g_faults;
    AEffect& r = fake->record;
    r.magic = kEffectMagic;
    r.dispatcher = &FakeEffect::dispatcher;
    r.setParameter = &FakeEffect::setParameter;
    r.getParameter = &FakeEffect::getParameter;
    r.processReplacing = &FakeEffect::processFloat;
    r.processDoubleReplacing = &FakeEffect::processDouble;
    r.numPrograms = 2;
    r.numParams = 2;
    r.numInputs = 2;
    r.numOutputs = 2;
    r.flags = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing;
    // Here the first letter goes into the highest byte, giving 0x46616B65, which the host's
    // description shows as "Fake".
    r.uniqueID = 'F' << 24 | 'a' << 16 | 'k' << 8 | 'e';
    r.version = 3;
    r.object = fake;
    // The record is complete by now, so the host may look at it during these calls. The buffer
    // starts as zeros and is cleared between the calls, so the vendor cannot inherit characters of
    // the product name.
    char text[65] = {};
    if (host(&r, audioMasterGetProductString, 0, 0, text, 0)) g_log.hostProduct = text;
    std::memset(text, 0, sizeof text);
    if (host(&r, audioMasterGetVendorString, 0, 0, text, 0)) g_log.hostVendor = text;
    return &r;
}

class HostEffectFake : public ::testing::Test {
protected:
    // Faults and log are global and would carry over from one test to the next, so both start
    // afresh.
    void SetUp() override {
        g_faults = FakeFaults();
        g_log = FakeLog();
    }
};

TEST_F(HostEffectFake, DrivesTheEffectAsAHost) {
    HostSettings settings;
    // 62 bytes and a 2-byte character: the 63 bytes the buffer holds end before it.
    settings.product = std::string(62, 'p') + "\xC3\xA9";
    settings.vendor = "";
    settings.version = 2300;
    settings.offline = true;
    settings.tempo = 97.0;
    {
        auto effect = HostEffect::create(&fakeMain, settings, 48000.0, 256);
        // Creating the host object already runs fakeMain, opens the effect and sets sample rate
        // and block size, as the log shows below.
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(g_log.hostVersion, 2300);
        EXPECT_EQ(g_log.hostProduct, std::string(62, 'p'));
        EXPECT_EQ(g_log.hostVendor, ""); // the host gives no vendor
        EXPECT_EQ(g_log.opens, 1);
        EXPECT_EQ(g_log.sampleRate, 48000.0);
        EXPECT_EQ(g_log.blockSize, 256);

        EXPECT_EQ(effect->findParam("Oversmp"), 1);
        // A parameter is found by its whole name; the beginning "Over" is not enough and gives -1.
        EXPECT_EQ(effect->findParam("Over"), -1);
        EXPECT_EQ(effect->paramLabel(0), "x");
        EXPECT_EQ(effect->findProgram("Loud"), 1);
        effect->selectProgram(1);
        EXPECT_EQ(effect->currentProgram(), 1);
        // Program 1 brought this gain, a factor of 1. The output samples below therefore equal the
        // input.
        EXPECT_EQ(effect->getParam(0), 0.5f);
        EXPECT_TRUE(effect->setChannels(1, 2));
        EXPECT_EQ(g_log.arrangementInputs, 1);
        EXPECT_EQ(g_log.arrangementOutputs, 2);
        // Going from two inputs to one changed the record, which gives the first notice. The
        // refused request for four channels adds none.
        EXPECT_EQ(effect->record().ioChanged, 1); // the record now declares one input
        EXPECT_FALSE(effect->setChannels(4, 4));
        EXPECT_EQ(effect->inputs(), 1);

        // A mono signal into one input; both outputs carry it, delayed by three samples.
        Audio in;
        in.resize(1, 10);
        in.channels[0][0] = 0.5;
        effect->resume();
        EXPECT_EQ(g_log.processLevel, kVstProcessLevelOffline);
        EXPECT_EQ(effect->initialDelay(), 3);
        // The sizes 4 and 2 are used in turn until the 10 frames are done: 4, 2 and 4 again.
        const Audio out = processInBlocks(*effect, in, {4, 2});
        EXPECT_EQ(g_log.blocks, (std::vector<int>{4, 2, 4}));
        EXPECT_EQ(g_log.tempo, 97.0);
        ASSERT_EQ(out.channels.size(), 2u);
        EXPECT_EQ(out.channels[0][3], 0.5);
        EXPECT_EQ(out.channels[1][3], 0.5);
        EXPECT_EQ(out.channels[0][2], 0.0);

        // The delay switched by a parameter: one I/O change, the new delay at the next resume.
        effect->setParam(1, 1.0f);
        // The delay changes from 3 to 7 at the start of this call. Giving 7 as the last argument
        // drops that many samples from the front, so the input's first sample stands at index 0
        // again.
        const Audio later = processInBlocks(*effect, in, {10}, 7);
        EXPECT_EQ(effect->record().ioChanged, 2);
        EXPECT_EQ(later.channels[0][0], 0.5); // aligned by the delay given
        effect->suspend();
        // The record still held the old delay; it takes the new one when the effect is switched on
        // again.
        effect->resume();
        EXPECT_EQ(effect->initialDelay(), 7);
        // The effect asks for the time once per block, so the first three blocks alone satisfy
        // this.
        EXPECT_GE(effect->record().getTime, 3);
    }
    // The effect is suspended and closed with its host object.
    EXPECT_EQ(g_log.suspends, 2);
    // The log counts two suspends, the one called in the test and one from destroying the host
    // object, followed by a single close.
    EXPECT_EQ(g_log.closes, 1);
}

TEST_F(HostEffectFake, FloatBuffersHoldRoundedSamplesAndChunksRoundTrip) {
    auto effect = HostEffect::create(&fakeMain, HostSettings(), 44100.0, 512);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->setDoublePrecision(false));
    Audio in;
    in.resize(2, 8);
    // A value with an exact float form would come out the same in both precisions and prove
    // nothing about the rounding.
    in.channels[0][0] = 0.1; // not a float
    effect->resume();
    const Audio out = processInBlocks(*effect, in, {8});
    // The input is rounded to float on its way in and then multiplied by 0.5, the doubled default
    // gain. Half of double 0.1 would not match, since float(0.1) is about 0.1000000015.
    EXPECT_EQ(out.channels[0][3], double(float(0.5 * double(float(0.1)))));

    effect->setParam(0, 0.75f);
    const std::vector<uint8_t> chunk = effect->getChunk(false);
    EXPECT_EQ(chunk.size(), 44u);
    // Another value is set in between, so the 0.75 read afterwards can come from nowhere but the
    // chunk.
    effect->setParam(0, 0.1f);
    EXPECT_TRUE(effect->setChunk(chunk, false));
    EXPECT_EQ(effect->getParam(0), 0.75f);
    // With 20 bytes the chunk is longer than the 16 accepted unread but is not 44, so the effect
    // refuses it.
    EXPECT_FALSE(effect->setChunk(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 20), false));

    // An empty comparison means that no listed field differs. The delay of 3 is there because the
    // effect was resumed above, and the parameter line shows the text cut to 0.00 beside the full
    // value.
    const InfoList info = describeEffect(*effect);
    EXPECT_TRUE(compareInfo(info,
                            "magic=VstP,flags=0x1030,numParams=2,numPrograms=2,numInputs=2,numOutputs=2,"
                            "uniqueID=Fake,version=3,vstVersion=2400,initialDelay=3,effectName=Fake,"
                            "param 1=Oversmp = 0.00 (0.000000),program 1=Loud")
                    .empty());
}

// The fake entry point returns null for this version, and create has to pass that on as null
// rather than wrap it.
TEST_F(HostEffectFake, AHostOfVersionZeroGetsNoEffect) {
    HostSettings settings;
    settings.version = 0;
    EXPECT_EQ(HostEffect::create(&fakeMain, settings, 44100.0, 512), nullptr);
}

// Selects a single check by name, or "all", and sets the length to 2048 frames.
HostOptions checkOptions(const std::string& check) {
    HostOptions options;
    options.mode = HostMode::Check;
    options.check = check;
    options.checkFrames = 2048;
    return options;
}

TEST_F(HostEffectFake, ChecksPassForASoundEffect) {
    HostOptions options = checkOptions("all");
    // These fields are fixed in fakeMain and the dispatcher, so a change there has to be repeated
    // here.
    options.expectInfo = "flags=0x1030,numParams=2,uniqueID=Fake,version=3,vstVersion=2400";
    EXPECT_EQ(runChecks(&fakeMain, options), 0);
}

// Pairs each fault with the check meant to find it. The fault is held as a pointer to a member, so
// one loop can switch on any of the flags.
TEST_F(HostEffectFake, ChecksFindEachFault) {
    const struct {
        bool FakeFaults::*fault;
        const char* check;
    } cases[] = {
        {&FakeFaults::forgetsBetweenBlocks, "blocksizes"}, {&FakeFaults::misreportsDelay, "latency"},
        {&FakeFaults::floatPathRoundsEarly, "precision"},  {&FakeFaults::acceptsAnyChunk, "chunk"},
        {&FakeFaults::ioChangedTwice, "iochanged"},        {&FakeFaults::silentWhenArranged, "arrangement"},
        {&FakeFaults::latin1ProgramName, "info"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        g_faults = FakeFaults();
        // The check must pass on the intact effect first; otherwise the failure below could have a
        // cause other than the fault.
        EXPECT_EQ(runChecks(&fakeMain, checkOptions(c.check)), 0);
        // The flag has to be set before runChecks, because each effect copies the faults when it
        // is created.
        g_faults.*c.fault = true;
        EXPECT_GT(runChecks(&fakeMain, checkOptions(c.check)), 0);
    }
    g_faults = FakeFaults();
    HostOptions options = checkOptions("info");
    // The effect declares two inputs, so expecting eight must count as exactly one failure.
    options.expectInfo = "numInputs=8";
    EXPECT_EQ(runChecks(&fakeMain, options), 1);
    options = checkOptions("iochanged");
    // A parameter name the effect does not have must make the check fail, not let it pass with
    // nothing tested.
    options.ioChangeParam = "Missing";
    EXPECT_EQ(runChecks(&fakeMain, options), 1);
}

} // namespace
