// The plug-in core built from the shipped description: initialisation and its errors, the settings
// read at init, the host notices that reach the graph as parameters, resume, suspend and the
// reconfiguration of the external input stream.
#include "AudioWrapperTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioStream.h"
#include "Audio/Process/CAudioStreamSegment.h"
#include "Core/CCoreClassTags.h"

#include <cmath>
#include <limits>

using namespace tml;
using namespace tml::wrappertest;

namespace {

// Adds nothing to the base fixture; the separate name gives these tests a suite of their own. In
// the tests below, make() yields a core that has been initialised only, while start() also brings
// it past postInit().
class AudioWrapperTest : public WrapperTestBase {};

// The text stops right after the opening bracket, so a comparison pins the source file but not the
// position within it.
constexpr const char* kWrapperLocation = "Sources/Audio/CAudioWrapper.cpp( ";

TEST_F(AudioWrapperTest, AnInstanceBuildsFromTheShippedDescription) {
    TestWrapper* core = make();
    // The four characters are packed with the first in the highest byte, so 'T' fills bits 24 to
    // 31 and 'C' bits 0 to 7.
    EXPECT_EQ(core->pluginCode(),
              uint32_t('T') << 24 | uint32_t('m') << 16 | uint32_t('O') << 8 | uint32_t('C'));
    EXPECT_EQ(utf8(core->pluginName()), "Orlan Compressor");
    EXPECT_EQ(utf8(core->vendorName()), "Tarmilo");
    EXPECT_EQ(core->versionMajor(), 1);
    EXPECT_EQ(core->versionMinor(), 0);
    EXPECT_EQ(core->versionThird(), 0);
    EXPECT_EQ(core->getInternalChannelCount(), 8);
    EXPECT_EQ(core->getGroupCount(), 8);
    EXPECT_EQ(core->editorWidth(), 690);
    EXPECT_EQ(core->editorHeight(), 282);
    ASSERT_NE(core->outputModule(), nullptr);
    ASSERT_NE(core->externalInputStream(), nullptr);
    EXPECT_EQ(core->hostOversamplingMode(), 0);
    EXPECT_EQ(core->globalParams().count(), 5);
    // Both change flags are up after init, before any host has spoken. postInit() lowers the I/O
    // flag, as checked further down, while the latency flag stays up until
    // clearHostLatencyChanged() is called.
    EXPECT_TRUE(core->isIoChanged());
    EXPECT_TRUE(core->isLatencyChanged());
    EXPECT_EQ(core->getInputChannelCount(), 1);
    // Every exported parameter reports to the core under its list index.
    CAudioExtParamList* list = core->extParamList();
    ASSERT_EQ(list->memberCount(), 34);
    EXPECT_EQ(list->member(11)->hostIndex(), 11);

    // make() stops short of postInit(), so this is the state in which changes must not yet reach
    // the host. The same getter has to flip across the next call.
    EXPECT_FALSE(core->isHostNotificationEnabled());
    core->postInit();
    EXPECT_TRUE(core->isHostNotificationEnabled());
    EXPECT_FALSE(core->isIoChanged());
    EXPECT_FALSE(core->audioEnv()->isActive);
    // The cycle of postInit ran one sample of silence through the graph.
    EXPECT_NEAR(core->audioEnv()->streamTime.load(), 2.0 / 44100.0, 1e-12);
    // take() hands over the host calls recorded since the core was made. An empty list means that
    // neither init nor the cycle run by postInit() called back into the host.
    const std::vector<std::string> calls = core->take();
    EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
}

TEST_F(AudioWrapperTest, InitFailsOnBadProjectAttributesWithTheLocationOfTheCore) {
    struct Case {
        const char* attribute;
        const char* value;
        const char* message; // empty: init succeeds
    };
    const Case cases[] = {
        {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "33", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "1", ""},
        {"plugin-intchannel-count", "32", ""},
        {"plugin-group-count", "0", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "1", ""},
        {"plugin-group-count", "8", ""},
        {"plugin-code", "TmO", "Invalid plug-in code in string 'TmO'."},
        {"plugin-code", "TmOCx", "Invalid plug-in code in string 'TmOCx'."},
        {"app-version", "1", "Invalid version in string '1'."},
        {"app-version", "1.2.3.4", "Invalid version in string '1.2.3.4'."},
        {"app-version", "1.x", "Invalid version in string '1.x'."},
        {"app-version", "1.-4", "Invalid version in string '1.-4'."},
        {"app-name", "", "Plug-in name is empty."},
        {"app-vendor", "", "Vendor name is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " = '" + c.value + "'");
        // The attribute is kept so it can be put back at the end of the round. Otherwise the bad
        // value would still be there for the next row, and that row would fail for the wrong
        // reason.
        const std::string saved = utf8(project->getAttrString(CString(c.attribute)));
        setProject(c.attribute, c.value);
        std::vector<std::string> entries;
        TestWrapper* core = make(&entries);
        if (*c.message == '\0') {
            // The streamed entries[0] is evaluated only when the expectation fails, that is when
            // the list has an entry, so an empty list is never indexed.
            EXPECT_TRUE(entries.empty()) << entries[0];
        } else {
            // A failure carries at least two entries: the cause comes first and the location in
            // the core last. Entries between them are left open.
            ASSERT_GE(entries.size(), 2u);
            EXPECT_EQ(entries[0], c.message);
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test.
            EXPECT_EQ(entries.back().rfind(kWrapperLocation, 0), 0u) << entries.back();
        }
        // A half-built core is destroyed as the adaptor destroys it.
        cores.pop_back();
        (void)core;
        setProject(c.attribute, saved.c_str());
    }
}

TEST_F(AudioWrapperTest, InitNeedsTheApplicationObject) {
    // Has to happen before make(), because the check for the application object is part of init.
    CApplication::setInstance(nullptr);
    std::vector<std::string> entries;
    make(&entries);
    // The count is exact here, so the location of the core is the third and last entry, after the
    // cause and one entry in between.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "No application object created.");
    EXPECT_EQ(entries[2].rfind(kWrapperLocation, 0), 0u) << entries[2];
}

TEST_F(AudioWrapperTest, VersionsAndPluginCodesParse) {
    TestWrapper* core = make();
    struct Case {
        const char* text;
        int32_t major, minor, third;
    };
    // A missing third part reads as 0, an empty part is skipped ("1..4" gives 1.4.0) and a 0x
    // prefix selects hexadecimal ("0x10" gives 16). Since "1..4" follows "2.10.3" on the same
    // core, its 0 also shows that the earlier 3 is overwritten and not left standing.
    const Case cases[] = {{"1.4", 1, 4, 0}, {"2.10.3", 2, 10, 3}, {"1..4", 1, 4, 0}, {"0x10.2", 16, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setProject("app-version", c.text);
        ASSERT_EQ(takeMessage(core->parseVersion()), "");
        EXPECT_EQ(core->versionMajor(), c.major);
        EXPECT_EQ(core->versionMinor(), c.minor);
        EXPECT_EQ(core->versionThird(), c.third);
    }
    // 'a' is 0x61 and lands in the top byte, followed by 0x62, 0x63 and 0x64.
    setProject("plugin-code", "abcd");
    ASSERT_EQ(takeMessage(core->acquirePluginCode()), "");
    EXPECT_EQ(core->pluginCode(), 0x61626364u);
}

TEST_F(AudioWrapperTest, SettingsAreReadFromTheMakersStoreAtInit) {
    struct Case {
        const char* level; // nullptr: absent
        const char* force2ch;
        int32_t expectedLevel;
        bool expectedForce;
    };
    // An absent or unreadable level falls back to 1, while -1 is accepted as it stands and "0x2"
    // is read as hexadecimal. The switch is on only for "1" and lower-case "true"; "TRUE" and
    // "yes" leave it off.
    const Case cases[] = {
        {nullptr, nullptr, 1, false}, {"abc", "TRUE", 1, false}, {"-1", "yes", -1, false},
        {"0x2", "1", 2, true},        {"3", "true", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level ? c.level : "(absent)") + " / " +
                     (c.force2ch ? c.force2ch : "(absent)"));
        // The items are written before make(), since init is where the core reads them. A null
        // text stands for an absent item.
        writeItem(CGlobalData::instance(), "oversampling-level", c.level);
        writeItem(CGlobalData::instance(), "force-2ch", c.force2ch);
        TestWrapper* core = make();
        EXPECT_EQ(core->offlineOversamplingLevel(), c.expectedLevel);
        EXPECT_EQ(core->isForce2ch(), c.expectedForce);
        cores.pop_back();
    }
}

TEST_F(AudioWrapperTest, OfflineRenderingChoosesTheHostOversamplingMode) {
    TestWrapper* core = start();
    struct Case {
        bool offline;
        double rate;
        int32_t level;
        int32_t mode;
    };
    // The offline modes fit level + 1 at 44100, level + 0 at 96000 and level - 1 at 192000, kept
    // within 0 to 3. Level 3 at 44100 would be 4 and becomes 3; level -5 becomes 0. The 72000 and
    // 144000 rows show that these rates already count with the higher band: 144000 with level 2
    // gives 1. When not offline, the level has no effect.
    const Case cases[] = {
        {true, 44100.0, 1, 2},  {true, 96000.0, 1, 1},  {true, 192000.0, 1, 0}, {true, 44100.0, 3, 3},
        {true, 44100.0, -5, 0}, {false, 44100.0, 3, 0}, {true, 72000.0, 0, 0},  {true, 144000.0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offline) + " " + std::to_string(c.rate) + " level " +
                     std::to_string(c.level));
        // One core serves all rows, so each setter works on values left by the row before. The
        // mode is therefore compared only after all three are set.
        core->setSampleRate(c.rate);
        core->setOfflineOversamplingLevel(c.level);
        core->setOffline(c.offline);
        EXPECT_EQ(core->hostOversamplingMode(), c.mode);
        // The graph learns of the mode through this parameter, so the core's own field and the
        // parameter must agree after every change.
        EXPECT_EQ(value(core, "plugin.modMain.host-oversampling-mode"), double(c.mode));
        EXPECT_EQ(value(core, "plugin.modMain.host-offline"), c.offline ? 1.0 : 0.0);
    }
    // Without "auto-oversampling-rtmode" the realtime mode is -1.
    setProject("auto-oversampling-rtmode", "");
    // A new core is started with the attribute emptied, and the attribute is restored only after
    // the checks.
    TestWrapper* other = start();
    other->setOffline(false);
    EXPECT_EQ(other->hostOversamplingMode(), -1);
    EXPECT_EQ(value(other, "plugin.modMain.host-oversampling-mode"), -1.0);
    setProject("auto-oversampling-rtmode", "1");
}

TEST_F(AudioWrapperTest, ResumeAndSuspendSendTheirNoticesOnceEach) {
    TestWrapper* core = start();
    (void)received(core);
    // The notices of start() were drained above, so anything found now would come from this
    // redundant suspend().
    core->suspend(); // already suspended: nothing
    EXPECT_TRUE(received(core).empty());
    core->resume();
    core->resume();
    std::vector<std::string> lines = received(core);
    // Two resume() calls must give one notice of each kind; a repeated call in the same state is
    // ignored.
    EXPECT_EQ(countOf(lines, "start-viz"), 1);
    EXPECT_EQ(countOf(lines, "clear-client"), 1);
    EXPECT_TRUE(core->audioEnv()->isActive);
    core->suspend();
    core->suspend();
    lines = received(core);
    EXPECT_EQ(countOf(lines, "stop-viz"), 1);
    // received() returns only what arrived since the previous call, so the start notice seen
    // before must not show up again.
    EXPECT_EQ(countOf(lines, "start-viz"), 0);
    EXPECT_FALSE(core->audioEnv()->isActive);
}

TEST_F(AudioWrapperTest, SampleRatesAreAnnouncedInSequenceAndInvalidRatesIgnored) {
    TestWrapper* core = start();
    (void)received(core);
    // A new rate only raises the I/O flag. The resume() below applies it to the input segment and
    // lowers the flag.
    core->setSampleRate(48000.0);
    EXPECT_TRUE(core->isIoChanged());
    core->resume();
    EXPECT_FALSE(core->isIoChanged());
    EXPECT_EQ(core->inputSegment()->sampleRate, 48000.0);
    // 48000 is a valid rate but already the current one, so it must be ignored just like the NaN,
    // zero, negative and infinite ones.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 0.0, -44100.0, 48000.0,
                       std::numeric_limits<double>::infinity()})
        core->setSampleRate(bad);
    EXPECT_FALSE(core->isIoChanged());
    EXPECT_EQ(core->getSampleRate(), 48000.0);
    core->setSampleRate(96000.0);
    const std::vector<std::string> lines = received(core);
    std::vector<std::string> rates;
    for (const std::string& line : lines)
        if (line.rfind("rate ", 0) == 0) rates.push_back(line);
    // The numbers run on without a gap: the five ignored rates used none, so 96000 is number 2.
    EXPECT_EQ(rates, (std::vector<std::string>{"rate 1 48000", "rate 2 96000"}));
}

