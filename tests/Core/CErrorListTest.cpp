/*
 * Checks how an error list turns a message, its argument and a source position into text entries,
 * and how the log sink hands lines to a listener and a file. A list is passed on by pointer: each
 * add call takes the list so far, or null to start one, and returns the list to go on with. The
 * tests leave a list alone after takeText or logAndDelete and delete it themselves otherwise.
 */
#include "Core/CErrorList.h"
#include "Core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tml;

namespace {

std::string text(const CString& s) {
    CString u = s.toUTF8();
    return std::string(u.chars8(), size_t(u.length()));
}

std::vector<std::string> entries(const CErrorList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(text(list->entry(i)));
    return out;
}

class RecordingLogListener : public CLogListener {
public:
    std::vector<std::string> lines;
    void onLogLine(const CString& line) override { lines.push_back(text(line)); }
};

} // namespace

// A leading tag is dropped up to and including its first blank, so "@tmlstr_X " leaves an empty
// entry, while a tag without a blank stays whole. An empty message adds no entry at all, only the
// location. A placeholder without an argument vanishes: "plain %1 and %6." with "one" becomes
// "plain one and .".
TEST(CErrorList, MessagesAndLocationEntries) {
    struct Case {
        const char* owner;
        const char* message;
        const char* a1;
        std::vector<std::string> expected;
    } cases[] = {
        {"", "", "", {"F( 12 )"}},
        {"plugin",
         "@tmlstr_CSystem_sendEvent_PostMessage Post message error %1.",
         "5",
         {"Post message error 5.", "F( 12 ) // plugin"}},
        {"", "@tmlstr_NoBlank", "", {"@tmlstr_NoBlank", "F( 12 )"}},
        {"", "@tmlstr_X ", "", {"", "F( 12 )"}},
        {"", "plain %1 and %6.", "one", {"plain one and .", "F( 12 )"}},
    };
    for (const Case& c : cases) {
        CErrorList* list = CErrorList::add(nullptr, "F", 12, c.owner, c.message, c.a1);
        EXPECT_EQ(entries(list), c.expected) << c.message;
        delete list;
    }
}

TEST(CErrorList, PassingOnAddsOneLocationEach) {
    CErrorList* list =
        TML_ERROR(CString("a.b"), "@tmlstr_T_t_E Creator for '%1' has already been registered.", "ui:knob");
    list = CErrorList::add(list, "Sources/Core/CApplication.cpp", 40, "", "");
    std::vector<std::string> got = entries(list);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "Creator for 'ui:knob' has already been registered.");
    // Matching only the start and the end leaves the line number open, since it shifts with every
    // edit above the macro.
    EXPECT_EQ(got[1].rfind("tests/Core/CErrorListTest.cpp( ", 0), 0u) << got[1];
    EXPECT_NE(got[1].find(" ) // a.b"), std::string::npos);
    EXPECT_EQ(got[2], "Sources/Core/CApplication.cpp( 40 )");
    CString out;
    EXPECT_TRUE(CErrorList::takeText(list, out, false));
    EXPECT_EQ(text(out), "Creator for 'ui:knob' has already been registered.\r\n");
}

TEST(CErrorList, TakeTextOfAllEntriesAndOfNothing) {
    CErrorList* list = CErrorList::add(nullptr, "F", 1, "", "m");
    list = CErrorList::add(list, "G", 2, "o", "");
    CString out("stale");
    EXPECT_TRUE(CErrorList::takeText(list, out, true));
    EXPECT_EQ(text(out), "m\r\nF( 1 )\r\nG( 2 ) // o\r\n");
    // A null list returns false and also clears the text left by the call before.
    EXPECT_FALSE(CErrorList::takeText(nullptr, out, true));
    EXPECT_TRUE(out.isEmpty());
}

TEST(CErrorList, CheckMacroPassesTheErrorOn) {
    auto failing = []() -> CErrorList* { return TML_ERROR(CString::empty(), "inner"); };
    auto wrapper = [&]() -> CErrorList* {
        TML_CHECK(failing());
        return nullptr;
    };
    CErrorList* list = wrapper();
    ASSERT_NE(list, nullptr);
    // Two entries come from the failing lambda, message and location, and TML_CHECK adds the third
    // for its own place.
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(text(list->entry(0)), "inner");
    delete list;
}

TEST(LogSink, ListenerAndFreshFileWithCrLf) {
    char dir[] = "/tmp/orlan-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/log.txt";
    {
        std::ofstream old(path);
        old << "left over from an earlier run";
    }
    RecordingLogListener listener;
    setLogListener(&listener);
    setLogFilePath(path.c_str());

    logLine("value %d", 42);
    CErrorList* list = CErrorList::add(nullptr, "F", 3, "", "broken %1", "thing");
    CErrorList::logAndDelete(list);
    // A line longer than the buffer is cut, never overrun.
    std::string longText(3000, 'x');
    logLine("%s", longText.c_str());

    // The listener is a local object, so it is unregistered before it goes out of scope.
    setLogListener(nullptr);
    setLogFilePath(nullptr);

    // Two logLine calls give one line each, and the list gives one per entry: 1 + 2 + 1 = 4.
    ASSERT_EQ(listener.lines.size(), 4u);
    EXPECT_EQ(listener.lines[0], "value 42");
    EXPECT_EQ(listener.lines[1], "broken thing");
    EXPECT_EQ(listener.lines[2], "F( 3 )");
    EXPECT_EQ(listener.lines[3].size(), size_t(kLogLineBufferSize - 1));

    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(),
              "value 42\r\nbroken thing\r\nF( 3 )\r\n" + std::string(kLogLineBufferSize - 1, 'x') + "\r\n");
    std::remove(path.c_str());
    rmdir(dir);
}
