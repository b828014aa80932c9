/*
 * Clones, writes and reads one block of bytes, where load reads the count itself so that it can
 * check it before sizing the block.
 */
#include "Audio/CAudioParamDataItemRaw.h"

#include "Audio/CAudioParamFormat.h"
#include "Audio/StreamBudget.h"

namespace tml {

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const {
    return new CAudioParamDataItemRaw(m_bytes);
}

CErrorList* CAudioParamDataItemRaw::save(COutputStream& out) const {
    TML_CHECK(out.writeMemoryBlock(m_bytes));
    return nullptr;
}

CErrorList* CAudioParamDataItemRaw::load(CPosInputStream& in) {
    int32_t n;
    TML_CHECK(in.readInt(n));
    // Cleared ahead of the checks, so a rejected count leaves no old bytes behind.
    m_bytes.clear();
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    if (!fitsInto(n, 1, left))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamDataItemRaw_load_SizeError Invalid raw data size %1 (%2 bytes left).",
            CString::fromInt(n), bytesText(left));
    m_bytes.setSize(n);
    // A count of 0 is valid and gives an empty block without a read.
    if (n > 0) TML_CHECK(in.read(m_bytes.data(), n));
    return nullptr;
}

int32_t CAudioParamDataItemRaw::getType() const {
    return CAudioParamFormat::kRaw;
}

} // namespace tml
