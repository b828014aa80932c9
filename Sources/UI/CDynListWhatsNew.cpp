/*
 * Flattens the shared description's change history into lines of text markup: matching entry, then
 * its children, then their children, whose "value" becomes a bulleted line. Nothing is kept
 * between calls, so each call rebuilds the items from the tree.
 */
#include "UI/CDynListWhatsNew.h"

namespace tml {

void CDynListWhatsNew::getListItems(int32_t, COwnedArray<CString>& items) {
    // Cleared before the root check, so that a missing description gives an empty list and not the
    // caller's old items.
    items.clear();
    const CObject* shared = CObject::sharedRoot();
    if (!shared) return;
    const CString pattern("whatsnew*");
    const CString valueName("value");
    bool listedOne = false;
    for (int i = 0; i < shared->childCount(); ++i) {
        const CObject* entry = shared->child(i);
        if (!entry || !entry->getAttrString(CString("name")).matchWildcard(pattern)) continue;
        // Put before each matching entry but the first, so neither skipped children nor the last
        // entry leave a stray rule.
        if (listedOne) items.add(CString("[IMG=is.button#HR:Action]"));
        listedOne = true;
        auto* header = new CString("[B]Version ");
        header->append(entry->getAttrString(CString("version")));
        header->append(", ");
        header->append(entry->getAttrString(CString("date")));
        header->append("[/B]");
        items.add(header);
        for (int c = 0; c < entry->childCount(); ++c) {
            const CObject* change = entry->child(c);
            for (int l = 0; l < change->childCount(); ++l) {
                auto* line = new CString("[IMG=is.button#DynListCircle:ListItemMarker] ");
                line->append(change->child(l)->getAttrString(valueName));
                items.add(line);
            }
        }
    }
}

} // namespace tml
