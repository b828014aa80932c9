#pragma once
// The handler of "file" shared by the resource objects that hold one skin data set.
#include "Core/CAttrValue.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"

namespace tml {

// Loads a new T from the resource that the value names and, on success, puts it in place of held.
// Nothing happens for a read-only object (the shared tree once built) or an empty name; on failure
// the new set is deleted and held stays.
template <typename T>
[[nodiscard]] CErrorList* loadDataSetAttr(const CObject& owner, CAttrValue* value, T*& held) {
    if (owner.isReadOnly() || !value) return nullptr;
    const CString name = value->getString();
    if (name.isEmpty()) return nullptr;
    T* loaded = new T();
    if (CErrorList* error = loaded->load(name)) {
        delete loaded;
        return error;
    }
    delete held;
    held = loaded;
    return nullptr;
}

} // namespace tml
