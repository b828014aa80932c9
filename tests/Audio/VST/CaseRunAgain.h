#pragma once
// A test case run again in a program of its own: this test program started anew with a filter that
// selects the case, on a settings folder of the case's (TML_VST_TEST_STORES, which the program's
// LibraryEnvironment takes for its stores), so that no item comes from what other cases left in the
// stores' cache, and a hang or a crash fails that case alone.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tml::vsttest {

// How the program that ran the case ended.
struct CaseRun {
    bool ended = false; // false: it was still running at the deadline and was killed
    int status = 0;     // waitpid's status
    bool passed() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Whether this program was started by runCaseAgain (or by hand on a prepared settings folder).
inline bool isCaseRunAgain() {
    return std::getenv("TML_VST_TEST_STORES") != nullptr;
}

// Runs the case named "Suite.Case" in this program started anew, its per-user and machine-wide
// settings in storesRoot ("user" and "common" below it), and waits until it ends or the deadline
// has passed, whereupon it is killed.
inline CaseRun runCaseAgain(const std::string& caseName, const std::string& storesRoot,
                            std::chrono::seconds deadline) {
    CaseRun run;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return run;
    const std::string filter = "--gtest_filter=" + caseName;
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        ::setenv("TML_VST_TEST_STORES", storesRoot.c_str(), 1);
        char* const arguments[] = {self, const_cast<char*>(filter.c_str()), nullptr};
        ::execv(self, arguments);
        ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!run.ended && std::chrono::steady_clock::now() < end) {
        run.ended = ::waitpid(child, &run.status, WNOHANG) == child;
        if (!run.ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &run.status, 0);
    }
    return run;
}

} // namespace tml::vsttest
