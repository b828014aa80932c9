#pragma once
// One outgoing link of a process: the consumer, its port, this process's output port, and the
// segment list of the stream it feeds (null while the link is carried by delegates or a
// pass-through).
#include <cstdint>

namespace tml {

class CAudioProcessBase;
class CAudioSegmentList;

struct CAudioProcessLink {
    CAudioProcessBase* target = nullptr;
    int32_t targetPort = 0;
    int32_t sourcePort = 0;
    CAudioSegmentList* segments = nullptr;
};

} // namespace tml
