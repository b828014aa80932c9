#pragma once
// The named colours of the user interface. Views name a colour ("Button", "PanelText") with an
// optional state suffix ("Button_Hover"); gradients are groups of numbered colours ("Alarm|0" to
// "Alarm|31") from which a position between 0 and 1 picks one.
//
// Stream: u32 version 1, u32 colour count, per colour its name (string) and the colour record
// (CColor), in name order; u32 group count, per group its name and int32 entry count, in name
// order. Another version reads as an empty palette without error.
//
// The palette always has a default colour, answered for every name it does not hold: a copy of its
// colour "Default" once a stream named one, else a built-in grey ramp at full opacity.
#include "Core/CDataSet.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/FourCC.h"
#include "Other/CColor.h"

namespace tml {

class CPalette : public CDataSet {
public:
    static constexpr uint32_t kTypeId = fourCC("plte");
    static constexpr int32_t kVersion = 1;

    CPalette();
    CPalette(const CPalette&) = delete;
    CPalette& operator=(const CPalette&) = delete;
    ~CPalette() override;

    uint32_t getTypeId() const override { return kTypeId; }
    // Replaces the colours with the stream's (ramps in a memory stream stay where they lie) and
    // adds its groups; the default colour follows the stream's "Default". A group with more entries
    // than the stream has colours, or fewer than none, is an error. After a failure the
    // colours read before it stay.
    [[nodiscard]] CErrorList* read(CInputStream& in) override;
    // Writes the colours and groups; the default colour is not written.
    [[nodiscard]] CErrorList* write(COutputStream& out) const override;

    // The colour of that name; for a group name the entry round(position x (count - 1)), rounded
    // half away from zero. Anything not held logs "Color not found: '%s'" and gives the default
    // colour, so the result is never null.
    const CColor* findColor(const CString& name, double position) const;
    // Deletes every colour (the groups stay).
    void clearColors();

    // Authoring: stores a copy of the colour under the name, and a group's entry count.
    void setColor(const CString& name, const CColor& color);
    void setGroup(const CString& name, int32_t count) { m_groups.findOrInsert(name)->value() = count; }

    const CColor& defaultColor() const { return m_defaultColor; }
    const CMap<CString, CColor*>& colors() const { return m_colors; }
    const CMap<CString, int32_t>& groups() const { return m_groups; }

private:
    void useBuiltInDefault();

    CColor m_defaultColor;
    CMap<CString, CColor*> m_colors;
    CMap<CString, int32_t> m_groups;
};

} // namespace tml
