// The VST base classes: the record the host receives, the static entries, the dispatcher's checks
// of the host's pointers, the defaults and the host calls.
#include "VstTestHost.h"

#include "Audio/VST/AEffEditor.h"
#include "Audio/VST/AudioEffectX.h"

#include <climits>
#include <cstring>

using namespace tml;
using namespace tml::vsttest;

namespace {

// Counts destructor runs of both test classes. It lives outside them because a test must still
// read it after the effect and its editor are gone.
int g_deleted = 0;

// Records what reaches its operations.
class TestEffect : public AudioEffectX {
public:
    // Three programs and two parameters: the valid program indexes are therefore 0 to 2, which the
    // program test relies on.
    explicit TestEffect(VstHostCallback host) : AudioEffectX(host, 3, 2) {}
    ~TestEffect() override { ++g_deleted; }

    void close() override { ++closes; }
    // Records the index before handing it to the base, so the list holds exactly what got past the
    // dispatcher, in order of arrival.
    void setProgram(int32_t program) override {
        programs.push_back(program);
        AudioEffectX::setProgram(program);
    }
    // Keeps only the size and never reads the data, so a test may claim a size far larger than its
    // buffer. The answer 1 sets an accepted chunk apart from a refused one, which gives 0.
    int32_t setChunk(void* data, int32_t size, bool isPreset) override {
        chunkSizes.push_back(size);
        return 1;
    }
    // Adds up frames rather than calls, and leaves the buffers untouched: one call with 4 frames
    // raises the count by 4.
    void processReplacing(float** inputs, float** outputs, int32_t n) override { floatCalls += n; }
    void processDoubleReplacing(double** inputs, double** outputs, int32_t n) override { doubleCalls += n; }
    void setParameter(int32_t index, float value) override { lastParameter = value; }
    float getParameter(int32_t index) override { return 0.25f * float(index); }

    int closes = 0;
    std::vector<int32_t> programs;
    std::vector<int32_t> chunkSizes;
    int floatCalls = 0;
    int doubleCalls = 0;
    float lastParameter = -1.0f;
};

class TestEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    ~TestEditor() override { ++g_deleted; }
};

// Goes through the function pointer in the record, as a host does, instead of calling the object
// directly.
intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

class AudioEffectTest : public ::testing::Test {
protected:
    // The test host and the deletion count outlive a single test, so both are cleared before each
    // one.
    void SetUp() override {
        TestHost::current().reset();
        g_deleted = 0;
    }
};

} // namespace

