#pragma once
// The list of exported parameters (class tag "audio:ext-param-list"): its children that are
// exported parameters, in the order that gives them their host indices. The members are the list's
// children (not owned here). The array is written only while the description is built, so reading
// it later needs no lock.
#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace tml {

class CAudioExtParam;

class CAudioExtParamList : public CObject {
public:
    CAudioExtParamList() = default;

    // An exported parameter is appended to the members; any other child is ignored.
    CErrorList* onAddChild(CObject* child) override;
    // A member leaves the list; those behind it move up one place.
    void onRemoveChild(CObject* child) override;

    int memberCount() const { return m_members.count(); }
    CAudioExtParam* member(int hostIndex) const { return m_members[hostIndex]; }

private:
    CArray<CAudioExtParam*, 4> m_members;
};

} // namespace tml
