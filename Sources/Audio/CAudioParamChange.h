#pragma once
// The record of one modification of a parameter's values: a group, a run of elements and the new
// values. Callers fill it in place and own everything it points to.
//
// Change stream: nine int32 (group, first element, element count, resize, element size, data type,
// is-single-group, is-single-element, revision), then for real values element count x element size
// doubles, for the data-typed formats element count int32 item indices (1 to n in order) followed
// by a pool stream holding exactly those items.
#include "Audio/CAudioParamFormat.h"
#include "Core/CErrorList.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"

#include <cstdint>

namespace tml {

class CAudioParamChangeBuffer;
class CAudioParamData;
class CObject;

struct CAudioParamChange {
    // The group of a redefinition: the format and template values of the storage are replaced.
    static constexpr int32_t kRedefine = 9999;

    // Group index from 0, or kRedefine.
    int32_t group = 0;
    int32_t firstElement = 0;
    int32_t elementCount = 0;
    // Set: the group ends after the change's last element; clear: the group only grows.
    bool resize = false;
    // The object that made the change; never stored.
    CObject* origin = nullptr;
    CAudioParamFormat format;
    // elementCount x elementSize values; for the data-typed formats one item index per element.
    const double* values = nullptr;
    // The pool in which the item indices of values are valid (data-typed formats only).
    const CAudioParamData* data = nullptr;

    // Writes the change stream.
    [[nodiscard]] CErrorList* save(COutputStream& out) const;
    // Reads a change stream into change, whose values and items are placed in buffer (a fresh one
    // for every change read; it must outlive every use of the change). The origin is not touched.
    // Damaged or hostile data fail before anything is allocated for them, and change is then left
    // as it was:
    // - "Invalid change header (group %1, first element %2, element count %3, element size %4,
    //   data type %5).": a group outside 0 to 9999, a negative first element or element count, an
    //   element size below 1, a data type other than 0 to 2, an element size other than 1 with the
    //   data-typed formats, or a last element beyond the 32-bit range;
    // - "Change values of %1 elements exceed the %2 bytes left.";
    // - "Value %1 of the change is not a number.";
    // - "Element %1 of the change names item %2, which its data do not hold.".
    [[nodiscard]] static CErrorList* load(CAudioParamChangeBuffer& buffer, CPosInputStream& in,
                                          CAudioParamChange& change);
};

} // namespace tml
