#pragma once
// An input port of a process: the streams of the links that feed it, its channel entries (one per
// channel number, each with its sources), and the processes its input passes through to.
#include "Audio/Process/CAudioStream.h"
#include "Core/CArray.h"
#include "Core/COwnedArray.h"

#include <cstdint>

namespace tml {

class CAudioProcessBase;

// One input channel of a port. Modules read it through its block: address is the channel number
// (-1 for an entry not in use), group the group of its first source, latency the process's input
// latency at the last reconfiguration, and while a block runs with several sources, handle and
// samples the mixed samples.
struct CAudioPortChannel {
    CAudioBlock block{-1, 0, 0, kKOLMANoHandle, 0, nullptr};
    // Source streams feeding the channel.
    int32_t sources = 0;

    int32_t channel() const { return block.address; }
};

// A process that receives a port's input unchanged.
struct CAudioPassThrough {
    CAudioProcessBase* target = nullptr;
    int32_t targetPort = 0;
    CAudioSegmentList* segments = nullptr;
    // The segment of the target's stream currently written; null until the port has a format.
    CAudioStreamSegment* segment = nullptr;
};

class CAudioProcessPort {
public:
    TML_POOL_OBJECT

    static constexpr int kMaxChannels = 32;
    // A port has one channel entry per channel number, and a block's address holds the number in
    // its low four bits.
    static constexpr int kMaxChannelEntries = 16;
    // A process passes its input through to the processes it links to (at most kMaxLinks of them)
    // and a band split to its few band processes: the shipped graphs need at most three on a
    // port. A pass-through beyond this bound is not added.
    static constexpr int kMaxPassThroughs = 16;

    explicit CAudioProcessPort(int32_t id) : id(id) {}
    CAudioProcessPort(const CAudioProcessPort&) = delete;
    CAudioProcessPort& operator=(const CAudioProcessPort&) = delete;

    // The stream fed through a segment list, or null.
    CAudioStream* findStream(const CAudioSegmentList* segments) const;

    int32_t id;
    bool inUse = false;
    COwnedArray<CAudioStream> streams;
    // Per channel entry, the block modules read in the current block.
    CAudioBlock* channelBlocks[kMaxChannelEntries] = {};
    CAudioPortChannel channels[kMaxChannelEntries];
    int32_t channelCount = 0;
    // For every channel entry in order, the current-block cells of its sources.
    CArray<CAudioBlock**> sourceCells;
    CAudioPassThrough passThroughs[kMaxPassThroughs];
    int32_t passThroughCount = 0;
    // Streams that ended or began a segment since the last reconfiguration.
    int32_t changeCount = 0;
};

} // namespace tml
