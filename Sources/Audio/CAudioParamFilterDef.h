#pragma once
// The base of the parameter filter definitions of the shared description: children of a process
// definition that name the sources and destinations of one run-time filter. The process built from
// the definition creates the filter (createFilter), initialises it with the full names of those
// parameters, attaches it and owns it.
//
// Attributes, read by init: "src" and "dst", lists separated by ","; empty pieces are skipped and
// every other piece is kept as it is written (blanks included).
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

namespace tml {

class CAudioParamFilter;

class CAudioParamFilterDef : public CObject {
public:
    CAudioParamFilterDef() = default;

    // Runs the object's init, then splits "src" and "dst". Fails with "No source parameters
    // defined." or "No destination parameters defined." when a list has no name.
    CErrorList* init() override;

    // A new, unattached filter of the definition's kind; the caller owns it.
    virtual CAudioParamFilter* createFilter() const = 0;

    const COwnedArray<CString>& sourceNames() const { return m_sourceNames; }
    const COwnedArray<CString>& destinationNames() const { return m_destinationNames; }

private:
    COwnedArray<CString> m_sourceNames;
    COwnedArray<CString> m_destinationNames;
};

} // namespace tml
