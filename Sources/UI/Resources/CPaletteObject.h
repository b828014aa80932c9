#pragma once
// The object of the shared tree that holds one palette (class tag "palette"): its attribute
// "file" names the resource to load.
#include "Core/CObject.h"
#include "Other/CPalette.h"

namespace tml {

class CPaletteObject : public CObject {
    TML_OBJECT_CLASS(CPaletteObject)

public:
    CPaletteObject() = default;
    ~CPaletteObject() override;

    // Binds "file".
    static void describe(CClassBinder<CPaletteObject>& binder);
    // Loads the palette from the resource named by the value; an empty name or a read-only object
    // changes nothing. A failure keeps the palette loaded before.
    [[nodiscard]] virtual CErrorList* attrFile(CAttrValue* value);

    // The loaded palette, null until a "file" has been loaded.
    CPalette* palette() const { return m_palette; }

private:
    CPalette* m_palette = nullptr;
};

} // namespace tml
