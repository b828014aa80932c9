#pragma once
// The pictures of one kind of control, addressed by number, with named ranges of numbers that
// select a look ("Pushed", "Active") or a picture ("Arrow").
//
// Stream: u32 version 1, u32 range count, per range its name (string), int32 first and int32
// last, in name order; u32 image count, per image its int32 number and the image record (CImage),
// in ascending number order. Another version reads as an empty set without error.
#include "Core/CArray.h"
#include "Core/CDataSet.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/FourCC.h"
#include "Other/CImage.h"
#include "Other/CImageSetRange.h"

namespace tml {

class CImageSet : public CDataSet {
public:
    static constexpr uint32_t kTypeId = fourCC("imgs");
    static constexpr int32_t kVersion = 1;
    // The largest image number a stream may give: a font's image numbers are UTF-16 code units.
    static constexpr int32_t kMaxImageNumber = 65535;

    CImageSet() = default;
    CImageSet(const CImageSet&) = delete;
    CImageSet& operator=(const CImageSet&) = delete;
    ~CImageSet() override { clear(); }

    uint32_t getTypeId() const override { return kTypeId; }
    // Replaces the set with the stream's. A failure keeps the ranges and the images read before
    // it; the image that failed is dropped. An image number outside 0..kMaxImageNumber fails with
    // "Invalid image number %1." before anything is allocated for it.
    [[nodiscard]] CErrorList* read(CInputStream& in) override;
    // Writes the ranges and the images that are present (their layer variants, see CImageLayer).
    [[nodiscard]] CErrorList* write(COutputStream& out) const override;
    // Deletes the images, last first, and empties the ranges.
    void clear();

    // Authoring: a new empty image at number (0..kMaxImageNumber), replacing one that was there.
    CImage* addImage(int32_t number);
    void setRange(const CString& name, int32_t first, int32_t last);

    // The image at number, null when there is none.
    CImage* image(int32_t number) const {
        return number >= 0 && number < m_images.count() ? m_images[number] : nullptr;
    }
    // One entry per number up to the largest present; entries without an image are null.
    const CArray<CImage*, 4>& images() const { return m_images; }
    const CMap<CString, CImageSetRange>& ranges() const { return m_ranges; }
    // The range of that name, null when the set has none.
    const CImageSetRange* findRange(const CString& name) const {
        auto* node = m_ranges.find(name);
        return node ? &node->value() : nullptr;
    }

private:
    void putImage(int32_t number, CImage* image);

    CArray<CImage*, 4> m_images;
    CMap<CString, CImageSetRange> m_ranges;
};

} // namespace tml
