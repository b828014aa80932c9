#pragma once
// The colour-scheme row (class tag "ui:selector-palette"): one button per palette of the shared
// object "shared::pal", in its child order, each drawn in its own palette's colours ("color"
// "PalIcon" + the palette's name). The active button follows "palette-name" (the exact name); a
// click on another button stores that name in the shared attribute named by "shared-attribute",
// from where every editor's windows and palette rows follow. Nothing is stored without a change of
// the active button by the user, nor when no button ends up active.
//
// User-interface thread only.
#include "Core/COwnedArray.h"
#include "Core/CSharedAttribute.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace tml {

class CSelectorPalette : public CSelector {
    TML_OBJECT_CLASS(CSelectorPalette)

public:
    CSelectorPalette() = default;
    ~CSelectorPalette() override;

    // "palette-name".
    static void describe(CClassBinder<CSelectorPalette>& binder);

    // The palette names, "button-count", the row, the buttons' colours, the shared attribute bound
    // and the active button from "palette-name". Fails without "shared::pal".
    [[nodiscard]] CErrorList* initChilds() override;
    [[nodiscard]] CErrorList* setActiveButton(int32_t index, bool notify) override;
    [[nodiscard]] virtual CErrorList* attrPaletteName(CAttrValue* value);

    // The index of the first palette of that exact name, -1 for none.
    int32_t findPalette(const CString& name) const;

    COwnedArray<CString> paletteNames;
    CTarget<CSharedAttribute*> sharedAttribute;
};

} // namespace tml
