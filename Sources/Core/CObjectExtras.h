#pragma once
// The parts of an object that most objects leave empty: the naming of its children, the run-time
// templates defined below it, its subscriptions and its attribute links. An object holds them in
// one record made the first time one of them is written, so an object without children,
// subscriptions or links pays a single pointer for them.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CObjectExtras {
public:
    TML_POOL_OBJECT

    // Base name to the last number given under it.
    CMap<CString, int32_t> nameCounters;
    // Base name to number to child.
    CObject::NameIndex nameIndex;
    CObject::ListenMap listenMap;
    CObject::CountedListenMap countedListens;
    // Name to the run-time template defined directly below the object.
    CMap<CString, CObject*> templates;
    // Destination to its attribute names (source name to destination name; empty: the same name).
    CObject::LinkMap linkMap;
    // The objects whose link maps name this object.
    CMap<CObject*, bool> linkSources;
    // The attribute names the object is forwarding at the moment, innermost last: a change that
    // comes back along its links to one of them closes a cycle.
    CArray<const CString*, 4> forwarding;
};

} // namespace tml
