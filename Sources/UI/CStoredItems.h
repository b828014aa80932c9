#pragma once
// The per-user items of the stores in a user's words (class tag "ui:stored-items", the editor's
// object "ui.stored-items"), for the messages that tell of a damaged item: each child is an entry
// with "items" (wildcard patterns of item names, separated by blanks), "title" (the title of the
// message's window) and "what" (what the item holds, as a sentence names it; "%1" stands for the
// item's name). The first entry whose patterns match an item describes it.
//
// The texts are also made without a table (null): no title, and the item named by its name.
#include "Core/CApplicationData.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace tml {

template <typename T> class CClassBinder;

class CStoredItems : public CObject {
    TML_OBJECT_CLASS(CStoredItems)

public:
    static void describe(CClassBinder<CStoredItems>& binder);

    CStoredItems() = default;

    // The entry that describes the item; null when none does.
    const CObject* entryOf(const CString& item) const;

    // The title of a message about the item; empty without an entry.
    static CString titleOf(const CStoredItems* table, const CString& item);
    // What the item holds, as a sentence names it ("the default preset").
    static CString whatOf(const CStoredItems* table, const CString& item);
    // The text that tells the user that the item's file was damaged: what the item holds, what
    // became of it, and where the damaged file is kept (keptAs; empty: it could not be kept aside).
    static CString damageText(const CStoredItems* table, const CString& item, const CString& keptAs,
                              CApplicationData::Damage damage);
};

} // namespace tml
