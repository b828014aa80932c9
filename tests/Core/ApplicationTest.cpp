// The application start-up: the processor check, the floating-point mode, the window classes, the
// application object, and the user-interface scale.
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CTimerClass.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CUIWindowClass.h"

#include "ObjectTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace tml;
using namespace tml::objecttest;

namespace {

using G = CFloatingPointGuard;
// The low six bits of the SSE control word are sticky exception flags, which arithmetic sets as it
// runs. They are masked out before words are compared.
constexpr uint32_t kFlags = 0x3F;
// Overflow unmasked, round toward zero, the denormal exception unmasked too: a word the start-up
// changes; its denormal mask must stay as it is.
constexpr uint32_t kCallerWord = (0x1F80 & ~G::kOverflowMask & ~G::kDenormalMask) | G::kRoundTowardZero;

// A processor check that reports no support, for setProcessorCheck.
bool noSse2() {
    return false;
}

// Records, with each line, the control word under which it was logged.
class WordRecordingListener : public RecordingListener {
public:
    // Entry i belongs to the listener's line i, as both grow in the same call. Clearing the lines
    // alone ends that pairing.
    std::vector<uint32_t> words;
    void onLogLine(const CString& line) override {
        words.push_back(CFloatingPointGuard::readControlWord() & ~kFlags);
        RecordingListener::onLogLine(line);
    }
};

// Registers a tag that the start-up registers itself, so that the set-up of the application object
// fails on the duplicate.
const CClassTagEntry kDuplicateRows[] = {
    classRow<CObject>("core:object"),
    CClassTagTable::kEndRow,
};

// Each test runs with an unusual caller's control word, and undoes everything the start-up set up.
// The start-up reads the scale through the library's local store, which keeps the folders it
// resolves first: the stores point at the program's store folder, and back there after the test.
class AppInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        filetest::pointStoresAt(filetest::programStoreFolder());
        CClassRegistry::clear();
        CResourceMap::clear();
        // Has to be read before the next line replaces it, since TearDown restores this value.
        m_savedWord = G::readControlWord();
        G::writeControlWord(kCallerWord);
        setLogListener(&log);
    }
    void TearDown() override {
        G::writeControlWord(m_savedWord);
        // The listener is a member of this fixture, so its pointer must be gone before the fixture
        // is destroyed.
        setLogListener(nullptr);
        setProcessorCheck(nullptr);
        CApplication::setAdditionalClassTags(nullptr);
        // After a failed start-up the instance is null and the delete does nothing. Otherwise the
        // pointer is reset next, so that the following test does not see a deleted object.
        delete CApplication::instance();
        CApplication::setInstance(nullptr);
        CApplication::releaseSharedObject();
        // The three releases must accept classes that were not registered or were already
        // released: one test stops the start-up halfway, another releases them itself.
        CTimerClass::release();
        CUIWindowClass::release();
        CBridgeWindowClass::release();
        CResourceReader::setFallbackFolder(CString());
        CClassRegistry::clear();
        CResourceMap::clear();
        uiScale = kDefaultUiScale;
        filetest::pointStoresAt(filetest::programStoreFolder()); // the start-up took the module's path
    }

    static uint32_t word() { return G::readControlWord() & ~kFlags; }

    filetest::ScratchFolder scratch;
    WordRecordingListener log;

private:
    uint32_t m_savedWord = 0;
};

} // namespace

