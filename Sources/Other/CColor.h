#pragma once
// A palette colour: an opacity plus 256 shades, dark to light (entry 0 the darkest, 255 the
// lightest), stored as three 256-byte planes for red, green and blue. Every drawing
// operation takes its colour from a ramp entry.
//
// Stored as a double opacity and the 768 ramp bytes. A ramp read from a stream in memory stays
// where it lies unless a copy is asked for; other streams give an owned copy.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cstdint>

namespace tml {

class CColor {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kRampBytes = 768;
    static constexpr int32_t kGreenPlane = 256;
    static constexpr int32_t kBluePlane = 512;

    CColor() = default;
    // A copy shares a ramp in place and owns a copy of an owned one.
    CColor(const CColor& other);
    CColor& operator=(const CColor& other);
    ~CColor();

    // Reads a colour record. Without copy a ramp in a memory stream is referenced in place. After
    // a failure the colour has no ramp.
    [[nodiscard]] CErrorList* read(CInputStream& in, bool copy);
    // Writes the colour record; a colour without a ramp writes 768 zero bytes.
    [[nodiscard]] CErrorList* write(COutputStream& out) const;

    // Makes the colour own a copy of the 768 bytes (red, green and blue planes).
    void assignRamp(const uint8_t* planes);
    // Makes every entry of an owned ramp the same colour.
    void assignSolid(uint8_t red, uint8_t green, uint8_t blue);

    // The ramp (owned, else in place), null when the colour has none.
    const uint8_t* ramp() const { return m_rampOwned ? m_rampOwned : m_rampInPlace; }
    bool isInPlace() const { return m_rampInPlace != nullptr; }
    uint8_t red(int32_t position) const { return ramp()[position]; }
    uint8_t green(int32_t position) const { return ramp()[kGreenPlane + position]; }
    uint8_t blue(int32_t position) const { return ramp()[kBluePlane + position]; }

    // The colour's own opacity (0 to 1), multiplied into the opacity of the drawing operations.
    double opacity = 1.0;

private:
    uint8_t* ownedRamp();
    void releaseRamp();

    const uint8_t* m_rampInPlace = nullptr;
    uint8_t* m_rampOwned = nullptr;
};

} // namespace tml
