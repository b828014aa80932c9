#pragma once
// The object "ui:view-command": a child of a view bound to one of the view's event names
// ("on-event"); when the event runs, the command does what its attributes ask for (run events on
// other objects, switch the view's states, set attributes). It has the plain object description;
// its initialisation takes the parent as its owner view.
//
// The command stays bound under the event name it had at initialisation until it is detached, so
// a later change of "on-event" cannot leave it in the view's lists after it is gone. A loop that
// runs commands (CViewBaseState::runCommand) holds each of them; detaching or destroying the
// command clears every hold on it, so that the loop passes it over.
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace tml {

class CView;
class CViewCommand;

// A running command loop's hold on one command: live until the command is detached or destroyed.
struct CViewCommandHold {
    CViewCommand* command;
    bool isLive;
};

class CViewCommand : public CObject {
public:
    CViewCommand() = default;
    // Clears the holds still on the command.
    ~CViewCommand() override;

    // The creator of "ui:view-command".
    static CViewCommand* create(CClassDescription* description);

    // Takes the parent view as the owner ("Parent object is not a view." otherwise) and binds the
    // command to its "on-event".
    [[nodiscard]] CErrorList* init() override;
    // Unbinds the command from the event it was bound to and clears its holds.
    void detach() override;

    // A loop's hold, registered until the loop releases it or the command clears it.
    void addHold(CViewCommandHold* hold);
    void releaseHold(CViewCommandHold* hold);

    // The parent view, taken at initialisation; null before.
    CView* ownerView = nullptr;
    // The event name the command is bound to.
    CString boundEvent;

private:
    void clearHolds();

    CArray<CViewCommandHold*> m_holds;
};

} // namespace tml
