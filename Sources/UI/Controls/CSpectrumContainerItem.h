#pragma once
// One spectrum a spectrum container manages: the main or underlay spectrum, an import slot or a
// stored (static) spectrum, with what its views are given and the views it made (children of the
// container, not owned here).
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CSpectrum;

struct CSpectrumContainerItem {
    int32_t colorIndex = 0;
    double gainShift = 0.0;
    // Empty: the views keep the template's group selector.
    CString groupSelector;
    bool isActive = false;
    bool isStatic = false;
    bool isEnabled = true;
    CSpectrum* view = nullptr;
    // Shows extraVizName beside view.
    CSpectrum* extraView = nullptr;
    // The export slot the views were made for.
    int32_t builtSlot = 0;
    // -1: the instance's own spectrum.
    int32_t exportSlot = -1;
    CString extraVizName;
};

} // namespace tml
