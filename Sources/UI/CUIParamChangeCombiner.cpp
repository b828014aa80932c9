/*
 * Settles the undo entry of a finished action and opens the next, always in the order settle,
 * detach the bridges, open. addUIParam collects the touched parameters and clears m_singleGroup at
 * the first multi-group one. close asks each touched bridge whether it changed anything and fills
 * m_changedGroups, from which buildTitle makes the title. forgetTouched then resets the shared
 * state for the next action.
 */
#include "UI/CUIParamChangeCombiner.h"

#include "Audio/CAudioInterfaceClient.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace tml {

void CUIParamChangeCombiner::init(CAudioInterfaceClient* client) {
    m_client = client;
    open(false);
}

void CUIParamChangeCombiner::deinit() {
    m_changedGroups.clear();
    if (m_openEntry != -1 && m_client) m_client->removeUndoData(m_openEntry);
    m_openEntry = -1;
    forgetTouched();
}

void CUIParamChangeCombiner::addUIParam(CUIParam* param) {
    // Without an open entry (no init) there is nothing to adopt: the bridge keeps its own.
    if (m_openEntry == -1 || !param || !param->bridge() || m_touched.indexOf(param) >= 0) return;
    m_touched.add(param);
    CParamBridge* bridge = param->bridge();
    if (!bridge->isSingleGroup()) m_singleGroup = false;
    bridge->setUndoId(m_openEntry);
}

// The order matters: close recognises a bridge's changes by its undo id, which forgetTouched sets
// to -1, and buildTitle needs m_singleGroup before it is reset to true.
void CUIParamChangeCombiner::commit(const CString& title) {
    close(title);
    forgetTouched();
    open(false);
}

void CUIParamChangeCombiner::restart() {
    close(CString());
    forgetTouched();
    open(true);
}

void CUIParamChangeCombiner::discard() {
    m_changedGroups.clear();
    if (m_openEntry != -1 && m_client) m_client->removeUndoData(m_openEntry);
    m_openEntry = -1;
    forgetTouched();
    open(false);
}

void CUIParamChangeCombiner::close(const CString& baseTitle) {
    m_changedGroups.clear();
    if (m_openEntry == -1) return;
    for (CUIParam* param : m_touched) {
        CParamBridge* bridge = param->bridge();
        // A bridge that has moved to another entry since it was added does not count, even if it
        // has changes there.
        if (!bridge || !bridge->hasUndoChanges() || bridge->undoId() != m_openEntry) continue;
        const CString group = m_client ? m_client->getGroupName(param->currentGroup)
                                       : CString::fromInt(param->currentGroup + 1);
        COwnedArray<CString>& names = m_changedGroups.findOrInsert(group)->value();
        const CString& name = bridge->info().visualName;
        bool listed = false;
        for (int i = 0; i < names.count() && !listed; ++i) listed = *names[i] == name;
        if (!listed) names.add(name);
    }
    // m_changedGroups stays empty when no touched bridge reported a change, which is how an action
    // without effect is recognised.
    if (m_client) {
        if (m_changedGroups.isEmpty()) {
            m_client->removeUndoData(m_openEntry);
        } else {
            CString title;
            buildTitle(title, baseTitle);
            m_client->submitUndoData(m_openEntry, title);
        }
    }
    m_openEntry = -1;
}

void CUIParamChangeCombiner::forgetTouched() {
    // The bridges forget the entry without removing it: it is closed, or about to be.
    for (CUIParam* param : m_touched)
        if (CParamBridge* bridge = param->bridge()) bridge->setUndoId(-1);
    m_touched.clear();
    m_singleGroup = true;
}

void CUIParamChangeCombiner::open(bool merge) {
    if (m_client) m_openEntry = m_client->createUndoData(CString(), merge, -1);
}

// With base title "Edit points", changes to "Cutoff" and "Resonance" in group "Lead" give "Edit
// points (Lead)"; a change to "Cutoff" alone gives "Cutoff change (Lead)". The suffix is dropped
// when m_singleGroup is still true.
void CUIParamChangeCombiner::buildTitle(CString& out, const CString& baseTitle) const {
    auto* first = m_changedGroups.begin().node();
    const COwnedArray<CString>* names = first ? &first->value() : nullptr;
    if (!names || names->count() == 0 || (!baseTitle.isEmpty() && names->count() > 1)) {
        out = baseTitle;
    } else {
        out = *(*names)[0];
        out.append(" change");
    }
    if (m_singleGroup) return;
    for (auto* group = m_changedGroups.begin().node(); group; group = group->next()) {
        out.append(" (");
        out.append(group->key());
        out.append(")");
    }
}

} // namespace tml
