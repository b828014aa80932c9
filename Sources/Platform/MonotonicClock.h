#pragma once
#include <cstdint>
#include <ctime>

namespace tml {

// Milliseconds on the monotonic clock, for timeouts and deadlines.
inline int64_t monotonicMilliseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace tml
