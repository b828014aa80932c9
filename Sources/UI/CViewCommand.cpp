/*
 * Ties a command to one event of its parent view and tells running loops when the command goes
 * away. The holds belong to the loops; the command stores only pointers, so a hold has to outlive
 * its registration.
 */
#include "UI/CViewCommand.h"

#include "UI/CView.h"

namespace tml {

CViewCommand::~CViewCommand() {
    clearHolds();
}

CViewCommand* CViewCommand::create(CClassDescription* description) {
    CViewCommand* command = new CViewCommand();
    command->setClassDescription(description);
    return command;
}

CErrorList* CViewCommand::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    ownerView = dynamic_cast<CView*>(parent());
    if (!ownerView)
        return TML_ERROR(fullName(), "@tmlstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    boundEvent = getAttrString(CString("on-event"));
    ownerView->addCommand(boundEvent, this);
    return nullptr;
}

void CViewCommand::detach() {
    // Clearing ownerView makes a second detach skip the unbinding.
    if (ownerView) {
        ownerView->removeCommand(boundEvent, this);
        ownerView = nullptr;
    }
    clearHolds();
    CObject::detach();
}

void CViewCommand::addHold(CViewCommandHold* hold) {
    m_holds.add(hold);
}

void CViewCommand::releaseHold(CViewCommandHold* hold) {
    const int index = m_holds.indexOf(hold);
    // A hold that clearHolds has already dropped is not found, and nothing happens.
    if (index >= 0) m_holds.removeAt(index);
}

void CViewCommand::clearHolds() {
    // The flags are cleared while the pointers are still listed; afterwards the loops could not be
    // reached.
    for (int i = 0; i < m_holds.count(); ++i) m_holds[i]->isLive = false;
    m_holds.clear();
}

} // namespace tml
