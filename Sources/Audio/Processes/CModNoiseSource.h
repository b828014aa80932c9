#pragma once
// The tiny noise with which the side-chain processes fill a channel that has no signal: the state
// of one KOLMA_denormn generator, a 4-byte seed slot of a kernel context, seeded from the
// process-wide stamp counter so that generators started one after another get consecutive seeds.
// Its samples are +1e-11 or -1e-11.
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CModNoiseSource {
public:
    CModNoiseSource() = default;
    // Releases the seed slot.
    ~CModNoiseSource() { stop(); }
    CModNoiseSource(const CModNoiseSource&) = delete;
    CModNoiseSource& operator=(const CModNoiseSource&) = delete;

    // Releases a seed slot held, then takes one of the context and stores the stamp counter's value
    // in it, advancing the counter.
    void start(CKOLMAContext* noiseContext);
    // Releases the seed slot.
    void stop();
    // A new block of n noise samples whose one reference goes to the caller; -1 when the context
    // has no slot left.
    KOLMAHandle makeBlock(int32_t samples);

    CKOLMAContext* context = nullptr;
    KOLMAHandle seed = kKOLMANoHandle;
};

} // namespace tml
