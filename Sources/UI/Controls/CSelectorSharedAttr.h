#pragma once
// A row that edits an integer kept in a shared attribute (class tag "ui:selector-shared-attr"):
// button i stands for i + "value-incr" (read once, by initChilds). The active button follows
// "value"; a click on another button stores its value as decimal text in the shared attribute named
// by "shared-attribute". Nothing is stored without a change of the active button by the user, nor
// when no button ends up active.
//
// User-interface thread only.
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Controls/CSelector.h"

#include <cstdint>

namespace tml {

class CSelectorSharedAttr : public CSelector {
    TML_OBJECT_CLASS(CSelectorSharedAttr)

public:
    CSelectorSharedAttr() = default;
    ~CSelectorSharedAttr() override;

    // "value".
    static void describe(CClassBinder<CSelectorSharedAttr>& binder);

    // The row, the shared attribute bound, "value-incr" read, the active button from "value".
    [[nodiscard]] CErrorList* initChilds() override;
    [[nodiscard]] CErrorList* setActiveButton(int32_t index, bool notify) override;
    [[nodiscard]] virtual CErrorList* attrValue(CAttrValue* value);

    CTarget<CSharedAttribute*> sharedAttribute;
    // The value of button 0.
    int32_t valueIncr = 0;
};

} // namespace tml
