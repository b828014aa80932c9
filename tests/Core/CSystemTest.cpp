/*
 * Exercises CSystem without a desktop: fatal error windows, posted events, the module path and
 * clipboard text. Tests on the fixture install a backend that records what would be shown or
 * copied and read the result back from it; the other two do without it. Window classes and the
 * module path are shared state, so a test that registers a class also unregisters it. A returned
 * error list belongs to the caller, while showErrorWindow takes over the list it is given.
 */
#include "Core/CSystem.h"
#include "Core/CThread.h"
#include "Core/Log.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessSystemBackend.h"
#include "Platform/CMessageTarget.h"

#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tml;
using tml::logtest::LogRecorder;

namespace {

std::string utf8Text(const CString& s) {
    const CString bytes = s.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

// Installs a recording backend for the length of a test.
class SystemTest : public ::testing::Test {
protected:
    // install hands back the backend it replaces. TearDown puts that one back before the fixture's
    // member is destroyed, so no later test reaches a dead backend.
    void SetUp() override { m_previous = CSystemBackend::install(&backend); }
    void TearDown() override { CSystemBackend::install(m_previous); }

    CHeadlessSystemBackend backend;

private:
    CSystemBackend* m_previous = nullptr;
};

} // namespace

TEST_F(SystemTest, TheFatalErrorWindowShowsLogsAndPrintsTheListAndDeletesIt) {
    CErrorList* three = TML_PASS(
        TML_ERROR(CString::empty(), "@tmlstr_Test_Failed Something failed: %1.", "disk"), CString::empty());
    ASSERT_EQ(three->count(), 3);
    // Copied before a window is shown, because showErrorWindow deletes the list and its entries
    // can't be read afterwards.
    std::vector<std::string> entries;
    for (int i = 0; i < three->count(); ++i) entries.push_back(utf8Text(three->entry(i)));

    struct Case {
        const char* what;
        CErrorList* list;
        std::vector<std::string> logged;
    };
    const Case cases[] = {{"no list", nullptr, {"<no details>"}}, {"three entries", three, entries}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected;
        // Each entry of a list ends with CR LF, so two entries give two line ends; the text for a
        // null list has none.
        for (const std::string& line : c.logged) expected += line + (c.list ? "\r\n" : "");
        backend.clearErrorWindows();
        LogRecorder log;
        testing::internal::CaptureStderr();
        CSystem::showErrorWindow(c.list); // deletes the list (the leak check sees it)
        const std::string printed = testing::internal::GetCapturedStderr();

        const auto shown = backend.errorWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Tarmilo Application Message");
        EXPECT_EQ(shown[0].details, expected);
        // rfind from position 0 returns 0 only when the text begins with this string, so the rest
        // of the apology is left open.
        EXPECT_EQ(
            shown[0].apology.rfind("An issue has happened when executing Tarmilo application.\n\nIf", 0), 0u);
        EXPECT_NE(printed.find(expected), std::string::npos);
        EXPECT_EQ(log.lines(), c.logged);
        EXPECT_FALSE(CWindowRegistry::isClassRegistered(CSystem::kErrorWindowClass));
    }
}

TEST_F(SystemTest, NothingIsShownWhileAnotherFatalErrorWindowHoldsTheClass) {
    // Holding the class by hand is what an open error window looks like to showErrorWindow.
    ASSERT_EQ(CWindowRegistry::registerClass(CSystem::kErrorWindowClass, &CSystem::errorWindowProc), 0);
    LogRecorder log;
    testing::internal::CaptureStderr();
    CSystem::showErrorWindow(TML_ERROR(CString::empty(), "@tmlstr_Test_Second Second failure."));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(backend.errorWindows().empty());
    // The error still reaches the log, without its tag, so a failure during another window isn't
    // lost.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "Second failure.");
    EXPECT_EQ(CWindowRegistry::unregisterClass(CSystem::kErrorWindowClass), 0);
}

TEST_F(SystemTest, AWorkerThreadRunsInTheFrameworkModeAndShowsTheErrorOfItsRun) {
    class Worker : public CThread {
    public:
        Worker() : CThread("worker") {}
        // Stops the thread while word and the run override still exist; by the time the base
        // destructor runs they are gone.
        ~Worker() override { stopThread(); }
        uint32_t word = 0;

    protected:
        CErrorList* run() override {
            word = CFloatingPointGuard::readControlWord();
            return TML_ERROR(CString::empty(), "@tmlstr_Test_run_Failed Job failed with %1.", "7");
        }
    };
    const uint32_t caller = CFloatingPointGuard::readControlWord();
    // Rounding is changed in the caller first, so a worker that merely inherited the caller's
    // control word would show non-zero rounding bits below.
    CFloatingPointGuard::writeControlWord(caller | CFloatingPointGuard::kRoundTowardZero);
    Worker worker;
    testing::internal::CaptureStderr();
    CErrorList* error = worker.runThread(false);
    // Restored before the first assertion, because a failed ASSERT leaves the test at once.
    CFloatingPointGuard::writeControlWord(caller);
    ASSERT_EQ(error, nullptr);
    worker.stopThread();
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(worker.word & CFloatingPointGuard::kRoundingControl, 0u);
    const auto shown = backend.errorWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].details.rfind("Job failed with 7.\r\n", 0), 0u);
}

