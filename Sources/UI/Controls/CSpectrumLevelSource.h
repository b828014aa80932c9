#pragma once
// What a control surface needs of its spectrum container to show the level difference between two
// spectra under the pointer. The container implements it; the surface finds it through its
// "spectrum-container" reference.
//
// User-interface thread only.
#include "UI/CPoint.h"

#include <cstdint>

namespace tml {

// One spectrum as its view draws it: the curve's points (one per view column, y in view pixels),
// the pixel rows of its highest and lowest level and those levels in dB.
struct CSpectrumLevelCurve {
    const CPoint* points = nullptr;
    int32_t count = 0;
    double highestLevelY = 0.0;
    double lowestLevelY = 0.0;
    double lowestLevel = 0.0;
    double highestLevel = 0.0;
};

class CSpectrumLevelSource {
public:
    virtual ~CSpectrumLevelSource() = default;
    // Spectrum 0: the container's first spectrum view; spectrum 1: the first view of its second
    // pair when that has data, else the second view of its first pair. False when that view does
    // not exist or has no data.
    virtual bool getLevelCurve(int32_t which, CSpectrumLevelCurve& out) = 0;
};

} // namespace tml