TEST_F(AppInitTest, WithoutSse2NothingRunsAndTheControlWordIsUntouched) {
    setProcessorCheck(&noSse2);
    const std::vector<std::string> entries = takeEntries(AppInit());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "SSE2 instruction set is required, but is not available on this computer.");
    // With position 0, rfind can match only at the start of the entry. This is a prefix test that
    // leaves the line number open.
    EXPECT_EQ(entries[1].rfind("Sources/Core/Application.cpp( ", 0), 0u) << entries[1];
    // The remaining checks look at one trace of each later stage: the control word, the
    // application object, the window classes, the class registry and the log.
    EXPECT_EQ(word(), kCallerWord);
    EXPECT_EQ(CApplication::instance(), nullptr);
    EXPECT_TRUE(CTimerClass::className().isEmpty());
    EXPECT_EQ(CClassRegistry::creatorCount(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AppInitTest, StartsUnderTheFrameworkModeAndGivesTheCallersWordBack) {
    ASSERT_EQ(AppInit(), nullptr);
    EXPECT_EQ(word(), kCallerWord);
    // The application object's set-up logs its start: every exception but the denormal one masked,
    // round to nearest, the denormal mask as it was.
    const auto line = std::find(log.lines.begin(), log.lines.end(), "Initializing application...");
    // Without this stop, a missing line would make the index below run past the end of the words.
    ASSERT_NE(line, log.lines.end());
    // By the time AppInit returns, the caller's word is back, so the mode can be observed only
    // through a line logged during the start-up. Clearing kControlMask removes the caller's bits
    // that the mode replaces; the bits outside it, such as the denormal mask, come through from
    // kCallerWord.
    EXPECT_EQ(log.words[size_t(line - log.lines.begin())],
              (kCallerWord & ~G::kControlMask) | G::kControlValue);

    ASSERT_NE(CApplication::instance(), nullptr);
    EXPECT_NE(CClassRegistry::find(CString("core:object")), nullptr);
    ASSERT_NE(CObject::sharedRoot(), nullptr);
    // The expected scale is read from the same store as the start-up uses, so the test holds
    // whatever scale is stored there.
    double stored = 0.0;
    readUiScale(stored);
    EXPECT_EQ(uiScale, stored);
    EXPECT_FALSE(CSystem::moduleFolder().isEmpty());
    EXPECT_EQ(CResourceReader::fallbackFolder(), CSystem::moduleFolder());
    EXPECT_EQ(CTimerClass::className(), CString("Tarmilo Orlan Compressor vst Timer"));
    EXPECT_TRUE(CTimerClass::isRegistered());
    EXPECT_EQ(CUIWindowClass::className(), CString("Tarmilo Orlan Compressor vst UIWindow"));
    EXPECT_TRUE(CUIWindowClass::isRegistered());
    EXPECT_EQ(CBridgeWindowClass::className(), CString("Tarmilo Orlan Compressor vst Bridge"));
    EXPECT_TRUE(CBridgeWindowClass::isRegistered());
}

TEST_F(AppInitTest, TheWindowClassesAreRegisteredInOrderAndTheFirstFailureStopsTheRest) {
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previous = CNativeWindowSystem::install(&system);
    // The second registration (after the timer class) is refused.
    system.injectFault(CHeadlessWindowSystem::Fault::RegisterClass, 1411, 1);
    const std::vector<std::string> entries = takeEntries(AppInit());
    // The fake system lives on this test's stack. The previous one goes back before the first
    // ASSERT, which could otherwise leave the test early with a pointer to a destroyed object
    // installed.
    CNativeWindowSystem::install(previous);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0],
              "Unable to register window class 'Tarmilo Orlan Compressor vst UIWindow' (error 1411).");
    EXPECT_EQ(entries[1].rfind("Sources/UI/CUIWindowClass.cpp( ", 0), 0u) << entries[1];
    // The timer class was registered before the refusal and stays so until TearDown releases it.
    EXPECT_TRUE(CTimerClass::isRegistered());
    EXPECT_FALSE(CUIWindowClass::isRegistered());
    EXPECT_FALSE(CWindowRegistry::isClassRegistered("Tarmilo Orlan Compressor vst UIWindow"));
    // An empty name shows that the bridge class was not even attempted, as opposed to attempted
    // and refused.
    EXPECT_TRUE(CBridgeWindowClass::className().isEmpty());
    EXPECT_FALSE(CWindowRegistry::isClassRegistered("Tarmilo Orlan Compressor vst Bridge"));
    EXPECT_EQ(CApplication::instance(), nullptr);
}

