#include "UI/CControlSurfaceBase.h"

namespace tml {

bool CControlSurfaceBase::isPointSelected(CUIParam*, int32_t) {
    // No selection is kept: every point counts as selected.
    return true;
}

} // namespace tml
