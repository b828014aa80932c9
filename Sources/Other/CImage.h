#pragma once
// A skin picture: layers drawn one over the other, first to last. Stored as a u32 layer count and
// that many layer records (CImageLayer).
#include "Core/CCheckedObject.h"
#include "Core/COwnedArray.h"
#include "Other/CImageLayer.h"

namespace tml {

class CImage : public CCheckedObject {
public:
    // Replaces the layers with the stream's. The array grows as the layers are read, so a count
    // that the stream cannot hold fails at the stream's end; after any failure the image is
    // empty.
    [[nodiscard]] CErrorList* read(CInputStream& in);
    [[nodiscard]] CErrorList* write(COutputStream& out) const;
    // Deletes the layers.
    void clearLayers() { m_layers.clear(); }

    // Appends a new empty layer, for pictures that are encoded rather than read.
    CImageLayer* addLayer() { return m_layers.addNew(); }
    const COwnedArray<CImageLayer>& layers() const { return m_layers; }

private:
    COwnedArray<CImageLayer> m_layers;
};

} // namespace tml
