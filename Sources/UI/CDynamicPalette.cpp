/*
 * Answers colour lookups from two maps of entries, following parent links first and falling back
 * to the default colour. Returned pointers refer to colours inside entries or the palette, so they
 * last only as long as their holder.
 */
#include "UI/CDynamicPalette.h"

#include "Core/Log.h"
#include "UI/CDynamicColor.h"

namespace tml {

CDynamicPalette::CDynamicPalette() {
    m_defaultColor.assignSolid(128, 128, 128);
}

// Null only for a null entry. Of A with parent B with parent C, where C has none, it returns C.
CDynamicColor* CDynamicPalette::resolveChain(CDynamicColor* entry) {
    for (int32_t link = 0; entry && link < kMaxParentLinks; ++link) {
        CDynamicColor* parent = entry->parentColor.resolve();
        if (!parent) break;
        entry = parent;
    }
    return entry;
}

const CColor* CDynamicPalette::getColor(const CString& name, double position) {
    // The ramp map is asked first, so it wins for a name in both maps, and a fixed colour on its
    // entries is ignored.
    if (auto* node = m_rampEntries.find(name)) {
        const CColor* color = resolveChain(node->value())->rampColorAt(position);
        return color ? color : defaultColor();
    }
    if (auto* node = m_colorEntries.find(name)) {
        CDynamicColor* entry = resolveChain(node->value());
        if (entry->hasFixedColor) return &entry->fixedColor;
        const CColor* color = entry->rampColorAt(position);
        return color ? color : defaultColor();
    }
    if (fullName().isEmpty())
        logLine("Color not found: '%s'", name.narrowed().chars8());
    else
        logLine("Color not found: '%s' // %s", name.narrowed().chars8(), fullName().narrowed().chars8());
    return defaultColor();
}

const CColor* CDynamicPalette::defaultColor() {
    return &m_defaultColor;
}

void CDynamicPalette::setEntry(const CString& name, CDynamicColor* entry, bool inColorMap) {
    CMap<CString, CDynamicColor*>& entries = inColorMap ? m_colorEntries : m_rampEntries;
    if (entry) {
        // Null is never stored, which lets getColor use the result of resolveChain unchecked.
        entries.findOrInsert(name)->value() = entry;
    } else if (auto* node = entries.find(name)) {
        entries.erase(node);
    }
}

} // namespace tml
