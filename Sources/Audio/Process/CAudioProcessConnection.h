#pragma once
// One connection a container wants between its children; the list that holds it names the
// destination (a child's list, or the container's own list for its output). Within a list a
// connection is identified by source, source port and destination port.
#include <cstdint>

namespace tml {

struct CAudioProcessEntry;

struct CAudioProcessConnection {
    // The source child; null for the container's input.
    CAudioProcessEntry* source = nullptr;
    // The source's output port, or the container's input port when the source is that input.
    int32_t sourcePort = 0;
    // Input port of the destination; for the container's output it only tells records apart.
    int32_t destPort = 0;
    // How often the current build asked for the connection; above 0: wanted.
    int32_t wantCount = 0;
    // The count of the previous build; above 0: applied in the running graph (never in a node's
    // list).
    int32_t prevWantCount = 0;
};

} // namespace tml