TEST_F(AudioWrapperTest, ReconfiguringTwiceLeavesOneSegmentWithTheHostsChannels) {
    TestWrapper* core = start();
    ASSERT_TRUE(core->setIoChannelCounts(2, 2, 0));
    // The return value tells whether the counts changed, hence false for the same three numbers.
    EXPECT_FALSE(core->setIoChannelCounts(2, 2, 0));
    core->reconfigure();
    // Raises the flag again by hand, so the second reconfigure() has work to do although the
    // channel counts are unchanged.
    core->setIoChanged();
    core->reconfigure();
    CAudioStream* stream = core->externalInputStream();
    // A second segment here would mean that reconfigure() appends to the stream's list instead of
    // keeping a single one.
    ASSERT_EQ(stream->segmentList.segments.count(), 1);
    EXPECT_EQ(core->inputSegment(), stream->segmentList.segments[0]);
    EXPECT_EQ(core->inputSegment()->queueCount, 2);
    const std::vector<std::string> lines = received(core);
    EXPECT_EQ(countOf(lines, "io 2 2 0"), 2) << ::testing::PrintToString(lines);
}

// Without a kernel slot for every channel no channel gets its sample, so the channels stay in
// step.
TEST_F(AudioWrapperTest, AMissingKernelSlotSkipsTheSampleOfEveryChannel) {
    TestWrapper* core = start();
    ASSERT_TRUE(core->setIoChannelCounts(2, 2, 0));
    core->reconfigure();
    CKOLMAContext* context = core->kernelContext();
    std::vector<KOLMAHandle> held;
    // Takes slots until the context has none left, whatever its size, so the test does not depend
    // on the pool's capacity.
    for (;;) {
        const KOLMAHandle h = context->acquireSlot(8);
        if (h == kKOLMANoHandle) break;
        held.push_back(h);
    }
    // One slot left: enough for one channel only.
    context->releaseSlot(held.back());
    // Drops the handle just released, so the loop at the end does not release it a second time.
    held.pop_back();
    core->reconfigure();
    CAudioStreamSegment* segment = core->inputSegment();
    ASSERT_EQ(segment->queueCount, 2);
    // Equality states the rule that the channels stay in step; the next line adds that here both
    // queues got nothing.
    EXPECT_EQ(segment->queues[0]->isEmpty(), segment->queues[1]->isEmpty());
    EXPECT_TRUE(segment->queues[0]->isEmpty());
    for (KOLMAHandle h : held) context->releaseSlot(h);
    core->reconfigure();
    // With the slots back, only the equal state of both queues is checked, not whether a sample
    // arrived.
    EXPECT_EQ(segment->queues[0]->isEmpty(), segment->queues[1]->isEmpty());
}

