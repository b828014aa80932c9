#pragma once
// The process-wide stamp counter from which every anti-denormal noise generator takes its seed.
// It starts at the system's millisecond tick count when the library is set up; a module that
// starts a generator takes the current value and advances the counter by one, so generators
// started one after another get consecutive seeds.
//
// Graphs of several plug-in instances are built and updated on several host threads at once, so
// the counter is atomic: every take is one relaxed fetch-and-add, and no two takes get the same
// value. The seeds need no ordering with any other memory.
#include <atomic>
#include <cstdint>

namespace tml {

extern std::atomic<uint32_t> gStampCounter;

// The current value of the counter, which advances by one.
inline uint32_t takeStampSeed() {
    return gStampCounter.fetch_add(1, std::memory_order_relaxed);
}

// Sets the counter to the system's millisecond tick count (truncated to 32 bits).
void seedStampCounter();

} // namespace tml
