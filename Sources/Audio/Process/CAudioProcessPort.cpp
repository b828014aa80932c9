/*
 * Finds a stream by the address of its segment list, not by contents.
 */
#include "Audio/Process/CAudioProcessPort.h"

namespace tml {

CAudioStream* CAudioProcessPort::findStream(const CAudioSegmentList* segments) const {
    for (CAudioStream* stream : streams)
        if (&stream->segmentList == segments) return stream;
    return nullptr;
}

} // namespace tml
