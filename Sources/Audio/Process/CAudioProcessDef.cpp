/*
 * Sorts the children of a container definition by type into separate lists of pointers, and makes
 * the container's run-time process.
 */
#include "Audio/Process/CAudioProcessDef.h"

#include "Audio/Process/CAudioProcess.h"
#include "Audio/Process/CAudioProcessBypassStateDef.h"
#include "Audio/Process/CAudioProcessLinkDef.h"

namespace tml {

CAudioProcessDef::~CAudioProcessDef() {
    bypassStates.clear();
    linksByState.clear();
    childDefs.clear();
}

CErrorList* CAudioProcessDef::initChilds() {
    TML_CHECK(CAudioProcessDefBase::initChilds());
    isAutoLinks = getAttrBool(CString("is-auto-links"));
    for (int i = 0; i < childCount(); ++i) {
        CObject* object = child(i);
        // The first matching type wins, so a child enters at most one list; a child of another
        // type is passed over.
        if (auto* definition = dynamic_cast<CAudioProcessDefBase*>(object))
            childDefs.add(definition);
        else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(object))
            linksByState.findOrInsert(link->stateId)->value().add(link);
        else if (auto* state = dynamic_cast<CAudioProcessBypassStateDef*>(object))
            bypassStates.add(state);
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::newProcess() const {
    return new CAudioProcess();
}

} // namespace tml