namespace {

intptr_t g_lastLParam = 0;
// Starts at a value the event doesn't carry, so the 0 seen later proves that wParam was delivered.
uintptr_t g_lastWParam = 99;
int g_calls = 0;

intptr_t recordEvent(WindowHandle, uint32_t, uintptr_t wParam, intptr_t lParam) {
    g_lastWParam = wParam;
    g_lastLParam = lParam;
    ++g_calls;
    return 0;
}

} // namespace

TEST(CSystem, SendEventPostsTheSignExtendedValueOrReportsThePostError) {
    ASSERT_EQ(CWindowRegistry::registerClass("Tarmilo SendEvent Test", &recordEvent), 0);
    {
        CHeadlessMessageLoop loop;
        CMessageTarget target;
        ASSERT_EQ(target.create("Tarmilo SendEvent Test"), 0);
        EXPECT_EQ(CSystem::sendEvent(target.handle(), windowMessage::kUser, -1), nullptr);
        // Posting only queues the message; the window procedure runs inside pump, which returns
        // the number handled, here 1.
        EXPECT_EQ(g_calls, 0);
        EXPECT_EQ(loop.pump(), 1);
        EXPECT_EQ(g_calls, 1);
        EXPECT_EQ(g_lastWParam, 0u);
        // A 32-bit -1 must arrive with all upper bits set; widened without its sign it would be
        // 4294967295 on a 64-bit platform.
        EXPECT_EQ(g_lastLParam, intptr_t(-1));

        const WindowHandle gone = target.handle();
        target.destroy();
        CErrorList* error = CSystem::sendEvent(gone, windowMessage::kUser, 1);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(utf8Text(error->entry(0)),
                  "Post message error " + std::to_string(windowError::kInvalidWindow) + ".");
        delete error;
    }
    EXPECT_EQ(CWindowRegistry::unregisterClass("Tarmilo SendEvent Test"), 0);
}

TEST(CSystem, TheModulePathIsTheRealPathOfTheModuleAndTheFolderEndsWithASlash) {
    CSystem::initModulePath();
    char* self = ::realpath("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    const std::string expected(self);
    std::free(self);
    const CString path = CSystem::modulePath();
    EXPECT_TRUE(path.isWide());
    EXPECT_EQ(utf8Text(path), expected);
    // Keeps the last slash: "/opt/app/test" would give "/opt/app/".
    EXPECT_EQ(utf8Text(CSystem::moduleFolder()), expected.substr(0, expected.rfind('/') + 1));

    // A path with backslashes, as a host may give it.
    CSystem::setModulePath("C:\\Plug-Ins\\X.dll");
    EXPECT_EQ(utf8Text(CSystem::modulePath()), "C:/Plug-Ins/X.dll");
    EXPECT_EQ(utf8Text(CSystem::moduleFolder()), "C:/Plug-Ins/");
    // A path without a folder leaves the folder as it was.
    CSystem::setModulePath("plugin.so");
    EXPECT_EQ(utf8Text(CSystem::modulePath()), "plugin.so");
    EXPECT_EQ(utf8Text(CSystem::moduleFolder()), "C:/Plug-Ins/");
}

TEST_F(SystemTest, ClipboardTextIsUnicodeAndNothingPassesWhenTheClipboardIsUnavailable) {
    CString text;
    // Unit 233 fits in 8 bits, so the text stays narrow although its UTF-8 form on the clipboard
    // takes two bytes.
    text.appendUnit(233);
    ASSERT_FALSE(text.isWide());
    setClipboardText(text);
    EXPECT_EQ(backend.clipboardText(), "\xC3\xA9");
    CString out("stale");
    getClipboardText(out);
    EXPECT_TRUE(out.isWide());
    ASSERT_EQ(out.length(), 1);
    EXPECT_EQ(out.unitAt(0), 233u);
    // Text beyond the 8-bit range arrives as its units.
    backend.setClipboardText("\xE2\x82\xAC x");
    getClipboardText(out);
    ASSERT_EQ(out.length(), 3);
    EXPECT_EQ(out.unitAt(0), 0x20ACu);
    EXPECT_EQ(out.unitAt(2), unsigned('x'));

    setClipboardText(CString());
    EXPECT_EQ(backend.clipboardContent(), CHeadlessSystemBackend::ClipboardContent::Text);
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());

    backend.putOtherOnClipboard();
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());
    // Content that isn't text leaves the string narrow, unlike clipboard text, which arrives wide
    // even when it would fit in 8 bits.
    EXPECT_FALSE(out.isWide());

    setClipboardText("kept");
    backend.setClipboardAvailable(false);
    // Nothing is kept for later: once the clipboard is back it still holds the earlier text.
    setClipboardText("lost");
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());
    backend.setClipboardAvailable(true);
    EXPECT_EQ(backend.clipboardText(), "kept");
}
