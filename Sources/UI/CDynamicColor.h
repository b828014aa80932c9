#pragma once
// One colour entry of a dynamic palette (CDynamicPalette): a ramp of colours picked by a position
// from 0 to 1, optionally a fixed colour that stands for every position, and a parent entry whose
// colours it takes over when the parent resolves. Entries are objects of the palette's tree, so
// that a parent is named by an object path. User-interface thread only.
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CTarget.h"
#include "Other/CColor.h"

namespace tml {

class CDynamicColor : public CObject {
    TML_OBJECT_CLASS(CDynamicColor)

public:
    CDynamicColor() = default;
    ~CDynamicColor() override = default;

    // The ramp's colour at position: index position x (count - 1), rounded half away from zero;
    // an index outside the ramp (also for a position that is no number) gives the first colour.
    // Null for an empty ramp.
    const CColor* rampColorAt(double position) const;
    // Names the parent entry by an object path relative to this entry (empty: none).
    void setParent(const CString& path);

    // The ramp, index 0 first.
    COwnedArray<CColor> ramp;
    // The entry whose colours this one takes over while it resolves.
    CTarget<CDynamicColor*> parentColor;
    // fixedColor answers every position (entries of a palette's colour map only).
    bool hasFixedColor = false;
    CColor fixedColor;
};

} // namespace tml
