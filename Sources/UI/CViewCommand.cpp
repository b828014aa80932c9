#include "UI/CViewCommand.h"

namespace tml {

CViewCommand* CViewCommand::create(CClassDescription* description) {
    CViewCommand* command = new CViewCommand();
    command->setClassDescription(description);
    return command;
}

} // namespace tml
