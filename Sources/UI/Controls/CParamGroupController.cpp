/*
 * Turns two window events into bulk parameter writes for one channel group. initChilds must run
 * first: it binds the client and the selector and fills the bridge list the handlers walk. From
 * then on onGroupChange keeps currentGroup up to date, and onCopyGroup and onResetGroup read it
 * when they run. Both follow the same path: build a title, open an undo entry, pass its id to each
 * bridge that resolves, submit the entry.
 */
#include "UI/Controls/CParamGroupController.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/ObjectClass.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"

namespace tml {

void CParamGroupController::describe(CClassBinder<CParamGroupController>& binder) {
    TML_BIND_EVENT_ARGS(binder, "group-change", onGroupChange);
    TML_BIND_EVENT_ARGS(binder, "copy-group", onCopyGroup);
    TML_BIND_EVENT(binder, "reset-group", onResetGroup);
}

CParamGroupController::~CParamGroupController() {
    interfaceClient.reset();
    groupSelector.reset();
    bridges.clear();
}

CErrorList* CParamGroupController::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.setReportMissing(true);
    groupSelector.listen(CString("group-change"), CString("group-change"));
    // The group is read directly once, so currentGroup is right before the first "group-change"
    // arrives.
    if (CParamGroupSelector* selector = groupSelector.get()) currentGroup = selector->currentGroup;

    for (int i = 0; i < childCount(); ++i) {
        CObject* item = child(i);
        const CString& bridgePath = item->getAttrString(CString("bridge"));
        // "bridge" wins: a child that has both attributes never reaches the "object" lookup.
        if (!bridgePath.isEmpty()) {
            CTarget<CParamBridge*>* reference = bridges.addNew();
            reference->init(item, bridgePath, CString(), nullptr, CString());
            continue;
        }
        const CString& objectPath = item->getAttrString(CString("object"));
        if (objectPath.isEmpty()) continue;
        const auto* other = dynamic_cast<const CParamGroupController*>(findObject(objectPath));
        // A controller naming itself is passed over; the loop below would otherwise add to the
        // array it is walking.
        if (!other || other == this) continue;
        for (CTarget<CParamBridge*>* reference : other->bridges)
            if (reference) bridges.add(*reference);
    }
    return nullptr;
}

CErrorList* CParamGroupController::deinit() {
    bridges.clear();
    return CObject::deinit();
}

CErrorList* CParamGroupController::onGroupChange(CAttrMap* arguments) {
    currentGroup = arguments ? arguments->getInt(CString("index")) : 0;
    return nullptr;
}

int32_t CParamGroupController::destinationOf(const CString& text) {
    // "Lead;3" gives last = 4, number "3" and result 2; a plain "3" has no ';' and also gives 2.
    // The text "0" gives -1, the same as no number.
    int last = -1;
    for (int i = 0; i < text.length(); ++i)
        if (text.unitAt(i) == ';') last = i;
    const CString number = last < 0 ? text : text.mid(last + 1, text.length() - last - 1);
    bool ok = false;
    const int32_t n = number.toInt(0, &ok);
    return ok ? n - 1 : -1;
}

CErrorList* CParamGroupController::onCopyGroup(CAttrMap* arguments) {
    const int32_t destination =
        destinationOf(arguments ? arguments->getString(CString("text")) : CString::empty());
    if (destination < 0 || destination == currentGroup) return nullptr;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client) return nullptr;
    // The audio side would grow its storage for a group it does not have.
    if (destination >= client->getGroupCount()) return nullptr;

    // With groups "A" and "B" and the title "EQ" this builds "Group A to B copy (EQ)"; without a
    // title the bracket is left out.
    CString title("Group ");
    title.append(client->getGroupName(currentGroup));
    title.append(" to ");
    title.append(client->getGroupName(destination));
    title.append(" copy");
    const CString& name = getAttrString(CString("title"));
    if (!name.isEmpty()) {
        title.append(" (");
        title.append(name);
        title.append(")");
    }
    // The shared id is what joins the writes of separate bridges into one entry. If it is -1 the
    // bridges still write, but nothing is submitted.
    const int32_t undoId = client->createUndoData(title, false, -1);
    for (CTarget<CParamBridge*>* reference : bridges)
        if (CParamBridge* bridge = reference ? reference->resolve() : nullptr)
            bridge->copyGroup(currentGroup, destination, undoId);
    // Submitted after the loop, once every bridge has written under the id.
    if (undoId != -1) client->submitUndoData(undoId, CString());
    return nullptr;
}

CErrorList* CParamGroupController::onResetGroup() {
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client) return nullptr;
    const CString groupName = client->getGroupName(currentGroup);
    const CString& name = getAttrString(CString("title"));
    CString title;
    // For group "A": "Group A reset" without a title, "EQ (A) reset" with the title "EQ".
    if (name.isEmpty()) {
        title = CString("Group ");
        title.append(groupName);
        title.append(" reset");
    } else {
        title = name;
        title.append(" (");
        title.append(groupName);
        title.append(") reset");
    }
    const int32_t undoId = client->createUndoData(title, false, -1);
    for (CTarget<CParamBridge*>* reference : bridges)
        if (CParamBridge* bridge = reference ? reference->resolve() : nullptr)
            bridge->resetParam(currentGroup, -1, undoId, false, false);
    if (undoId != -1) client->submitUndoData(undoId, CString());
    return nullptr;
}

} // namespace tml
