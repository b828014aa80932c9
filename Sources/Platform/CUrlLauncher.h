#pragma once
// Opens web addresses in the desktop's browser through "xdg-open", found on PATH: each address is
// the launched program's only argument (no shell), its standard streams are /dev/null and it runs
// in a process group of its own, so that the host's terminal signals do not reach it. Nothing
// waits for it: the launcher reaps its children without blocking (waitpid with WNOHANG) at the
// next open and whenever reap is called (the window system's pump), so that the host keeps no
// zombie and gets no thread of ours.
//
// Only "http://" and "https://" addresses (the scheme in any case) are opened. One thread at a
// time; the owner's thread.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tml {

class CUrlLauncher {
public:
    CUrlLauncher() = default;
    CUrlLauncher(const CUrlLauncher&) = delete;
    CUrlLauncher& operator=(const CUrlLauncher&) = delete;
    // Reaps the children that have ended; one still running is left to the system's init.
    ~CUrlLauncher();

    // True for an address of the two schemes opened.
    static bool isWebAddress(const std::string& url);
    // Reaps, then launches the program for the address; the child's id, or -1 when the address is
    // refused or the program could not be started (logged).
    pid_t open(const std::string& url, const char* program = "xdg-open");
    // Reaps every child that has ended.
    void reap();
    // Children launched and not yet reaped.
    size_t running() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

} // namespace tml
