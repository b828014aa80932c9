#pragma once
// Building and reading messages of the message interface (CParamInterface.h). A message is a
// CMemoryBlock: the event name as a stream string (int32 byte count, UTF-8 bytes), then the
// payload in the stream encoding (int32 little-endian, 8-byte doubles, stream strings, records
// through their own save operations), with no header, tags or padding; the block's size ends it.
//
// A sender writes the fields through the builder and takes the bytes with take(). Write errors of
// the builder's own fields are logged and dropped, so the message goes out as written; records are
// written by the caller, which decides what an error of theirs means.
//
// Payloads come from the other end and are untrusted: readers check every count against the bytes
// that remain (readCount) before they allocate anything for it.
#include "Core/CErrorList.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CParamInterfaceMessage {
public:
    // Starts a message of that event name.
    explicit CParamInterfaceMessage(const char* event);
    CParamInterfaceMessage(const CParamInterfaceMessage&) = delete;
    CParamInterfaceMessage& operator=(const CParamInterfaceMessage&) = delete;

    void writeInt(int32_t value);
    void writeFlag(bool value) { writeInt(value ? 1 : 0); }
    void writeDouble(double value);
    void writeString(const CString& text);
    // The stream that records are written to.
    CMemoryWriteBuffer& out() { return m_out; }
    // Moves the message's bytes into the block.
    void take(CMemoryBlock& message) { m_out.getData(message, true); }

    // Reads an int32 count of items that take at least minBytesEach bytes each: fails with
    // "Count %1 exceeds the %2 bytes left." for a negative count or one the bytes left cannot hold.
    [[nodiscard]] static CErrorList* readCount(CPosInputStream& in, int32_t minBytesEach, int32_t& count);

private:
    CMemoryWriteBuffer m_out;
};

} // namespace tml
