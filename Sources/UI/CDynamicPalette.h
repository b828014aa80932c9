#pragma once
// The palette object of an editor's description whose colours can change while the editor runs
// (the object "ui.palette"). Colour slots without a static palette take their colours from it by
// name and ramp position; when its colours change it raises "dynamic-palette-updated" to its
// listeners, upon which the root view marks its colour slots for resolving again.
//
// This class fixes the look-up that colour slots use; the palette's own colour tables come with
// its subclasses. User-interface thread only.
#include "Core/CObject.h"
#include "Core/CString.h"

namespace tml {

class CColor;

class CDynamicPalette : public CObject {
    TML_OBJECT_CLASS(CDynamicPalette)

public:
    CDynamicPalette() = default;
    ~CDynamicPalette() override = default;

    // The colour of that name at the ramp position (0 to 1); a name the palette does not hold logs
    // "Color not found: '%s'" and gives defaultColor(). The colour belongs to the palette.
    virtual const CColor* getColor(const CString& name, double position) = 0;
    // The colour answered for names and colour-slot indices that have none.
    virtual const CColor* defaultColor() = 0;

    // The event the palette raises when its colours changed.
    static const CString& updatedEvent() {
        static const CString name("dynamic-palette-updated");
        return name;
    }
};

} // namespace tml
