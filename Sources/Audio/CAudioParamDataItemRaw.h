#pragma once
// A raw-data item: one byte block (32 bytes inline, larger blocks on the pool allocator). Stream
// form: 32-bit byte count, then the bytes.
#include "Audio/CAudioParamDataItem.h"
#include "Core/CMemoryBlock.h"

namespace tml {

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    CAudioParamDataItemRaw() = default;
    explicit CAudioParamDataItemRaw(const CMemoryBlock& bytes) : m_bytes(bytes) {}

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CErrorList* save(COutputStream& out) const override;
    // A byte count that is negative or larger than what the stream has left fails with
    // "Invalid raw data size %1 (%2 bytes left)." before anything is allocated; the item is then
    // empty.
    [[nodiscard]] CErrorList* load(CPosInputStream& in) override;
    int32_t getType() const override;

    const CMemoryBlock& bytes() const { return m_bytes; }
    CMemoryBlock& bytes() { return m_bytes; }

private:
    CMemoryBlock m_bytes;
};

} // namespace tml
