#pragma once
// A container's record of one child definition: the child's full name (which its process refers
// to, so the entry outlives the process), whether it is a node, its process while it takes part in
// the container's graph, and the connections that end at it.
#include "Audio/Process/CAudioProcessConnection.h"
#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioProcessBase;
class CAudioProcessDefBase;

struct CAudioProcessEntry {
    TML_POOL_OBJECT

    CAudioProcessEntry() = default;
    // Empties the connection list, then deletes the process.
    ~CAudioProcessEntry();
    CAudioProcessEntry(const CAudioProcessEntry&) = delete;
    CAudioProcessEntry& operator=(const CAudioProcessEntry&) = delete;

    // The container's name, '.', and the child definition's "name".
    CString name;
    // Created with the class tag "audio:modNode": a junction without a process of its own.
    bool isNode = false;
    CAudioProcessDefBase* def = nullptr;
    // Owned; null while the child takes part in no applied connection (or its creation failed).
    CAudioProcessBase* process = nullptr;
    CArray<CAudioProcessConnection, 2> connections;
    // Position in the container's children; the key of the entry in the container's set.
    int32_t index = 0;
    // Scratch of the ordering: position among the set's keys, -1 when not a key.
    int32_t sequenceIndex = -1;
};

} // namespace tml
