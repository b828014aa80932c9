#include "UI/CViewState.h"

namespace tml {

CViewState* CViewState::create(CClassDescription* description) {
    CViewState* state = new CViewState();
    state->setClassDescription(description);
    return state;
}

} // namespace tml
