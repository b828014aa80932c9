/*
 * Builds a table from index to colour name out of the child objects and answers lookups from it.
 * The base class's initChilds has to run first; the children are then read in order, and colorName
 * only reads the result.
 */
#include "UI/CColorSwatch.h"

#include "Core/Log.h"

namespace tml {

CErrorList* CColorSwatch::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    for (int i = 0; i < childCount(); ++i) {
        const CObject* entry = child(i);
        if (!entry->getAttrBool(CString("is-color"))) continue;
        const CAttrValue* indexValue = entry->findAttr(CString("index"));
        int32_t index = 0;
        // A number: an integer, a real, or a text that reads as one; not a bool or nothing.
        const bool isNumber = indexValue && indexValue->type() != CAttrValue::kBool &&
                              indexValue->type() != CAttrValue::kEmpty && indexValue->readInt(index);
        if (!isNumber) {
            const CString text = indexValue ? indexValue->getString().toUTF8() : CString();
            logLine("Color swatch '%s': colour index '%s' of '%s' is not a number",
                    fullName().toUTF8().chars8(), text.chars8(), entry->fullName().toUTF8().chars8());
            continue;
        }
        // A repeated index finds its existing entry: red and then blue, both under 3, leave blue.
        colorTable.findOrInsert(index)->value() = entry->getAttrString(CString("color"));
    }
    return nullptr;
}

const CString& CColorSwatch::colorName(int32_t index) const {
    const auto* entry = colorTable.find(index);
    return entry ? entry->value() : CString::empty();
}

} // namespace tml
