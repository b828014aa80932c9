#pragma once
// The object of the shared tree that holds one palette (class tag "palette"): its attribute
// "file" names the resource to load.
#include "Core/CObject.h"
#include "Other/CPalette.h"
#include "UI/Resources/CDeferredDataSet.h"

namespace tml {

class CPaletteObject : public CObject {
    TML_OBJECT_CLASS(CPaletteObject)

public:
    CPaletteObject() = default;

    // Binds "file".
    static void describe(CClassBinder<CPaletteObject>& binder);
    // Loads the palette from the resource named by the value; an empty name or a read-only object
    // changes nothing. A failure keeps the palette loaded before. While loads are
    // deferred (CDataSet::DeferredLoads) the name is recorded and read on first use.
    [[nodiscard]] virtual CErrorList* attrFile(CAttrValue* value);

    // The loaded palette, null until a "file" has been loaded (read here when the shared tree deferred it).
    CPalette* palette() const { return m_palette.get(*this); }

private:
    CDeferredDataSet<CPalette> m_palette;
};

} // namespace tml
