#include "UI/Controls/CSelectorSharedAttr.h"

#include "Core/ObjectClass.h"

#include <cstdint>

namespace tml {

namespace selectorsharedattr {

// The button that stands for value: value - valueIncr, or -1 (no button) outside the int32 range.
int32_t buttonOf(int32_t value, int32_t valueIncr) {
    const int64_t index = int64_t(value) - int64_t(valueIncr);
    return index < 0 || index > INT32_MAX ? -1 : int32_t(index);
}

} // namespace selectorsharedattr

using namespace selectorsharedattr;

void CSelectorSharedAttr::describe(CClassBinder<CSelectorSharedAttr>& binder) {
    TML_BIND_ATTR(binder, "value", attrValue);
}

CSelectorSharedAttr::~CSelectorSharedAttr() {
    sharedAttribute.reset();
}

CErrorList* CSelectorSharedAttr::initChilds() {
    TML_CHECK_OWNER(CSelector::initChilds(), fullName());
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    valueIncr = getAttrInt(CString("value-incr"));
    TML_CHECK_OWNER(
        setAttrInt(CString("active-button"), buttonOf(getAttrInt(CString("value")), valueIncr), true),
        fullName());
    return nullptr;
}

CErrorList* CSelectorSharedAttr::attrValue(CAttrValue* value) {
    const int32_t number = value ? value->getInt() : 0;
    TML_CHECK_OWNER(setAttrInt(CString("active-button"), buttonOf(number, valueIncr), true), fullName());
    return nullptr;
}

CErrorList* CSelectorSharedAttr::setActiveButton(int32_t index, bool notify) {
    const int32_t before = activeButton;
    TML_CHECK_OWNER(CSelector::setActiveButton(index, notify), fullName());
    // Only the user's choice of another button is stored; with no button active there is no value
    // to store (index + value-incr would be a value no button stands for).
    if (activeButton == before || !notify || activeButton < 0) return nullptr;
    if (CSharedAttribute* shared = sharedAttribute.resolve())
        TML_CHECK_OWNER(shared->storeValue(CString::fromInt64(int64_t(activeButton) + valueIncr)),
                        fullName());
    return nullptr;
}

} // namespace tml
