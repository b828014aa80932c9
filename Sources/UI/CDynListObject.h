#pragma once
// The object form of a list source: a framework object that serves the numbered-list interface
// (CDynList), which other objects reference (CTarget<CDynListObject*>) and whose change notice
// "dynamic-list-updated" they listen to. The value-list wrapper, the preset lists and the list of
// changes derive from it.
#include "Core/CObject.h"
#include "UI/CDynList.h"

namespace tml {

class CDynListObject : public CObject, public CDynList {
    TML_OBJECT_CLASS(CDynListObject)

public:
    // Both bases come from the pool; the object is made and deleted as one.
    TML_POOL_OBJECT

    CDynListObject() = default;
    ~CDynListObject() override = default;

    // The change notice of a source whose content changed: empties the item cache of every list,
    // then sends "dynamic-list-updated" without arguments to the object's listeners. Their error
    // is returned with this location.
    [[nodiscard]] CErrorList* notifyListUpdated();
};

} // namespace tml
