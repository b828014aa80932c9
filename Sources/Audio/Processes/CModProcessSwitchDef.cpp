/*
 * Parses the process list of a switch into a map from index to child name and process definition.
 * initChilds fills the map item by item and stops at the first error; afterwards a running
 * CModProcessSwitch queries it through findEntry, first with its selected index and then with
 * defaultIndex. The processes made by newProcess depend on that order, since they read the map and
 * the bank flag directly.
 */
#include "Audio/Processes/CModProcessSwitchDef.h"

#include "Audio/Processes/CModProcessSwitch.h"
#include "Core/COwnedArray.h"

namespace tml {

namespace {

// The first position of a unit in text, or -1.
int find(const CString& text, unsigned unit) {
    for (int i = 0; i < text.length(); ++i)
        if (text.unitAt(i) == unit) return i;
    return -1;
}

int32_t parseIndex(const CString& text, bool* ok) {
    return text.isWide() ? parseInt(text.chars16(), ok) : parseInt(text.chars8(), ok);
}

} // namespace

CModProcessSwitchDef::~CModProcessSwitchDef() {
    processMap.clear();
}

CErrorList* CModProcessSwitchDef::initChilds() {
    TML_CHECK_OWNER(CAudioProcessDefBase::initChilds(), fullName());
    const CString& defChildName = getAttrString(CString("def-child-name"));
    defaultIndex = getAttrInt(CString("def-index"));
    isAllpassBank = getAttrBool(CString("is-allpass-bank"));
    COwnedArray<CString> items;
    getAttrString(CString("process-list")).split(items, ';', true);
    for (int i = 0; i < items.count(); ++i) {
        const CString& item = *items[i];
        // Only the first colon separates, so later ones stay in the path. For "3:a/b=low" the
        // index text is "3" and the rest is "a/b=low".
        const int colon = find(item, ':');
        if (colon < 0)
            return TML_ERROR(
                fullName(),
                "@tmlstr_CModProcessSwitchDef_init_NoIndex No index delimiter ':' found in item #%1.",
                CString::fromInt(i));
        const CString indexText = item.mid(0, colon);
        bool ok = false;
        const int32_t index = parseIndex(indexText, &ok);
        if (!ok || index < 0)
            return TML_ERROR(
                fullName(),
                "@tmlstr_CModProcessSwitchDef_init_IndexError Invalid index value '%1' in item #%2.",
                indexText, CString::fromInt(i));
        // Must come before findOrInsert, which would hand back the existing entry and let a second
        // item overwrite it silently.
        if (processMap.find(index))
            return TML_ERROR(fullName(),
                             "@tmlstr_CModProcessSwitchDef_init_IndexDupeError Duplicate index value '%1' "
                             "used in item #%2.",
                             indexText, CString::fromInt(i));
        CModProcessSwitchEntry& entry = processMap.findOrInsert(index)->value();
        CString path = item.mid(colon + 1, item.length() - colon - 1);
        const int equals = find(path, '=');
        // Continuing the example, the '=' at position 3 gives the child name "low" and cuts the
        // path to "a/b".
        if (equals >= 0) {
            entry.childName = path.mid(equals + 1, path.length() - equals - 1);
            path = path.mid(0, equals);
        }
        // Covers both an item without '=' and one with nothing after it.
        if (entry.childName.isEmpty()) entry.childName = defChildName;
        TML_CHECK_OWNER(findObjectChecked(entry.definition, path), fullName());
    }
    return nullptr;
}

CAudioProcessBase* CModProcessSwitchDef::newProcess() const {
    return new CModProcessSwitch();
}

// The result points into processMap, so it lasts no longer than the map's node.
const CModProcessSwitchEntry* CModProcessSwitchDef::findEntry(int32_t index) const {
    const auto* node = processMap.find(index);
    return node ? &node->value() : nullptr;
}

} // namespace tml
