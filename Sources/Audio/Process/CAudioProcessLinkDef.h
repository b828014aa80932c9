#pragma once
// A link definition (class tag "audio:process-link"), a child of a container definition: connects
// output port "src" of one process of the container to input port "dst" of another. An end is a
// process name with an optional '/' and port number ('modTriode2/1'); the name "*" is the container
// itself (its input as "src", its output as "dst"). "state-id" groups the link (the container wires
// the links of state -1, the default); "bypass-state-id" lists, separated by blanks, the bypass
// states that remove the link while they hold.
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioProcessLinkDef : public CObject {
public:
    CAudioProcessLinkDef() = default;
    ~CAudioProcessLinkDef() override;

    // The object's init, then the attributes, in order: "No 'src' attribute defined.", "No 'dst'
    // attribute defined.", the port and process errors of "src", then of "dst", then "Invalid state
    // identifier '%1' specified." for a "state-id" below -1. Unparsable bypass ids are skipped.
    CErrorList* init() override;

    int32_t stateId = -1;
    CArray<int32_t, 8> bypassStateIds;
    CString srcName;
    int32_t srcPort = 0;
    CString dstName;
    int32_t dstPort = 0;
};

} // namespace tml
