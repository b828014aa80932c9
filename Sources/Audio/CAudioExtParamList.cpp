/*
 * Mirrors the exported-parameter children into the member array; any other child casts to null,
 * which is never stored, so its removal finds nothing.
 */
#include "Audio/CAudioExtParamList.h"

#include "Audio/CAudioExtParam.h"

namespace tml {

CErrorList* CAudioExtParamList::onAddChild(CObject* child) {
    if (auto* member = dynamic_cast<CAudioExtParam*>(child)) m_members.add(member);
    return nullptr;
}

void CAudioExtParamList::onRemoveChild(CObject* child) {
    const int index = m_members.indexOf(dynamic_cast<CAudioExtParam*>(child));
    if (index >= 0) m_members.removeAt(index);
}

} // namespace tml
