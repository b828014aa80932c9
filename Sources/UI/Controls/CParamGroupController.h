#pragma once
// The channel-group parameter controller (class tag "ui:param-group-controller"): an invisible
// object that acts on a set of parameter bridges for the whole current channel group. "copy-group"
// ("text": a group list item, whose number after the last ';' is the 1-based destination) copies
// every bridged parameter from the current group to that group; "reset-group" resets them in the
// current group. Each is one undo entry titled after "title" and the groups' display names, made
// through the interface client ("interface-client"); the current group follows the group selector
// ("group-selector") through its "group-change".
//
// The bridges are collected once, in initChilds, from the direct children: a child's "bridge"
// (a path resolved from the child) adds that bridge; otherwise its "object" names another
// controller, built before this one, whose bridges are added in its order. A bridge that does not
// resolve is skipped silently.
//
// A copy to a text that is no group number, to the current group or to a group at or beyond the
// interface client's group count sends nothing. Without the interface client nothing is sent;
// without the group selector the current group stays 0. User-interface thread only.
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace tml {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

class CParamGroupController : public CObject {
    TML_OBJECT_CLASS(CParamGroupController)

public:
    CParamGroupController() = default;
    // Releases the interface client and the group selector (withdrawing "group-change"), then the
    // bridge references still held, last first.
    ~CParamGroupController() override;

    static void describe(CClassBinder<CParamGroupController>& binder);

    // CObject's initChilds, the two references, the current group, then the bridges collected.
    [[nodiscard]] CErrorList* initChilds() override;
    // Deletes the bridge references (last first), then CObject's deinit.
    [[nodiscard]] CErrorList* deinit() override;

    // "group-change": the current group becomes "index" (0 when missing).
    [[nodiscard]] virtual CErrorList* onGroupChange(CAttrMap* arguments);
    // "copy-group": see the file comment. Always succeeds.
    [[nodiscard]] virtual CErrorList* onCopyGroup(CAttrMap* arguments);
    // "reset-group": every bridged parameter of the current group to its defaults. Always
    // succeeds.
    [[nodiscard]] virtual CErrorList* onResetGroup();

    // The 0-based group an item text names: the whole number after its last ';' (or the whole
    // text) minus one; -1 when that is no number.
    static int32_t destinationOf(const CString& text);

    COwnedArray<CTarget<CParamBridge*>> bridges;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    int32_t currentGroup = 0;
};

} // namespace tml
