// The external file chooser against stub programs named zenity and kdialog (tests/Platform/
// fixtures), with a PATH that holds only them and the tools they run: the argument lists each
// program and version gets, the answers (names, cancel, failure, output too long), the order of the
// programs and the fall-back, and no program at all.
#include "Platform/CExternalFileChooserBackend.h"

#include "Core/FileTestSupport.h"
#include "Platform/ProgramPathTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tml::filechoosertest {

using Arguments = std::vector<std::string>;

// Runs the backend against the stubs, steered through the environment: STUB_VERSION, STUB_OUTPUT,
// STUB_EXIT and STUB_BIG shape a stub's answer, STUB_LOG names the file where it records its
// arguments. A test has to set them before start(), because a child process gets its environment
// when it is started.
class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PATH", "XDG_CURRENT_DESKTOP"}) {
            const char* value = std::getenv(name);
            // nullopt stands for a variable that was not set, so TearDown can unset it again
            // instead of leaving it empty.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setPath({"zenity", "kdialog"});
        // A desktop inherited from the session, such as KDE, would put kdialog first, while the
        // tests that set no desktop expect zenity's arguments.
        unsetenv("XDG_CURRENT_DESKTOP");
        log = folder / "calls";
        setenv("STUB_LOG", log.c_str(), 1);
        for (const char* name : {"STUB_VERSION", "STUB_OUTPUT", "STUB_EXIT", "STUB_BIG"}) unsetenv(name);
        // The version is kept outside the backend object, so one learned in an earlier test would
        // otherwise pick the arguments in this one.
        CExternalFileChooserBackend::forgetVersion();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        CExternalFileChooserBackend::forgetVersion();
    }
    // PATH holds the stub folders named, then the tools the stubs run, and no other program.
    void setPath(const std::vector<std::string>& stubs) const {
        // Each stub has a folder of its own, so leaving a name out makes that program missing; an
        // empty list leaves the tools alone.
        std::vector<std::string> folders;
        for (const std::string& stub : stubs)
            folders.push_back(std::string(TML_PLATFORM_FIXTURES) + "/" + stub);
        setenv("PATH", tools.pathAfter(folders).c_str(), 1);
    }
    // Polls until the chooser has ended (at most 10 s).
    static CFileChooser::State finish(CFileChooser& chooser, std::vector<std::string>& names,
                                      std::string& failure) {
        // Bounds the wait: a chooser that hangs makes finish() return Running, which fails the
        // caller's comparison instead of blocking the test run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        CFileChooser::State state = CFileChooser::State::Running;
        while ((state = chooser.poll(names, failure)) == CFileChooser::State::Running &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return state;
    }
    // The argument lists the stubs recorded, one per call.
    std::vector<Arguments> calls() const {
        std::ifstream in(log, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        std::vector<Arguments> out;
        Arguments current;
        size_t start = 0;
        // Each argument in the log ends with a NUL and an empty one closes the call:
        // "zenity\0--save\0\0" becomes one list of two arguments. An argument that is itself empty
        // would therefore split a list, so only calls without one can be read back. A log that
        // does not exist gives no calls.
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
            if (end == start) {
                out.push_back(current);
                current.clear();
            } else {
                current.push_back(bytes.substr(start, end - start));
            }
        }
        return out;
    }
    // Mode 1 saves, 2 picks a folder and the default opens. The space in the file name shows that
    // the path stays one argument, and the owner window 0x2a00005 appears in the argument lists in
    // decimal, as 44040197.
    static CFileChooserOptions saveOptions() {
        CFileChooserOptions options;
        options.mode = 1;
        options.initialFolder = "/tmp/banks";
        options.fileName = "Orlan_My Bank";
        options.filters = {{"cbf", "Compressed bank files"}, {"csv", "Comma-separated values file"}};
        options.ownerWindow = 0x2a00005;
        return options;
    }

    // Has to stay declared before tools, which is built inside it: members are initialised in the
    // order of their declaration.
    filetest::ScratchFolder folder;
    // For the zenity stub's long output, and the sleeping stand-in of a chooser that never ends.
    const pathtest::ToolFolder tools{folder / "tools", {"head", "tr", "sleep"}};
    std::string log;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Calls the static argument builders directly with a version number, so no program is started
// here.
TEST_F(FileChooserTest, EachProgramAndVersionGetsItsArguments) {
    const Arguments zenityCommon = {"zenity",
                                    "--file-selection",
                                    "--save",
                                    "--filename=/tmp/banks/Orlan_My Bank",
                                    "--file-filter=Compressed bank files (*.cbf) | *.cbf",
                                    "--file-filter=Comma-separated values file (*.csv) | *.csv"};
    // Versions count as major * 100 + minor, so 344 is 3.44 and 400 is 4.0. The older one gets two
    // more arguments, for confirming an overwrite and for attaching to the owner window; the newer
    // one gets the common list alone.
    Arguments old = zenityCommon;
    old.insert(old.end(), {"--confirm-overwrite", "--attach=44040197"});
    EXPECT_EQ(CExternalFileChooserBackend::zenityArguments(saveOptions(), 344), old);
    EXPECT_EQ(CExternalFileChooserBackend::zenityArguments(saveOptions(), 400), zenityCommon);
    EXPECT_EQ(CExternalFileChooserBackend::kdialogArguments(saveOptions()),
              (Arguments{"kdialog", "--attach", "44040197", "--getsavefilename", "/tmp/banks/Orlan_My Bank",
                         "*.cbf|Compressed bank files\n*.csv|Comma-separated values file"}));

    CFileChooserOptions open;
    // Several names come back separated by newlines, which zenity has to be told with --separator.
    // Without a folder or name zenity gets no --filename, whereas kdialog still gets its start
    // path, as an empty argument.
    open.multiSelect = true;
    EXPECT_EQ(CExternalFileChooserBackend::zenityArguments(open, 344),
              (Arguments{"zenity", "--file-selection", "--multiple", "--separator=\n"}));
    EXPECT_EQ(CExternalFileChooserBackend::kdialogArguments(open),
              (Arguments{"kdialog", "--multiple", "--separate-output", "--getopenfilename", ""}));
    CFileChooserOptions folderMode;
    folderMode.mode = 2;
    folderMode.initialFolder = "/home/";
    EXPECT_EQ(CExternalFileChooserBackend::zenityArguments(folderMode, 400),
              (Arguments{"zenity", "--file-selection", "--directory", "--filename=/home/"}));

    // The third part of a version is dropped: "4.0.1" gives 4 * 100 + 0 = 400. Text without a
    // version gives -1.
    for (const auto& [text, version] : std::vector<std::pair<const char*, int>>{
             {"3.44.0\n", 344}, {"4.0.1", 400}, {"3.91", 391}, {"", -1}, {"zenity", -1}})
        EXPECT_EQ(CExternalFileChooserBackend::parseVersion(text), version) << text;
}

// The exit code decides the state: 0 is a choice, 1 a cancel and 5, standing for other codes, a
// failure. Only a choice yields names, one per line of output.
TEST_F(FileChooserTest, TheStubsAnswersBecomeNamesACancelOrAFailure) {
    CExternalFileChooserBackend backend;
    const struct {
        const char* version;
        const char* output;
        const char* exit;
        CFileChooser::State state;
        std::vector<std::string> names;
    } cases[] = {
        {"3.44.0", "/tmp/banks/b.cbf", "0", CFileChooser::State::Chosen, {"/tmp/banks/b.cbf"}},
        {"4.0.1", "/a/one\n/a/two", "0", CFileChooser::State::Chosen, {"/a/one", "/a/two"}},
        {"3.44.0", "", "1", CFileChooser::State::Cancelled, {}},
        {"3.44.0", "", "5", CFileChooser::State::Failed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " exit " + c.exit);
        // The cases differ in version, so the one kept from the case before must go, or its
        // arguments would be used again.
        CExternalFileChooserBackend::forgetVersion();
        // Starts an empty log, so that calls() below returns this case's call alone. The question
        // for the version must not show up in it either.
        std::remove(log.c_str());
        setenv("STUB_VERSION", c.version, 1);
        setenv("STUB_OUTPUT", c.output, 1);
        setenv("STUB_EXIT", c.exit, 1);
        std::string failure;
        std::unique_ptr<CFileChooser> chooser = backend.start(saveOptions(), failure);
        ASSERT_NE(chooser, nullptr) << failure;
        std::vector<std::string> names;
        EXPECT_EQ(finish(*chooser, names, failure), c.state);
        EXPECT_EQ(names, c.names);
        // A failure text comes with Failed and with no other state; a cancel leaves it empty.
        EXPECT_EQ(failure.empty(), c.state != CFileChooser::State::Failed);
        // The version asked once decides the arguments.
        const int version = CExternalFileChooserBackend::parseVersion(c.version);
        EXPECT_EQ(calls(), std::vector<Arguments>{
                               CExternalFileChooserBackend::zenityArguments(saveOptions(), version)});
    }

    // Output beyond 1 MiB fails the chooser.
    setenv("STUB_BIG", "1", 1);
    std::string failure;
    std::unique_ptr<CFileChooser> chooser = backend.start(saveOptions(), failure);
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> names;
    EXPECT_EQ(finish(*chooser, names, failure), CFileChooser::State::Failed);
    EXPECT_TRUE(names.empty());
}

// KDE prefers kdialog and GNOME zenity; when the preferred program is not on PATH, the other one
// is started in its place.
TEST_F(FileChooserTest, TheDesktopChoosesTheOrderAndAMissingProgramFallsBack) {
    CExternalFileChooserBackend backend;
    setenv("STUB_OUTPUT", "/x", 1);
    const struct {
        const char* desktop;
        std::vector<std::string> path;
        const char* program;
    } cases[] = {
        {"KDE", {"zenity", "kdialog"}, "kdialog"},
        {"GNOME", {"zenity", "kdialog"}, "zenity"},
        {"GNOME", {"kdialog"}, "kdialog"},
        {"KDE", {"zenity"}, "zenity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.program);
        std::remove(log.c_str());
        setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        setPath(c.path);
        std::string failure;
        std::unique_ptr<CFileChooser> chooser = backend.start(saveOptions(), failure);
        ASSERT_NE(chooser, nullptr) << failure;
        std::vector<std::string> names;
        EXPECT_EQ(finish(*chooser, names, failure), CFileChooser::State::Chosen);
        const std::vector<Arguments> made = calls();
        // One record shows that the fall-back started a single chooser, and it guards the indexing
        // of made[0] below.
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0][0], c.program);
    }

    // Neither program: nothing starts.
    setPath({});
    // PATH now holds only the tools, so both start() and askOverwrite() return null, and start()
    // gives the text meant for the user.
    std::string failure;
    EXPECT_EQ(backend.start(saveOptions(), failure), nullptr);
    EXPECT_EQ(failure, "No file chooser was found (zenity or kdialog).");
    EXPECT_EQ(backend.askOverwrite("/x", 0, failure), nullptr);
}

