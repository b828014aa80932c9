/*
 * Loads the rows of a resource table into one map that the methods share; find then hands out
 * pointers into the blobs themselves, so no content is copied.
 */
#include "Core/CResourceMap.h"

#include "Core/LittleEndian.h"
#include "Core/Log.h"

namespace tml {

CMap<CString, CResourceData>& CResourceMap::map() {
    // Made on first use, after the allocator, and freed at unload before it.
    static CMap<CString, CResourceData> resources;
    return resources;
}

void CResourceMap::fill(const CResourceTableEntry* table) {
    if (!table) return;
    for (const CResourceTableEntry* row = table; row->blob; ++row) {
        const uint8_t* blob = row->blob;
        // The first four bytes hold the count: 05 00 00 00 gives 5, and the content starts at blob
        // + 4. A count from 0x80000000 up turns negative here.
        const int32_t size = int32_t(loadU32LE(blob));
        const char* name = row->name ? row->name : "";
        if (size < 0) {
            logLine("Embedded resource '%s' has the invalid size %d and is left out.", name, size);
            continue;
        }
        map().findOrInsert(CString(name))->value() = CResourceData{blob + 4, size};
    }
}

bool CResourceMap::find(const CString& name, CResourceData& out) {
    const auto* node = map().find(name);
    if (!node) return false;
    out = node->value();
    return true;
}

int CResourceMap::count() {
    return map().count();
}

void CResourceMap::clear() {
    map().clear();
}

} // namespace tml
