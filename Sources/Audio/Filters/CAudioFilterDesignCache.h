#pragma once
// Designs of FIR taps kept for the process, shared read-only by every FIR filter module: a module
// set up again on the audio thread (a program change, a switch of oversampling or of its phase)
// finds the taps of a design made before instead of designing them again, which would take the
// heap and the time of the design's transforms there. A design is known by its generator, its
// sample rate and its values, and gives exactly the taps and delay the generator gives.
//
// Lookups take no lock and may run on any thread at any time. A design is added once, by the set-up
// that made it, and kept until the library is unloaded (releaseAll); at most kMaxDesigns are kept,
// so that parameters that keep changing (a sweep of a filter's length) cannot grow the cache without
// end. A generator that is destroyed has its designs forgotten, so that another at its address
// never finds them.
#include <cstdint>

namespace tml {

class CAudioFilterGen;

class CAudioFilterDesignCache {
public:
    static constexpr int kMaxDesigns = 32;

    struct Design {
        const double* taps = nullptr;
        int32_t tapCount = 0;
        // The delay that the design adds to its stage list's latency.
        int32_t latency = 0;
    };

    // The design of the generator at the sample rate with these values; false when none is kept.
    static bool find(const CAudioFilterGen* generator, double sampleRate, const double* values,
                     int32_t valueCount, Design& design);
    // Keeps a design (its taps copied), unless one of the same key is kept or the cache is full.
    static void add(const CAudioFilterGen* generator, double sampleRate, const double* values,
                    int32_t valueCount, const Design& design);
    // Forgets every design of a generator (its destructor calls this).
    static void forget(const CAudioFilterGen* generator);
    // Frees every design; no lookup may run any more (library unload).
    static void releaseAll();
    // The designs kept, forgotten ones included.
    static int count();
};

} // namespace tml
