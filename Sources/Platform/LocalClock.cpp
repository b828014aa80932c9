/*
 * Gives the local time from an installed function or else from the system's clock, holding the
 * function pointer in an atomic so that it may be swapped while other threads ask.
 */
#include "Platform/LocalClock.h"

#include <atomic>
#include <ctime>

namespace tml {

namespace localclock {

std::atomic<LocalTimeSource> g_source{nullptr};

bool systemLocalTime(LocalTime& out) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (now == std::time_t(-1) || !localtime_r(&now, &parts)) return false;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.weekday = parts.tm_wday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    return true;
}

} // namespace localclock

bool localTimeNow(LocalTime& out) {
    // Loaded once, so a source removed between the test and the call cannot leave a null pointer
    // to call.
    const LocalTimeSource source = localclock::g_source.load();
    return source ? source(out) : localclock::systemLocalTime(out);
}

void setLocalTimeSource(LocalTimeSource source) {
    localclock::g_source.store(source);
}

} // namespace tml
