/*
 * Ties a named state definition to its parent view: initChilds registers it under stateName, and
 * detach uses that same name to take it out again.
 */
#include "UI/CViewState.h"

#include "UI/CView.h"

namespace tml {

CViewState* CViewState::create(CClassDescription* description) {
    CViewState* state = new CViewState();
    state->setClassDescription(description);
    return state;
}

CErrorList* CViewState::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    ownerView = dynamic_cast<CView*>(parent());
    if (!ownerView)
        return TML_ERROR(fullName(),
                         "@tmlstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    stateName = getAttrString(CString("state-name"));
    if (stateName.isEmpty())
        return TML_ERROR(fullName(), "@tmlstr_CViewState_initChilds_NoStateName State name is empty.");
    TML_CHECK_OWNER(ownerView->registerViewState(stateName, this), fullName());
    return nullptr;
}

void CViewState::detach() {
    // A null ownerView means that no parent view was found or that detach already ran, so there is
    // no definition to remove.
    if (ownerView) {
        ownerView->removeViewState(stateName);
        ownerView = nullptr;
    }
    CObject::detach();
}

} // namespace tml
