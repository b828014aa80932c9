/*
 * Finds readable names for stored items and words the message about a damaged saved file. The
 * child entries form a table from item patterns to texts; entryOf does the matching, and the
 * static methods build on it and also accept a null table. damageText places the phrase made by
 * whatOf in one of three messages.
 */
#include "UI/CStoredItems.h"

#include "Core/CErrorList.h"
#include "Core/COwnedArray.h"
#include "Core/ObjectClass.h"

namespace tml {

void CStoredItems::describe(CClassBinder<CStoredItems>&) {}

// The first match in child order wins, so an entry with a broad pattern such as "*" belongs after
// the more specific ones.
const CObject* CStoredItems::entryOf(const CString& item) const {
    for (int i = 0; i < childCount(); ++i) {
        const CObject* entry = child(i);
        COwnedArray<CString> patterns;
        entry->getAttrString(CString("items")).split(patterns, ' ', true);
        for (const CString* pattern : patterns)
            if (item.matchWildcard(*pattern)) return entry;
    }
    return nullptr;
}

CString CStoredItems::titleOf(const CStoredItems* table, const CString& item) {
    const CObject* entry = table ? table->entryOf(item) : nullptr;
    return entry ? entry->getAttrString(CString("title")) : CString();
}

CString CStoredItems::whatOf(const CStoredItems* table, const CString& item) {
    const CObject* entry = table ? table->entryOf(item) : nullptr;
    // Without a table or a matching entry, the item "presets" becomes "the item 'presets'".
    const CString pattern = entry ? entry->getAttrString(CString("what")) : CString("the item '%1'");
    CArray<const CString*> arguments;
    arguments.add(&item);
    CString what;
    pattern.format(what, arguments);
    return what;
}

CString CStoredItems::damageText(const CStoredItems* table, const CString& item, const CString& keptAs,
                                 CApplicationData::Damage damage) {
    const CString what = whatOf(table, item);
    CErrorList* message = nullptr;
    if (damage == CApplicationData::Damage::kPartlyRead)
        message = TML_ERROR(CString::empty(),
                            "@tmlstr_CStoredItems_damageText_PartlyRead The saved file of %1 was damaged; "
                            "what could be read of it is used. The damaged file is kept as '%2'.",
                            what, keptAs);
    else if (keptAs.isEmpty())
        message = TML_ERROR(CString::empty(),
                            "@tmlstr_CStoredItems_damageText_NotKept The saved file of %1 was damaged and "
                            "could not be read, so the defaults are used; the damaged file could not be "
                            "kept aside.",
                            what);
    else
        message = TML_ERROR(CString::empty(),
                            "@tmlstr_CStoredItems_damageText_Kept The saved file of %1 was damaged and could "
                            "not be read, so the defaults are used. The damaged file is kept as '%2'.",
                            what, keptAs);
    // The error list serves only to format the message: its text is taken out and returned, and no
    // error reaches the caller.
    CString text;
    CErrorList::takeText(message, text, false);
    return text.trim();
}

} // namespace tml
