#pragma once
// The palette object of an editor's description whose colours can change while the editor runs
// (the object "ui.palette"). A colour slot that has no static palette looks its colour up here, by
// name and ramp position; when its colours change it raises "dynamic-palette-updated" to its
// listeners, upon which the root view marks its colour slots for resolving again.
//
// Its colours are entries (CDynamicColor, objects of the tree, not owned) in two maps by name,
// compared case-sensitively: the ramp map, whose entries answer a ramp colour, and the colour map,
// whose entries may hold a fixed colour. An entry with a parent that resolves answers with the
// last entry of its parent chain (at most kMaxParentLinks links are followed, so a chain that
// runs in a circle ends). A name in neither map, and an entry whose ramp is empty, answer the
// default colour; a name in neither map also logs "Color not found: 'NAME'" (with " // " and the
// palette's full name when it has one). User-interface thread only.
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Other/CColor.h"

namespace tml {

class CDynamicColor;

class CDynamicPalette : public CObject {
    TML_OBJECT_CLASS(CDynamicPalette)

public:
    static constexpr int32_t kMaxParentLinks = 64;

    // The default colour is a mid grey until setDefaultColor.
    CDynamicPalette();
    ~CDynamicPalette() override = default;

    // The colour of that name at the ramp position (0 to 1); see the file comment. The colour
    // belongs to the palette or its entries.
    virtual const CColor* getColor(const CString& name, double position);
    // The colour answered for names and colour-slot indices that have none.
    virtual const CColor* defaultColor();

    // Filling the palette: name answers entry from the ramp map, or (inColorMap) from the colour
    // map; a null entry takes the name out of that map.
    void setEntry(const CString& name, CDynamicColor* entry, bool inColorMap);
    void setDefaultColor(const CColor& color) { m_defaultColor = color; }

    // The last entry of the parent chain that starts at entry.
    static CDynamicColor* resolveChain(CDynamicColor* entry);

    // The event the palette raises when its colours changed.
    static const CString& updatedEvent() {
        static const CString name("dynamic-palette-updated");
        return name;
    }

private:
    CMap<CString, CDynamicColor*> m_rampEntries;
    CMap<CString, CDynamicColor*> m_colorEntries;
    CColor m_defaultColor;
};

} // namespace tml