TEST_F(AppInitTest, EditorWindowsGetDoubleClicksAndTheArrowBridgeWindowsNeither) {
    // Declared first so that it outlives both windows, which are destroyed at the end of the test.
    CHeadlessMessageLoop loop;
    ASSERT_EQ(AppInit(), nullptr);
    const WindowHandle editor = CWindowRegistry::createWindow(CUIWindowClass::registryName(), nullptr);
    const WindowHandle bridge = CWindowRegistry::createWindow(CBridgeWindowClass::registryName(), nullptr);
    EXPECT_EQ(CWindowRegistry::classStyle(editor),
              classStyle::kDoubleClicks | classStyle::kHorizontalRedraw | classStyle::kVerticalRedraw);
    EXPECT_EQ(CWindowRegistry::classCursor(editor), WindowCursor::Arrow);
    EXPECT_EQ(CWindowRegistry::classStyle(bridge), 0u);
    EXPECT_EQ(CWindowRegistry::classCursor(bridge), WindowCursor::Inherit);
    // The windows go before TearDown releases their classes.
    EXPECT_EQ(CWindowRegistry::destroyWindow(editor), 0);
    EXPECT_EQ(CWindowRegistry::destroyWindow(bridge), 0);
}

TEST_F(AppInitTest, AWordInTheFrameworkModeIsLeftAsItIs) {
    // 0x1F80 is the processor's default word: all six exceptions masked, rounding to nearest.
    // Unlike kCallerWord it already has what the start-up asks for, here with flush-to-zero added,
    // and that extra bit has to survive as well.
    const uint32_t framework = 0x1F80 | G::kFlushToZero;
    G::writeControlWord(framework);
    ASSERT_EQ(AppInit(), nullptr);
    EXPECT_EQ(word(), framework);
}

