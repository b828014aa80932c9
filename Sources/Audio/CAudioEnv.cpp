/*
 * Reads the visualisation frame rate once the base object is initialised.
 */
#include "Audio/CAudioEnv.h"

namespace tml {

CErrorList* CAudioEnv::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    vizFps = getAttrReal(CString("viz-fps"));
    return nullptr;
}

} // namespace tml