TEST_F(AudioEffectTest, RecordCarriesTheDefaultsAndEntries) {
    // Held by a raw pointer because effClose deletes the effect at the end of this test; a delete
    // here as well would free it twice.
    auto* effect = new TestEffect(&TestHost::callback);
    AEffect* e = effect->getAeffect();
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->object, effect);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 2);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(effect->getSampleRate(), 44100.0f);
    EXPECT_EQ(effect->getBlockSize(), 1024);
    EXPECT_EQ(dispatch(e, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(e, effCanBeAutomated, 5), 1);
    EXPECT_EQ(dispatch(e, effGetCurrentMidiProgram), -1);
    EXPECT_EQ(dispatch(e, effGetTailSize), 0);

    effect->canProcessReplacing(true);
    effect->canDoubleReplacing(true);
    effect->programsAreChunks(true);
    // The three switches each add their bit: 0x1000 + 0x20 + 0x10 = 0x1030. Attaching an editor
    // below adds 0x1.
    EXPECT_EQ(e->flags, 0x1030);
    effect->setEditor(new TestEditor(effect));
    EXPECT_EQ(e->flags, 0x1031);

    // The sample rate travels in the float argument, the block size in the value argument.
    dispatch(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    dispatch(e, effSetBlockSize, 0, 64);
    EXPECT_EQ(effect->getSampleRate(), 96000.0f);
    EXPECT_EQ(effect->getBlockSize(), 64);

    // The entries reach the object; the retired accumulating entry leaves the buffers alone.
    float samples[4] = {1, 2, 3, 4};
    float* channels[1] = {samples};
    // Input and output are the same array, so any write by an entry would show up in the samples
    // checked below.
    e->processReplacing(e, channels, channels, 4);
    double doubles[2] = {0, 0};
    double* doubleChannels[1] = {doubles};
    e->processDoubleReplacing(e, doubleChannels, doubleChannels, 2);
    e->process(e, channels, channels, 4);
    // Still 4 and not 8, although two float entries were called with 4 frames each: process does
    // not forward to processReplacing.
    EXPECT_EQ(effect->floatCalls, 4);
    EXPECT_EQ(effect->doubleCalls, 2);
    EXPECT_EQ(samples[3], 4.0f);
    e->setParameter(e, 1, 0.75f);
    EXPECT_EQ(effect->lastParameter, 0.75f);
    EXPECT_EQ(e->getParameter(e, 2), 0.5f);

    // Close, then the effect and its editor are deleted.
    EXPECT_EQ(dispatch(e, effClose), 1);
    // One for the effect and one for the editor, which the effect owns once it is set. The effect
    // must not be used after this point.
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(AudioEffectTest, EntriesIgnoreAForeignRecord) {
    auto* effect = new TestEffect(&TestHost::callback);
    AEffect* e = effect->getAeffect();
    // Our entries called with a record that is not one of ours, or with none.
    AEffect foreign{};
    EXPECT_EQ(e->dispatcher(&foreign, effClose, 0, 0, nullptr, 0.0f), 0);
    // With the right magic the record still has a null object, so the magic alone must not be
    // enough to get through. A genuine record would answer 2400.
    foreign.magic = kEffectMagic;
    EXPECT_EQ(e->dispatcher(&foreign, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    e->processReplacing(nullptr, nullptr, nullptr, 16);
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    EXPECT_EQ(effect->floatCalls, 0);
    delete effect;
}

TEST_F(AudioEffectTest, ProgramIndexesOutsideTheCountAreRefused) {
    auto* effect = new TestEffect(&TestHost::callback);
    AEffect* e = effect->getAeffect();
    // The first three are refused: two negatives, and 3, which equals the program count. The valid
    // 2 and 0 come last, so 0 ends up as the current program.
    for (intptr_t index : {intptr_t(-1), intptr_t(INT32_MIN), intptr_t(3), intptr_t(2), intptr_t(0)})
        dispatch(e, effSetProgram, 0, index);
    EXPECT_EQ(effect->programs, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(dispatch(e, effGetProgram), 0);
    delete effect;
}

TEST_F(AudioEffectTest, NullPointersOfTheHostAreNotSupported) {
    auto* effect = new TestEffect(&TestHost::callback);
    // With an editor attached, a 0 from effEditGetRect cannot be put down to the lack of one.
    effect->setEditor(new TestEditor(effect));
    AEffect* e = effect->getAeffect();
    for (int32_t opcode :
         {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
          effEditGetRect, effGetChunk, effSetChunk, effProcessEvents, effString2Parameter,
          effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties, effSetSpeakerArrangement,
          effGetSpeakerArrangement, effGetEffectName, effGetVendorString, effGetProductString, effCanDo})
        EXPECT_EQ(dispatch(e, opcode, 0, 1, nullptr), 0) << "opcode " << opcode;
    // A speaker-arrangement request needs both of its pointers.
    VstSpeakerArrangement arrangement{};
    EXPECT_EQ(dispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&arrangement), nullptr), 0);
    EXPECT_EQ(dispatch(e, effSetSpeakerArrangement, 0, 0, &arrangement), 0);
    delete effect;
}

TEST_F(AudioEffectTest, ChunkSizesBeyondTheInterfaceAreRefused) {
    auto* effect = new TestEffect(&TestHost::callback);
    AEffect* e = effect->getAeffect();
    char data[4] = {};
    // Where intptr_t has 64 bits this is 2147483648, which would turn negative if cut to int32_t.
    // The range has to be checked before narrowing.
    EXPECT_EQ(dispatch(e, effSetChunk, 0, intptr_t(INT32_MAX) + 1, data), 0);
    EXPECT_EQ(dispatch(e, effSetChunk, 0, -1, data), 0);
    EXPECT_EQ(dispatch(e, effSetChunk, 1, 4, data), 1);
    // The largest size that fits is accepted. The buffer holds only 4 bytes, which works because
    // the override never reads it.
    EXPECT_EQ(dispatch(e, effSetChunk, 1, INT32_MAX, data), 1);
    EXPECT_EQ(effect->chunkSizes, (std::vector<int32_t>{4, INT32_MAX}));
    delete effect;
}

TEST_F(AudioEffectTest, HostCalls) {
    TestHost& host = TestHost::current();
    auto* effect = new TestEffect(&TestHost::callback);
    host.settings.version = 0;
    // A host answer of 0 is reported as version 1; other answers, such as 2400, pass through
    // unchanged.
    EXPECT_EQ(effect->getMasterVersion(), 1);
    host.settings.version = 2400;
    EXPECT_EQ(effect->getMasterVersion(), 2400);

    EXPECT_TRUE(effect->ioChanged());
    EXPECT_EQ(effect->sizeWindow(300, 200), true);
    effect->beginEdit(4);
    effect->endEdit(4);
    effect->updateDisplay();
    EXPECT_EQ(effect->getCurrentProcessLevel(), kVstProcessLevelRealtime);
    // The result is null, yet the request reached the host with its filter in the value argument,
    // as checked below.
    EXPECT_EQ(effect->getTimeInfo(kVstTempoValid), nullptr);
    const std::vector<HostCall> sizes = host.callsOf(audioMasterSizeWindow);
    // Must stop the test on failure, since the next lines index the first element.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].index, 300);
    EXPECT_EQ(sizes[0].value, 200);
    EXPECT_EQ(host.callsOf(audioMasterBeginEdit).at(0).index, 4);
    EXPECT_EQ(host.callsOf(audioMasterEndEdit).at(0).index, 4);
    EXPECT_EQ(host.countOf(audioMasterUpdateDisplay), 1);
    EXPECT_EQ(host.callsOf(audioMasterGetTime).at(0).value, kVstTempoValid);
    delete effect;

    // Without a callback nothing is called and every answer is 0.
    TestEffect orphan(nullptr);
    EXPECT_EQ(orphan.callHost(audioMasterVersion), 0);
    // callHost gives 0 without a callback, and the same fallback as above turns that into 1.
    EXPECT_EQ(orphan.getMasterVersion(), 1);
    EXPECT_FALSE(orphan.ioChanged());
}

TEST_F(AudioEffectTest, HostTextsStayInsideTheirBuffers) {
    TestHost& host = TestHost::current();
    TestEffect effect(&TestHost::callback);
    // 64 bytes for the host's text plus one for the terminator. The 80 characters below are
    // therefore cut to 64.
    char buffer[65];
    // A host that fills its 64 bytes without a terminator.
    host.settings.product = std::string(80, 'p');
    EXPECT_TRUE(effect.getHostProductString(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), std::string(64, 'p'));
    host.settings.vendor = "Vendor";
    EXPECT_TRUE(effect.getHostVendorString(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), "Vendor");
    host.settings.vendor.reset();
    EXPECT_FALSE(effect.getHostVendorString(buffer, sizeof(buffer)));
    // A failed request empties the buffer, so the earlier "Vendor" cannot be mistaken for an
    // answer.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(effect.getHostVendorString(nullptr, 65));
}

TEST_F(AudioEffectTest, ArrangementsAreCopiedWithBoundedNames) {
    VstSpeakerArrangement* copy = nullptr;
    EXPECT_FALSE(AudioEffectX::allocateArrangement(&copy, -1));
    EXPECT_EQ(copy, nullptr);
    ASSERT_TRUE(AudioEffectX::allocateArrangement(&copy, 2));
    EXPECT_EQ(copy->numChannels, 2);

    VstSpeakerArrangement from{};
    from.type = kSpeakerArrStereo;
    from.numChannels = 2;
    std::memset(from.speakers[0].name, 'L', sizeof(from.speakers[0].name)); // no terminator
    std::strcpy(from.speakers[1].name, "R");
    // Takes the address of the pointer because the call can change it: here it already holds an
    // arrangement, and a refused source further down leaves it null.
    ASSERT_TRUE(AudioEffectX::matchArrangement(&copy, &from));
    EXPECT_EQ(copy->type, kSpeakerArrStereo);
    // The source name fills its whole array, so the copy gives up the last character for a
    // terminator.
    EXPECT_EQ(std::string(copy->speakers[0].name), std::string(63, 'L'));
    EXPECT_EQ(std::string(copy->speakers[1].name), "R");

    from.numChannels = -3;
    EXPECT_FALSE(AudioEffectX::matchArrangement(&copy, &from));
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(AudioEffectX::matchArrangement(&copy, nullptr));
    AudioEffectX::deallocateArrangement(&copy);
}