// A question reuses the chooser's states: Chosen means yes, replace the file, and Cancelled means
// no. The names play no part in it.
TEST_F(FileChooserTest, AQuestionAnswersYesWithExitZeroAndNoWithExitOne) {
    CExternalFileChooserBackend backend;
    for (const auto& [exit, state] : std::vector<std::pair<const char*, CFileChooser::State>>{
             {"0", CFileChooser::State::Chosen}, {"1", CFileChooser::State::Cancelled}}) {
        std::remove(log.c_str());
        setenv("STUB_EXIT", exit, 1);
        std::string failure;
        std::unique_ptr<CFileChooser> question = backend.askOverwrite("/tmp/a/b.cbf", 7, failure);
        ASSERT_NE(question, nullptr);
        std::vector<std::string> names;
        EXPECT_EQ(finish(*question, names, failure), state);
        EXPECT_EQ(calls(), std::vector<Arguments>{
                               CExternalFileChooserBackend::zenityQuestion("/tmp/a/b.cbf", 7, 344)});
    }
    // Compared through the builder, since zenity answers in this test. The text names the file
    // without its folder: "/tmp/a/b.cbf" is shown as "b.cbf".
    EXPECT_EQ(CExternalFileChooserBackend::kdialogQuestion("/tmp/a/b.cbf", 7),
              (Arguments{"kdialog", "--attach", "7", "--warningyesno",
                         "A file named \"b.cbf\" already exists. Do you want to replace it?"}));
}

