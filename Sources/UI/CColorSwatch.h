#pragma once
// A colour swatch (class tag "ui:color-swatch"): an invisible object of the editor's description
// mapping small integers to palette colour names. Controls that draw one of a family of alike
// items (per-group knobs, control-surface points, spectrum curves) keep just an index and look the
// colour name up here, so one swatch restyles the whole family.
//
// The entries are the swatch's children (plain objects) with "is-color" true, each giving "index"
// (a whole number, negative and non-contiguous ones included) and "color" (the name; empty when
// missing). A later child of an index already present replaces the earlier entry. A child without
// "is-color", or with it false, adds nothing; one whose "index" is missing or not a number adds
// nothing either and writes a log line naming the swatch. The table is built once, when the
// children exist, and stays as it is. The swatch handles no attribute or event of its own.
// User-interface thread only.
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CColorSwatch : public CObject {
    TML_OBJECT_CLASS(CColorSwatch)

public:
    CColorSwatch() = default;
    ~CColorSwatch() override = default;

    // CObject's initChilds, then the table from the children.
    [[nodiscard]] CErrorList* initChilds() override;

    // The colour name stored under index; the empty text when there is none.
    const CString& colorName(int32_t index) const;

    CMap<int32_t, CString> colorTable;
};

} // namespace tml
