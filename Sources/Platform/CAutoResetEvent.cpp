#include "Platform/CAutoResetEvent.h"

#include "Platform/MonotonicClock.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tml {

CAutoResetEvent::~CAutoResetEvent() {
    if (m_fd >= 0) close(m_fd);
}

int CAutoResetEvent::create() {
    if (m_fd >= 0) return 0;
    m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_fd >= 0 ? 0 : errno;
}

void CAutoResetEvent::set() {
    if (m_fd < 0) return;
    const uint64_t one = 1;
    // A counter that cannot grow any further is signalled already.
    ssize_t written;
    do written = write(m_fd, &one, sizeof one);
    while (written < 0 && errno == EINTR);
}

bool CAutoResetEvent::wait(int timeoutMs) {
    if (m_fd < 0) return false;
    const int64_t deadline = timeoutMs < 0 ? 0 : monotonicMilliseconds() + timeoutMs;
    for (;;) {
        // Reading resets the counter to zero, however often the event was set: one wake-up.
        uint64_t value;
        if (read(m_fd, &value, sizeof value) == sizeof value) return true;
        if (errno != EAGAIN && errno != EINTR) return false;

        int wait = -1;
        if (timeoutMs >= 0) {
            const int64_t left = deadline - monotonicMilliseconds();
            if (left <= 0) return false;
            wait = int(left);
        }
        pollfd p = {m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) return false;
        // Readable, interrupted or timed out: the read above decides, the deadline ends the loop.
    }
}

} // namespace tml
