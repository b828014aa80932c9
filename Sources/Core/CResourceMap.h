#pragma once
// The embedded resources by name: one process-wide map from the name, as the resource table spells
// it, to the bytes of the blob, which it refers to in place. It is filled once at start-up and only
// read afterwards, from any thread, without a lock.
#include "Core/CMap.h"
#include "Core/CResourceTable.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

// The bytes of one embedded resource: the blob's content, after its 4-byte count.
struct CResourceData {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

class CResourceMap {
public:
    // Enters the rows of a table, from the first up to the end row (a null blob); a name that is
    // already there takes the new bytes. A row whose count is negative is logged and left out.
    static void fill(const CResourceTableEntry* table);
    // The same with the table linked into the program (tml_resource_table).
    static void fillFromLinkedTable() { fill(tml_resource_table); }
    // The resource of that name (code unit by code unit, case-sensitive); false when there is none.
    static bool find(const CString& name, CResourceData& out);
    static int count();
    // Forgets every resource (unload, tests); the blobs themselves are constant data.
    static void clear();

private:
    static CMap<CString, CResourceData>& map();
};

} // namespace tml
