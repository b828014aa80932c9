#include "Audio/Process/CAudioProcessDef.h"

#include "Audio/Process/CAudioProcessBase.h"

namespace tml {

CAudioProcessDef::~CAudioProcessDef() {
    childDefs.clear();
}

CErrorList* CAudioProcessDef::initChilds() {
    TML_CHECK(CAudioProcessDefBase::initChilds());
    isAutoLinks = getAttrBool(CString("is-auto-links"));
    for (int i = 0; i < childCount(); ++i)
        if (auto* definition = dynamic_cast<CAudioProcessDefBase*>(child(i))) childDefs.add(definition);
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::newProcess() const {
    // The container's children and its block loop belong to the container process; until it runs
    // here, the definition makes a plain process that holds the container's ports and bindings.
    return new CAudioProcessBase();
}

} // namespace tml
