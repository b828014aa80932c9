#pragma once
// A font: an image set indexed by UTF-16 code unit. Each glyph is a single alpha-only layer
// (colour slot 0); its advance moves the pen, and its data rectangle is placed from the pen's spot
// on the baseline. Three vertical metrics come with it, in pixels at scale 1.0: the line height
// (the baseline's distance below the line's top), the line gap below it and the descent.
//
// Stream: u32 font version 1, the image set stream (with its own version), int32 line height,
// int32 line gap, int32 descent. Another font version reads as an empty font without error.
#include "Other/CImageSet.h"

namespace tml {

class CFont : public CImageSet {
public:
    static constexpr uint32_t kTypeId = fourCC("font");
    static constexpr int32_t kFontVersion = 1;

    uint32_t getTypeId() const override { return kTypeId; }
    // Replaces the glyphs and metrics with the stream's; as CImageSet::read for failures.
    [[nodiscard]] CErrorList* read(CInputStream& in) override;
    [[nodiscard]] CErrorList* write(COutputStream& out) const override;

    int32_t lineHeight = 0;
    int32_t lineGap = 0;
    int32_t descent = 0;
};

} // namespace tml
