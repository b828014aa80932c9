#pragma once
// A flag a module wants set when its process's time reaches a given time.
#include <cstdint>

namespace tml {

struct CAudioTimedNotice {
    // Seconds.
    double time = 0.0;
    // Set to 1 when the time is due.
    uint8_t* flag = nullptr;
    CAudioTimedNotice* next = nullptr;
};

} // namespace tml
