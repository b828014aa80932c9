#pragma once
// The skin's brushes, in stream order. Stream: u32 version 1, u32 brush count, the brushes
// (CBrush). Another version reads as an empty set without error.
#include "Core/CDataSet.h"
#include "Core/COwnedArray.h"
#include "Core/FourCC.h"
#include "Other/CBrush.h"

namespace tml {

class CBrushSet : public CDataSet {
public:
    static constexpr uint32_t kTypeId = fourCC("brsh");
    static constexpr int32_t kVersion = 1;

    uint32_t getTypeId() const override { return kTypeId; }
    // Replaces the brushes with the stream's. A brush that fails to read is dropped and its error
    // returned; the brushes read before it stay.
    [[nodiscard]] CErrorList* read(CInputStream& in) override;
    [[nodiscard]] CErrorList* write(COutputStream& out) const override;

    CBrush* addBrush() { return m_brushes.addNew(); }
    const COwnedArray<CBrush>& brushes() const { return m_brushes; }

private:
    COwnedArray<CBrush> m_brushes;
};

} // namespace tml
