// CWindowRenderer: telling the user of settings that the per-user store found damaged. The store
// moves such a file aside and falls back to the default; the main window says which settings that
// was and where each damaged file is kept, once for each damage it is told of.
#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace tml {

namespace {

// One line per damaged setting; nothing taken from the store, nothing appended.
void appendSettingsDamage(CApplicationData& store, CString& text) {
    COwnedArray<CStringPair> reports;
    store.takeDamageReports(CApplicationData::kTypeString, reports);
    for (const CStringPair* report : reports) {
        CErrorList* line =
            report->second.isEmpty()
                ? TML_ERROR(CString::empty(),
                            "@tmlstr_CWindowRenderer_reportDamagedSettings_NotKept The saved setting '%1' "
                            "was damaged and is back at its default; the damaged file could not be kept "
                            "aside.",
                            report->first)
                : TML_ERROR(CString::empty(),
                            "@tmlstr_CWindowRenderer_reportDamagedSettings_Kept The saved setting '%1' was "
                            "damaged and is back at its default. The damaged file is kept as '%2'.",
                            report->first, report->second);
        CString sentence;
        if (!CErrorList::takeText(line, sentence, false)) continue;
        if (!text.isEmpty()) text.append("\n");
        text.append(sentence.trim());
    }
}

} // namespace

CErrorList* CWindowRenderer::reportDamagedSettings() {
    if (!m_isMainWindow || !m_rootView) return nullptr;
    // Not while the editor's tree is still being built: the first pass draws inside the main
    // window's creation, before the message window's template exists.
    if (const CObject* holder = m_rootView->parent(); holder && holder->initState() < CObject::kChildsDone)
        return nullptr;
    CString text;
    appendSettingsDamage(CGlobalData::instance(), text);
    appendSettingsDamage(CLocalData::instance(), text);
    if (text.isEmpty()) return nullptr;
    CAttrMap arguments;
    arguments.setLiteralText("title-message", text);
    TML_CHECK_OWNER(m_rootView->runCommand(CString("error-settings"), &arguments), fullName());
    return nullptr;
}

} // namespace tml
