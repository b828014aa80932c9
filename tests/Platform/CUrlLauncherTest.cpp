// The desktop's opening of web addresses, against a stand-in "xdg-open" on a PATH that holds only
// it and the tool it runs: exactly one argument arrives (the address, non-ASCII bytes intact, blanks
// and shell characters as they are), other schemes start nothing, and every ended child is reaped,
// so that no zombie remains.
#include "Platform/CUrlLauncher.h"

#include "Core/FileTestSupport.h"
#include "Platform/ProgramPathTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using namespace tml;

namespace urllaunchertest {

class UrlLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        const std::string script = folder / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << folder.path()
                              << "/args.tmp\"\nmv \"" << folder.path() << "/args.tmp\" \"" << folder.path()
                              << "/args\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char* path = getenv("PATH");
        savedPath = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("PATH", tools.pathAfter({folder.path()}).c_str(), 1);
    }
    void TearDown() override {
        if (savedPath)
            setenv("PATH", savedPath->c_str(), 1);
        else
            unsetenv("PATH");
    }
    // What the stand-in wrote: its argument count, then each argument on a line; empty when it
    // did not run within a few seconds.
    std::string arguments() {
        const std::string file = folder / "args";
        for (int i = 0; i < 500 && access(file.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::remove(file.c_str());
        return text.str();
    }
    // Reaps until the launcher holds no child.
    static void reapAll(CUrlLauncher& launcher) {
        for (int i = 0; i < 500 && launcher.running() > 0; ++i) {
            launcher.reap();
            if (launcher.running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    filetest::ScratchFolder folder;
    // The stand-in moves its finished record into place.
    const pathtest::ToolFolder tools{folder / "tools", {"mv"}};
    std::optional<std::string> savedPath;
};

TEST_F(UrlLauncherTest, TheAddressIsTheOnlyArgumentAndNoZombieRemains) {
    CUrlLauncher launcher;
    const std::string url = "https://example.org/?q=Orlan%20Compressor&x=$(true);caf\xc3\xa9";
    const pid_t pid = launcher.open(url);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(arguments(), "1\n" + url + "\n");
    reapAll(launcher);
    EXPECT_EQ(launcher.running(), 0u);
    // Reaped: the id is no child of ours any more.
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The next open reaps what ended before it.
    const pid_t second = launcher.open("http://example.org/");
    ASSERT_GT(second, 0);
    EXPECT_EQ(arguments(), "1\nhttp://example.org/\n");
    // Waits for its end without reaping it.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(second), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(launcher.open("ftp://example.org/"), -1);
    EXPECT_EQ(launcher.running(), 0u);
}

TEST_F(UrlLauncherTest, OtherSchemesStartNothing) {
    CUrlLauncher launcher;
    for (const char* url :
         {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)", "", "https:/x"}) {
        EXPECT_EQ(launcher.open(url), -1) << url;
        EXPECT_FALSE(CUrlLauncher::isWebAddress(url)) << url;
    }
    EXPECT_EQ(launcher.running(), 0u);
    EXPECT_TRUE(CUrlLauncher::isWebAddress("HTTPS://example.org/"));
}

} // namespace urllaunchertest
