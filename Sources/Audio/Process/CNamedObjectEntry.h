#pragma once
// A child process of a composite together with the name it bears: the process's name field points
// at name, so the entry outlives its process. Deleting the entry deletes the process (which may be
// null: a place whose creation made no process).
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

namespace tml {

class CAudioProcessBase;

class CNamedObjectEntry {
public:
    TML_POOL_OBJECT

    CNamedObjectEntry() = default;
    ~CNamedObjectEntry();
    CNamedObjectEntry(const CNamedObjectEntry&) = delete;
    CNamedObjectEntry& operator=(const CNamedObjectEntry&) = delete;

    CString name;
    CAudioProcessBase* process = nullptr;
};

} // namespace tml