TEST_F(FileChooserTest, TerminatingARunningChooserEndsAndReapsIt) {
    // A chooser that would wait for ever: the stub sleeps.
    const std::string sleeper = folder / "zenity";
    // The version query is answered at once, so only the chooser itself hangs. With exec the
    // shell's process becomes the sleep; otherwise ending the shell would leave the sleep running.
    // The temporary stream closes the file at the end of the statement, before anything tries to
    // run it.
    std::ofstream(sleeper) << "#!/bin/sh\n[ \"$1\" = --version ] && { echo 4.0.1; exit 0; }\nexec sleep 60\n";
    ASSERT_EQ(chmod(sleeper.c_str(), 0755), 0);
    // setPath() only reaches the fixture folders, so the scratch folder with the sleeper is put on
    // PATH directly.
    setenv("PATH", tools.pathAfter({folder.path()}).c_str(), 1);
    CExternalFileChooserBackend backend;
    std::string failure;
    std::unique_ptr<CFileChooser> chooser = backend.start(saveOptions(), failure);
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> names;
    // Polls for at least 100 ms, to show that the chooser is really running and that polling
    // neither ends it nor waits for it.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(chooser->poll(names, failure), CFileChooser::State::Running);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    chooser->terminate();
    // Ended and reaped: this process has no child left.
    int status = 0;
    errno = 0;
    // With WNOHANG, waitpid gives 0 while a child still runs and its process id when it has ended
    // but was not reaped. Only -1 with ECHILD means that no child is left, so this test must not
    // have any other child process.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace tml::filechoosertest
