#pragma once
// Gathers the changes of one user action on several UI parameters (control points, elements of a
// control array) into one undo entry of the audio side, titled after what changed. A plain member
// of the object that performs the actions, which calls init in its init and deinit in its deinit
// (while its UI parameters still exist).
//
// One entry is open at all times after init. Before a UI parameter's first change in an action the
// owner adds it: its bridge adopts the combiner's entry (an entry of the bridge's own is removed),
// so its changes, and the host's edit gestures they begin, belong to the action. The action ends
// with commit (the entry goes to the undo history), discard (it is removed; the changes stay) or
// restart (a commit with an empty title whose next entry is mergeable, so that consecutive actions
// on the same parameters can become one step); then the bridges forget the entry and the next one
// is opened. An entry that received no change is removed, never submitted; closing ends the host's
// gestures.
//
// Title: the names of the changed parameters by group name (the groups in ascending order, each
// parameter's visual name once per group); when the first group's list holds one name, or the base
// title is empty, "<first name> change", else the base title; unless every touched parameter is
// single-group, " (<group>)" follows for every changed group.
//
// User-interface thread only; no lock. The UI parameters and the client are not owned.
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioInterfaceClient;
class CUIParam;

class CUIParamChangeCombiner : public CCheckedObject {
public:
    CUIParamChangeCombiner() = default;
    CUIParamChangeCombiner(const CUIParamChangeCombiner&) = delete;
    CUIParamChangeCombiner& operator=(const CUIParamChangeCombiner&) = delete;

    // Stores the client and opens the first entry.
    void init(CAudioInterfaceClient* client);
    // Removes the open entry and lets the bridges forget it; nothing is open afterwards.
    void deinit();
    // Before a UI parameter's first change in an action; one without bridge, or one already added,
    // is ignored.
    void addUIParam(CUIParam* param);
    void commit(const CString& title);
    void restart();
    void discard();
    // The title of the entry being closed, from the changed groups gathered by closing.
    void buildTitle(CString& out, const CString& baseTitle) const;

    int32_t openEntry() const { return m_openEntry; }
    const CArray<CUIParam*, 4>& touched() const { return m_touched; }
    bool isSingleGroup() const { return m_singleGroup; }

private:
    // Submits the open entry under the title built from baseTitle, or removes it when no touched
    // bridge sent a change under it.
    void close(const CString& baseTitle);
    // The bridges forget the entry; the touched list is emptied.
    void forgetTouched();
    void open(bool merge);

    CArray<CUIParam*, 4> m_touched;
    CAudioInterfaceClient* m_client = nullptr;
    // Group display name to the visual names of its changed parameters, each once.
    CMap<CString, COwnedArray<CString>> m_changedGroups;
    bool m_singleGroup = true;
    int32_t m_openEntry = -1;
};

} // namespace tml
