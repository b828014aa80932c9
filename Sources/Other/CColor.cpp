/*
 * Holds a colour's ramp either in an owned pool block or as a pointer into a stream's memory, and
 * reads, copies and writes it. At most one of the two pointers is set: ownedRamp drops the
 * in-place one, and releaseRamp clears both. A ramp in place is valid only while the stream's
 * memory is, for copies of the colour as well.
 */
#include "Other/CColor.h"

#include "Core/CPoolAllocator.h"

#include <cstring>

namespace tml {

// The member initialisers have already set both pointers to null, so the assignment finds no old
// ramp to free.
CColor::CColor(const CColor& other) {
    *this = other;
}

CColor& CColor::operator=(const CColor& other) {
    if (this == &other) return *this;
    opacity = other.opacity;
    if (other.m_rampOwned) {
        assignRamp(other.m_rampOwned);
    } else {
        releaseRamp();
        m_rampInPlace = other.m_rampInPlace;
    }
    return *this;
}

CColor::~CColor() {
    releaseRamp();
}

// An existing block is reused with its old contents, so callers must fill all 768 bytes.
uint8_t* CColor::ownedRamp() {
    if (!m_rampOwned) m_rampOwned = static_cast<uint8_t*>(CPoolAllocator::allocate(kRampBytes));
    m_rampInPlace = nullptr;
    return m_rampOwned;
}

void CColor::releaseRamp() {
    CPoolAllocator::free(m_rampOwned);
    m_rampOwned = nullptr;
    m_rampInPlace = nullptr;
}

void CColor::assignRamp(const uint8_t* planes) {
    // The source may be this colour's own ramp, which memmove allows.
    std::memmove(ownedRamp(), planes, kRampBytes);
}

void CColor::assignSolid(uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* ramp = ownedRamp();
    std::memset(ramp, red, 256);
    std::memset(ramp + kGreenPlane, green, 256);
    std::memset(ramp + kBluePlane, blue, 256);
}

CErrorList* CColor::read(CInputStream& in, bool copy) {
    if (CErrorList* error = in.readDouble(opacity)) {
        releaseRamp();
        return TML_PASS(error, CString::empty());
    }
    const uint8_t* at = in.getDataPointer();
    CErrorList* error = nullptr;
    if (!at || copy) {
        error = in.read(ownedRamp(), kRampBytes);
    } else {
        releaseRamp();
        error = in.consume(kRampBytes);
        // Set only once consume has succeeded, so that the pointer has all 768 bytes behind it.
        if (!error) m_rampInPlace = at;
    }
    if (error) {
        releaseRamp();
        return TML_PASS(error, CString::empty());
    }
    return nullptr;
}

CErrorList* CColor::write(COutputStream& out) const {
    TML_CHECK(out.writeDouble(opacity));
    if (const uint8_t* planes = ramp()) {
        TML_CHECK(out.write(planes, kRampBytes));
    } else {
        static const uint8_t kNone[kRampBytes] = {};
        TML_CHECK(out.write(kNone, kRampBytes));
    }
    return nullptr;
}

} // namespace tml