TEST_F(AudioWrapperTest, HostTempoAndRecordingWriteOnChangeOnlyAndIgnoreInvalidTempi) {
    // The attributes are switched on just around start() and off again afterwards, so later cores
    // do not inherit them.
    setProject("use-host-bpm", "true");
    setProject("use-host-recording", "true");
    TestWrapper* core = start();
    setProject("use-host-bpm", "false");
    setProject("use-host-recording", "false");
    // The shipped description does not define the two parameters; the test does.
    CAudioParam* bpm = param(core, "plugin.modMain.host-bpm");
    CAudioParam* rec = param(core, "plugin.modMain.host-rec");
    for (CAudioParam* p : {bpm, rec}) {
        CAudioParamLockScope scope(nullptr, &core->paramCollector()->controlLock, false);
        p->setInfo(makeInfo(utf8(*p->name).c_str(), 1, {{0.0}}), &scope, CAudioParamChangeContext());
    }
    // The bridges are attached after setInfo(), so defining the parameters is not counted among
    // the writes.
    RecordingBridge bpmWrites(core->paramCollector(), bpm);
    RecordingBridge recWrites(core->paramCollector(), rec);
    // -1 stands for no tempo received yet; as an invalid tempo it cannot equal a real one, so the
    // first 120 counts as a change.
    EXPECT_EQ(core->lastHostTempo(), -1.0);
    core->setHostTempo(120.0);
    core->setHostTempo(120.0);
    // NaN is unequal to everything, itself included, so a comparison with the last tempo alone
    // would not stop it.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 0.0, -90.0}) core->setHostTempo(bad);
    EXPECT_EQ(core->lastHostTempo(), 120.0);
    core->setHostTempo(140.0);
    EXPECT_EQ(bpmWrites.lines(), (std::vector<std::string>{"g0 f0 n1 120", "g0 f0 n1 140"}));
    // Recording starts as off, so this first call changes nothing and leaves no write.
    core->setHostRecording(false);
    core->setHostRecording(true);
    core->setHostRecording(true);
    EXPECT_EQ(recWrites.lines(), (std::vector<std::string>{"g0 f0 n1 1"}));
}

