#pragma once
// A numbered menu of filter generators (class tag "audio:fltgen-array"): its children of tag
// "audio:fltgen-array-item" each name a generator ("fltgen", an object path, required) and the
// number under which the array offers it ("index", 0 when absent; a negative number, or one above
// kMaxNumber, is not offered, so that a stray number cannot make the array huge). A later item with the same
// number replaces an earlier one; numbers no item claims stay empty. The filter modules and the response
// graph pick an entry by a parameter's value.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace tml {

class CAudioFilterGenArrayItem;

class CAudioFilterGenArray : public CObject {
public:
    // The highest number an array offers.
    static constexpr int32_t kMaxNumber = 4095;

    CAudioFilterGenArray() = default;

    // Runs the object's initChilds, then files the items by their numbers.
    [[nodiscard]] CErrorList* initChilds() override;

    // The generator offered under a number; null for a negative number, one beyond the entries or
    // one that no item claimed.
    CAudioFilterGen* getItemGen(int32_t number) const;

    // The array that owner's "gen-array" attribute names (for the filter modules' workers); null,
    // with a line logged that names the process (processName, may be null), when there is none.
    static CAudioFilterGenArray* findNamedBy(const CObject& owner, const CString* processName);

    // Entry i: the item that offers number i, or null. Not owned (the items are children).
    const CArray<CAudioFilterGenArrayItem*>& items() const { return m_items; }

private:
    CArray<CAudioFilterGenArrayItem*> m_items;
};

// One entry of a generator array.
class CAudioFilterGenArrayItem : public CObject {
public:
    CAudioFilterGenArrayItem() = default;

    // Runs the object's init; fails with "CAudioFilterGenArray class parent expected." under any
    // other parent; resolves "fltgen" (required, a generator), then reads "index".
    [[nodiscard]] CErrorList* init() override;

    // Not owned: an object of the shared tree.
    CAudioFilterGen* generator() const { return m_generator; }
    int32_t index() const { return m_index; }

private:
    CAudioFilterGen* m_generator = nullptr;
    int32_t m_index = 0;
};

} // namespace tml
