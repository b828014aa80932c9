#pragma once
// The system's ids of the threads of this process.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>

namespace tml {

// The calling thread's id.
inline int32_t currentThreadId() {
    return int32_t(gettid());
}

// Whether a thread of this process with the id is running. An id that the system has given to a
// new thread since counts as that thread.
inline bool isThreadAlive(int32_t threadId) {
    if (threadId <= 0) return false;
    return syscall(SYS_tgkill, getpid(), threadId, 0) == 0 || errno != ESRCH;
}

} // namespace tml