TEST_F(AudioWrapperTest, TheLatencyNoticeIsClearedOncePerChange) {
    TestWrapper* core = start();
    RecordingBridge writes(core->paramCollector(), param(core, "plugin.modMain.host-latency-change"));
    EXPECT_TRUE(core->isLatencyChanged());
    core->clearHostLatencyChanged();
    core->clearHostLatencyChanged();
    EXPECT_FALSE(core->isLatencyChanged());
    core->setHostLatencyChanged();
    EXPECT_TRUE(core->isLatencyChanged());
    core->clearHostLatencyChanged();
    // Five calls lead to three writes: the second clear in a row finds the flag already down and
    // writes nothing.
    EXPECT_EQ(writes.lines(), (std::vector<std::string>{"g0 f0 n1 0", "g0 f0 n1 1", "g0 f0 n1 0"}));
}

// The linear-phase oversampling adds latency: the next reconfigure finds it and reports it.
TEST_F(AudioWrapperTest, ALatencyChangeFoundByReconfigureIsReported) {
    TestWrapper* core = start();
    // The flag is up on a fresh core and has to be lowered first; otherwise the check at the end
    // would pass without any latency change.
    core->clearHostLatencyChanged();
    set(core, "plugin.modMain.lp-oversampling-enable", 0, 1.0);
    // resume() runs the reconfiguration that measures the graph's latency again, now with the
    // linear-phase filters switched on.
    core->resume();
    EXPECT_GT(core->audioEnv()->latency.load(), 0);
    EXPECT_TRUE(core->isLatencyChanged());
    EXPECT_EQ(value(core, "plugin.modMain.host-latency-change"), 1.0);
}

} // namespace

