#pragma once
// The local calendar time of the system (localtime_r), behind a seam that tests replace with a
// fixed time.
#include <cstdint>

namespace tml {

struct LocalTime {
    int32_t year = 1970;
    int32_t month = 1;   // 1 to 12
    int32_t day = 1;     // 1 to 31
    int32_t weekday = 4; // 0 Sunday to 6 Saturday
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// A source of the local time; false when it has none.
using LocalTimeSource = bool (*)(LocalTime& out);

// The local time now, from the installed source or else the system; false when it is unknown.
bool localTimeNow(LocalTime& out);
// Installs a source in place of the system's; null puts the system's back. For tests.
void setLocalTimeSource(LocalTimeSource source);

} // namespace tml
