/*
 * Writes a message's fields into a memory buffer and checks item counts when a message is read
 * back. The constructor puts the event name first, so fields must follow in the order the receiver
 * reads them.
 */
#include "Other/CParamInterfaceMessage.h"

namespace tml {

CParamInterfaceMessage::CParamInterfaceMessage(const char* event) {
    writeString(CString(event));
}

void CParamInterfaceMessage::writeInt(int32_t value) {
    if (CErrorList* error = m_out.writeInt(value)) CErrorList::logAndDelete(error);
}

void CParamInterfaceMessage::writeDouble(double value) {
    if (CErrorList* error = m_out.writeDouble(value)) CErrorList::logAndDelete(error);
}

void CParamInterfaceMessage::writeString(const CString& text) {
    if (CErrorList* error = m_out.writeString(text)) CErrorList::logAndDelete(error);
}

CErrorList* CParamInterfaceMessage::readCount(CPosInputStream& in, int32_t minBytesEach, int32_t& count) {
    int32_t value = 0;
    TML_CHECK(in.readInt(value));
    int64_t position = 0;
    int64_t size = 0;
    TML_CHECK(in.getPosition(position));
    TML_CHECK(in.getSize(size));
    // Measured after the count itself was read, so only bytes that can hold items are included.
    const int64_t left = size - position;
    // The product is 64-bit: 1073741824 items of 4 bytes would wrap to 0 in 32 bits and pass.
    if (value < 0 || int64_t(value) * (minBytesEach > 0 ? minBytesEach : 1) > left)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CParamInterfaceMessage_readCount_CountTooLarge Count %1 exceeds the %2 "
                         "bytes left.",
                         CString::fromInt(value), CString::fromInt64(left));
    count = value;
    return nullptr;
}

} // namespace tml