TEST_F(AppInitTest, ClassesThatAnotherCopyRegisteredAreUsedAsTheyAre) {
    auto procedure = [](WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
    // Taking the three names before AppInit plays the other copy. The start-up must then succeed
    // without registering anything under them itself.
    ASSERT_EQ(CWindowRegistry::registerClass("Tarmilo Orlan Compressor vst Timer", procedure), 0);
    ASSERT_EQ(CWindowRegistry::registerClass("Tarmilo Orlan Compressor vst UIWindow", procedure), 0);
    ASSERT_EQ(CWindowRegistry::registerClass("Tarmilo Orlan Compressor vst Bridge", procedure), 0);
    EXPECT_EQ(AppInit(), nullptr);
    EXPECT_NE(CApplication::instance(), nullptr);
    // False here means that this copy did not make the registration, although a class of that name
    // exists.
    EXPECT_FALSE(CTimerClass::isRegistered());
    EXPECT_FALSE(CUIWindowClass::isRegistered());
    EXPECT_FALSE(CBridgeWindowClass::isRegistered());
    // Released at unload, this copy's records leave the other copy's classes in place.
    CTimerClass::release();
    CUIWindowClass::release();
    CBridgeWindowClass::release();
    // A result of 0 shows that the class was still there after the release above. It also removes
    // what this test registered by hand.
    EXPECT_EQ(CWindowRegistry::unregisterClass("Tarmilo Orlan Compressor vst Timer"), 0);
    EXPECT_EQ(CWindowRegistry::unregisterClass("Tarmilo Orlan Compressor vst UIWindow"), 0);
    EXPECT_EQ(CWindowRegistry::unregisterClass("Tarmilo Orlan Compressor vst Bridge"), 0);
}

TEST_F(AppInitTest, AFailedApplicationSetUpLeavesNoApplicationAndItsErrorAsItCame) {
    CApplication::setAdditionalClassTags(kDuplicateRows);
    const std::vector<std::string> entries = takeEntries(AppInit());
    // Three entries with the last from CApplication.cpp mean that AppInit passed the error on
    // without adding an entry of its own, unlike the missing SSE2 case, whose location is in
    // Application.cpp.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Creator for 'core:object' has already been registered.");
    EXPECT_EQ(entries[2].rfind("Sources/Core/CApplication.cpp( ", 0), 0u) << entries[2];
    EXPECT_EQ(CApplication::instance(), nullptr);
    EXPECT_EQ(CObject::sharedRoot(), nullptr);
    EXPECT_EQ(word(), kCallerWord);
    ASSERT_FALSE(log.lines.empty());
    // The half-built application object was taken down again before AppInit returned.
    EXPECT_EQ(log.lines.back(), "Finalizing application...");
}

// Accepted are digits with at most one point or comma, from 0.5 to 4 with both ends included.
// Anything else gives 1.0: a value out of range is not clamped, so 4.01 becomes 1.0 and not 4.0,
// and a sign, a space, an exponent or trailing text rejects the whole text.
TEST(UiScaleTest, StoredTextsGiveScalesWithinTheAcceptedRange) {
    struct Case {
        const char* text;
        double scale;
    } cases[] = {
        {"1.5", 1.5},
        {"1,5", 1.5},
        {"2", 2.0},
        {"1.", 1.0},
        {".75", 0.75},
        {"0.5", 0.5},
        {"4", 4.0},
        {"4.0000", 4.0},
        {"3.999", 3.999},
        {"0.49", 1.0},
        {"4.01", 1.0},
        {"0", 1.0},
        {"-1", 1.0},
        {"-2", 1.0},
        {"", 1.0},
        {"-", 1.0},
        {"x", 1.0},
        {"1.5x", 1.0},
        {" 1.5", 1.0},
        {"1-5", 1.0},
        {"1.2.3", 1.0},
        {"1.5e0", 1.0},
        // Digit runs longer than 64 bits hold.
        {"99999999999999999999999", 1.0},
        {"18446744073709551618", 1.0}, // 2^64 + 2, which must not wrap to 2
        {"2.000000000000000000000000001", 2.0},
        {"0000000000000000000000002", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(uiScaleFromText(CString(c.text)), c.scale);
        // The same text in wide units must give the same scale as the 8-bit one.
        CString wide(c.text);
        wide.makeWide();
        EXPECT_DOUBLE_EQ(uiScaleFromText(wide), c.scale);
    }
}

TEST_F(AppInitTest, TheScaleIsReadFromTheStoresItem) {
    filetest::pointStoresAt(scratch); // a store of its own, in this test's folder
    CApplicationData store(CString("Tarmilo/Audio Plug-Ins/Orlan Compressor/"), CString("Orlan Compressor/"),
                           CString("AppDataLocal_"));
    // Starts at a value the reader does not return, so the 1.0 below must have been written by the
    // call for the missing item.
    double scale = 0.0;
    readUiScale(store, scale);
    EXPECT_EQ(scale, 1.0);

    // The stored item: one string in the stream encoding.
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(buffer.writeString(CString("1,25")), nullptr);
    CMemoryBlock item;
    buffer.getData(item, true);
    ASSERT_TRUE(store.writeData(CString("ui-scale"), item, nullptr, CApplicationData::kTypeString));
    readUiScale(store, scale);
    // The comma counts as the decimal separator, so "1,25" gives 1.25.
    EXPECT_EQ(scale, 1.25);

    // A string cut short: nothing was read, and the read error is logged.
    CMemoryBlock damaged;
    // The leading bytes announce a length of 9 in little-endian order, but one character follows.
    // The literal is split because the hex escape would otherwise take the digit 3 into itself,
    // and the size is passed explicitly because the data contains zero bytes.
    damaged.assign("\x09\x00\x00\x00"
                   "3",
                   5);
    ASSERT_TRUE(store.writeData(CString("ui-scale"), damaged, nullptr, CApplicationData::kTypeString));
    // Emptied so that a line found afterwards must come from the damaged read.
    log.lines.clear();
    readUiScale(store, scale);
    // The scale still held 1.25 from the read before, so a failed read resets it to the default
    // and does not keep the old value.
    EXPECT_EQ(scale, 1.0);
    EXPECT_FALSE(log.lines.empty());
}
