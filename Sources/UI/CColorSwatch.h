#pragma once
// A colour swatch (class tag "ui:color-swatch"): a non-visual object of the editor's description
// that maps small integer indices to palette colour names, so that controls drawing one of several
// like things (the knobs of the channel groups, the points of a control surface, the curves of a
// spectrum) carry an index and take the name stored under it; restyling them all means editing
// one swatch.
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
