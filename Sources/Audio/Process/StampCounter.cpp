#include "Audio/Process/StampCounter.h"

#include "Platform/MonotonicClock.h"

namespace tml {

// Constant-initialised: nothing runs at load; the product's process objects seed it.
std::atomic<uint32_t> gStampCounter{0};

void seedStampCounter() {
    gStampCounter.store(uint32_t(monotonicMilliseconds()), std::memory_order_relaxed);
}

} // namespace tml
