#pragma once
// A remap definition (class tag "audio:param-remap"), a child of a process definition: parameter
// names of the process served by other run-time parameters. The process graph resolves both names
// of each pair against the process and enters them into the collector's remap table.
//
// The pairs, in order: "orig" and "new" of the object itself when both are given, then those of
// its "content" children, whose "value" holds blank-separated "from=to" parts.
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

namespace tml {

class CAudioParamRemapDef : public CObject {
public:
    struct Pair {
        TML_POOL_OBJECT
        CString from;
        CString to;
    };

    CAudioParamRemapDef() = default;

    // The object's initChilds, then the pairs. "Invalid remapping string '%1' defined." for a part
    // that is not exactly two names around '=' (%1 the child's whole "value"); "No remappings
    // defined." when there is no pair. Pairs read before a failure stay.
    CErrorList* initChilds() override;

    const COwnedArray<Pair>& pairs() const { return m_pairs; }

private:
    COwnedArray<Pair> m_pairs;
};

} // namespace tml
