/*
 * Fills, empties and serialises a table of images indexed by number, together with named ranges of
 * those numbers. Reading starts from an empty set and stores each entry through the same setters
 * as authoring, so a repeated name or number keeps the last entry. The table owns its images: a
 * slot that is replaced or cleared deletes what it held.
 */
#include "Other/CImageSet.h"

namespace tml {

void CImageSet::clear() {
    // The array shrinks before each delete, so it never holds a pointer to a deleted image.
    for (int i = m_images.count() - 1; i >= 0; --i) {
        CImage* image = m_images[i];
        m_images.setCount(i);
        delete image;
    }
    m_ranges.clear();
}

void CImageSet::putImage(int32_t number, CImage* image) {
    // Callers have checked the range. Putting 5 into an empty table gives six entries, the first
    // five of them null.
    if (number >= m_images.count()) m_images.setCount(number + 1);
    delete m_images[number];
    m_images[number] = image;
}

CImage* CImageSet::addImage(int32_t number) {
    if (number < 0 || number > kMaxImageNumber) return nullptr;
    CImage* image = new CImage();
    putImage(number, image);
    return image;
}

void CImageSet::setRange(const CString& name, int32_t first, int32_t last) {
    CImageSetRange& range = m_ranges.findOrInsert(name)->value();
    range.first = first;
    range.last = last;
}

CErrorList* CImageSet::read(CInputStream& in) {
    clear();
    int32_t version;
    TML_CHECK(in.readInt(version));
    if (version != kVersion) return nullptr;

    int32_t rangeCount;
    TML_CHECK(in.readInt(rangeCount));
    // A range takes at least its name's count, first and last.
    TML_CHECK(checkCount(in, rangeCount, 12));
    for (int32_t i = 0; i < rangeCount; ++i) {
        CString name;
        int32_t first;
        int32_t last;
        TML_CHECK(in.readString(name));
        TML_CHECK(in.readInt(first));
        TML_CHECK(in.readInt(last));
        setRange(name, first, last);
    }

    int32_t imageCount;
    TML_CHECK(in.readInt(imageCount));
    // An image takes at least its number and its layer count.
    TML_CHECK(checkCount(in, imageCount, 8));
    for (int32_t i = 0; i < imageCount; ++i) {
        int32_t number;
        TML_CHECK(in.readInt(number));
        // The entries up to the number are allocated for it: a bounded number keeps a corrupt
        // stream from asking for billions of them.
        if (number < 0 || number > kMaxImageNumber)
            return TML_ERROR(CString::empty(),
                             "@tmlstr_CImageSet_read_InvalidImageNumber Invalid image number %1.",
                             CString::fromInt(number));
        CImage* image = new CImage();
        if (CErrorList* error = image->read(in)) {
            delete image;
            return TML_PASS(error, CString::empty());
        }
        // The image enters the table only once it has been read completely; until then the loop
        // itself has to delete it on failure.
        putImage(number, image);
    }
    return nullptr;
}

CErrorList* CImageSet::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(kVersion));
    TML_CHECK(out.writeInt(m_ranges.count()));
    for (auto it = m_ranges.begin(); it; ++it) {
        TML_CHECK(out.writeString(it->key()));
        TML_CHECK(out.writeInt(it->value().first));
        TML_CHECK(out.writeInt(it->value().last));
    }
    // The count precedes the records, so the present images are counted first: images at 0 and 7
    // alone give 2, not 8.
    int32_t present = 0;
    for (const CImage* image : m_images)
        if (image) ++present;
    TML_CHECK(out.writeInt(present));
    for (int32_t number = 0; number < m_images.count(); ++number) {
        if (!m_images[number]) continue;
        TML_CHECK(out.writeInt(number));
        TML_CHECK(m_images[number]->write(out));
    }
    return nullptr;
}

} // namespace tml
