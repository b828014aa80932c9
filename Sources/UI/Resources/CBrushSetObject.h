#pragma once
// The object of the shared tree that holds the skin's brush set (class tag "brushset"): its
// attribute "file" names the resource to load.
#include "Core/CObject.h"
#include "Other/CBrushSet.h"
#include "UI/Resources/CDeferredDataSet.h"

namespace tml {

class CBrushSetObject : public CObject {
    TML_OBJECT_CLASS(CBrushSetObject)

public:
    CBrushSetObject() = default;

    // Binds "file".
    static void describe(CClassBinder<CBrushSetObject>& binder);
    // Loads the brush set from the resource named by the value; an empty name or a read-only
    // object changes nothing. A failure keeps the set loaded before. While loads are
    // deferred (CDataSet::DeferredLoads) the name is recorded and read on first use.
    [[nodiscard]] virtual CErrorList* attrFile(CAttrValue* value);

    // The loaded set, null until a "file" has been loaded (read here when the shared tree deferred it).
    CBrushSet* brushSet() const { return m_brushSet.get(*this); }

private:
    CDeferredDataSet<CBrushSet> m_brushSet;
};

} // namespace tml
