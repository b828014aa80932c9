/*
 * Empties the cache before telling listeners, so their queries build new records.
 */
#include "UI/CDynListObject.h"

namespace tml {

CErrorList* CDynListObject::notifyListUpdated() {
    itemCache.clear();
    TML_CHECK_OWNER(notifyEvent(CString("dynamic-list-updated"), false), fullName());
    return nullptr;
}

} // namespace tml