TEST_F(AudioWrapperTest, TheWindowSizeParameterSizesTheEditor) {
    setProject("use-window-resizing", "true");
    TestWrapper* core = start();
    setProject("use-window-resizing", "false");
    // Undefined in the shipped description: the description's size stays.
    EXPECT_FALSE(core->applyWindowSize());
    EXPECT_EQ(core->editorWidth(), 690);
    // One value serves for both sides.
    CAudioParam* size = param(core, "plugin.modMain.main-window-size");
    {
        // The braces end the lock scope before the checks, so anything put off until the control
        // lock is left has taken place by then.
        CAudioParamLockScope scope(nullptr, &core->paramCollector()->controlLock, false);
        size->setInfo(makeInfo("audio.modMain.main-window-size", 1, {{700.0}}), &scope,
                      CAudioParamChangeContext());
    }
    EXPECT_EQ(core->editorWidth(), 700);
    EXPECT_EQ(core->editorHeight(), 700);
    EXPECT_EQ(core->take(), (std::vector<std::string>{"resize 700x700"}));
    // Moves from one value to two, which are then taken as width and height separately.
    RealChange change(size, 0, 0, {900.0, 400.0}, true);
    {
        CAudioParamLockScope scope(nullptr, &core->paramCollector()->controlLock, false);
        size->applyChange(change.change, &scope, CAudioParamChangeContext());
    }
    EXPECT_EQ(core->editorWidth(), 900);
    EXPECT_EQ(core->editorHeight(), 400);
    EXPECT_EQ(core->take(), (std::vector<std::string>{"resize 900x400"}));
    // The same size again asks the host for nothing.
    EXPECT_TRUE(core->applyWindowSize());
    // applyWindowSize() returns true here without any request to the host: the result says that
    // the parameter supplies a size, not that the size changed. It was false above while the
    // parameter was undefined.
    EXPECT_TRUE(core->take().empty());
}
