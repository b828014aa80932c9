/*
 * Starts a program with a web address and remembers its process id until the ended child is
 * collected. open collects earlier children first, refuses other schemes, then spawns; a failed
 * spawn adds nothing to the list. reap walks that list without blocking, and the destructor calls
 * it a last time.
 */
#include "Platform/CUrlLauncher.h"

#include "Core/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

extern char** environ;

namespace tml {

CUrlLauncher::~CUrlLauncher() {
    reap();
}

bool CUrlLauncher::isWebAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

pid_t CUrlLauncher::open(const std::string& url, const char* program) {
    reap();
    if (!isWebAddress(url)) {
        logLine("Not a web address, not opened: %s", url.c_str());
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // A group of its own, with the signal mask and handlers a fresh program expects.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // A signal the host ignores would stay ignored in the started program, so these go back to
    // their default action.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without its flag, each attribute set above would be disregarded.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name(program);
    std::string argument(url);
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the message comes from result and not from
    // errno.
    if (result != 0) {
        logLine("Unable to start %s: %s", program, std::strerror(result));
        return -1;
    }
    m_children.push_back(pid);
    return pid;
}

void CUrlLauncher::reap() {
    for (size_t i = 0; i < m_children.size();) {
        int status = 0;
        // Asks for one known child at a time, so the exit status of the host's other children is
        // left alone. 0 means still running.
        const pid_t done = waitpid(m_children[i], &status, WNOHANG);
        // Ended (or no longer ours, as when the host reaps every child itself).
        if (done == m_children[i] || (done < 0 && errno == ECHILD)) {
            // The next child moves into place i, so i stays.
            m_children.erase(m_children.begin() + long(i));
            continue;
        }
        ++i;
    }
}

} // namespace tml
