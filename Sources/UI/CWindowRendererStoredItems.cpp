// CWindowRenderer: telling the user of per-user items that the stores found damaged. A store moves
// such a file aside and goes on with the defaults; the main window says what each item held and
// where its damaged file is kept, once for each damage nobody else has told of. It shows one
// message at a time, for the items that share a title in the table of stored items; the items of
// the next title wait in their store until that message is closed.
#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "UI/CStoredItems.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace tml {

CErrorList* CWindowRenderer::reportDamagedItems() {
    if (!m_isMainWindow || !m_rootView) return nullptr;
    // Not while the editor's tree is still being built: the first pass draws inside the main
    // window's creation, before the message window's template exists.
    if (const CObject* holder = m_rootView->parent(); holder && holder->initState() < CObject::kChildsDone)
        return nullptr;
    // The message shown last is still open.
    if (!m_rootView->popupWindowName.isEmpty() && findObject(m_rootView->popupWindowName)) return nullptr;

    const auto* table = dynamic_cast<const CStoredItems*>(findObject(getAttrString(CString("stored-items"))));
    CString title;
    CString text;
    bool found = false;
    for (CApplicationData* store : {static_cast<CApplicationData*>(&CGlobalData::instance()),
                                    static_cast<CApplicationData*>(&CLocalData::instance())}) {
        COwnedArray<CApplicationData::DamageReport> reports;
        store->damageReports(reports);
        for (const CApplicationData::DamageReport* report : reports) {
            const CString itemTitle = CStoredItems::titleOf(table, report->item);
            if (found && itemTitle != title) continue;
            CString keptAs;
            CApplicationData::Damage damage = CApplicationData::Damage::kUnreadable;
            // Told meanwhile by the window that read the item.
            if (!store->takeDamageReport(report->item, keptAs, &damage)) continue;
            title = itemTitle;
            found = true;
            if (!text.isEmpty()) text.append("\n");
            text.append(CStoredItems::damageText(table, report->item, keptAs, damage));
        }
    }
    if (!found) return nullptr;
    CAttrMap arguments;
    if (!title.isEmpty()) arguments.setLiteralText("title", title);
    arguments.setLiteralText("title-message", text);
    TML_CHECK_OWNER(m_rootView->runCommand(CString("error-stored-items"), &arguments), fullName());
    return nullptr;
}

} // namespace tml
