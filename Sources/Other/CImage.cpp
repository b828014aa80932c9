/*
 * Stores a picture as a layer count followed by each layer's own record, and reads it back.
 */
#include "Other/CImage.h"

namespace tml {

CErrorList* CImage::read(CInputStream& in) {
    clearLayers();
    int32_t storedCount;
    TML_CHECK(in.readInt(storedCount));
    const uint32_t count = uint32_t(storedCount);
    for (uint32_t i = 0; i < count; ++i) {
        // The layer joins the array before it is read, so clearLayers also deletes a half-read
        // one.
        if (CErrorList* error = addLayer()->read(in)) {
            clearLayers();
            return TML_PASS(error, CString::empty());
        }
    }
    return nullptr;
}

CErrorList* CImage::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(m_layers.count()));
    for (const CImageLayer* layer : m_layers) TML_CHECK(layer->write(out));
    return nullptr;
}

} // namespace tml
