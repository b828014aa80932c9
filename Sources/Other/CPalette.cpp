#include "Other/CPalette.h"

#include "Core/Log.h"

#include <cmath>

namespace tml {

CPalette::CPalette() {
    useBuiltInDefault();
}

CPalette::~CPalette() {
    clearColors();
}

void CPalette::useBuiltInDefault() {
    uint8_t grey[CColor::kRampBytes];
    for (int i = 0; i < 256; ++i)
        grey[i] = grey[CColor::kGreenPlane + i] = grey[CColor::kBluePlane + i] = uint8_t(i);
    m_defaultColor.assignRamp(grey);
    m_defaultColor.opacity = 1.0;
}

void CPalette::clearColors() {
    for (auto it = m_colors.begin(); it; ++it) {
        delete it->value();
        it->value() = nullptr;
    }
    m_colors.clear();
}

void CPalette::setColor(const CString& name, const CColor& color) {
    CColor*& slot = m_colors.findOrInsert(name)->value();
    if (slot)
        *slot = color;
    else
        slot = new CColor(color);
}

const CColor* CPalette::findColor(const CString& name, double position) const {
    if (auto* node = m_colors.find(name)) return node->value();
    if (auto* group = m_groups.find(name)) {
        const double entry = roundHalfAway(position * (double(group->value()) - 1.0));
        // An entry that no int32 holds is not in the group either.
        if (entry >= -2147483648.0 && entry < 2147483648.0) {
            CString numbered = name;
            numbered.append("|");
            numbered.append(CString::fromInt(int32_t(entry)));
            return findColor(numbered, 0.0);
        }
    }
    logLine("Color not found: '%s'", name.narrowed().chars8());
    return &m_defaultColor;
}

CErrorList* CPalette::read(CInputStream& in) {
    clearColors();
    useBuiltInDefault();
    int32_t version;
    TML_CHECK(in.readInt(version));
    if (version != kVersion) return nullptr;

    int32_t colorCount;
    TML_CHECK(in.readInt(colorCount));
    // A colour takes at least its name's count, its opacity and its ramp.
    TML_CHECK(checkCount(in, colorCount, 4 + 8 + CColor::kRampBytes));
    for (int32_t i = 0; i < colorCount; ++i) {
        CString name;
        TML_CHECK(in.readString(name));
        CColor* color = new CColor();
        if (CErrorList* error = color->read(in, false)) {
            delete color;
            return TML_PASS(error, CString::empty());
        }
        CColor*& slot = m_colors.findOrInsert(name)->value();
        delete slot;
        slot = color;
    }
    // An owned ramp is copied for the default colour; a ramp in place is shared, as the stream's
    // bytes outlive the palette.
    if (auto* node = m_colors.find(CString("Default"))) m_defaultColor = *node->value();

    int32_t groupCount;
    TML_CHECK(in.readInt(groupCount));
    TML_CHECK(checkCount(in, groupCount, 8));
    for (int32_t i = 0; i < groupCount; ++i) {
        CString name;
        int32_t count;
        TML_CHECK(in.readString(name));
        TML_CHECK(in.readInt(count));
        // A group's entries are colours of the palette: no more of them than it holds (colours of
        // one name are one colour), so that whatever a palette holds writes and reads back.
        if (count < 0 || count > m_colors.count())
            return TML_ERROR(CString::empty(),
                             "@tmlstr_CPalette_read_GroupCount Palette group '%1' has %2 entries, but the "
                             "palette holds %3 colours.",
                             name, CString::fromInt(count), CString::fromInt(m_colors.count()));
        setGroup(name, count);
    }
    return nullptr;
}

CErrorList* CPalette::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(kVersion));
    TML_CHECK(out.writeInt(m_colors.count()));
    for (auto it = m_colors.begin(); it; ++it) {
        TML_CHECK(out.writeString(it->key()));
        TML_CHECK(it->value()->write(out));
    }
    TML_CHECK(out.writeInt(m_groups.count()));
    for (auto it = m_groups.begin(); it; ++it) {
        TML_CHECK(out.writeString(it->key()));
        TML_CHECK(out.writeInt(it->value()));
    }
    return nullptr;
}

} // namespace tml
