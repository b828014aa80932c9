/*
 * Inflates a zlib stream on demand from a source that must outlive the inflation, since only its
 * address is kept. open loads the first input; read and readEnd then point m_zlib at their output
 * and repeat inflateStep, which calls refill when the input runs out. Once m_ended is set, no more
 * data comes until the next open.
 */
#include "Core/CInputZipStream.h"

#include "Core/ZlibMemory.h"

namespace tml {

CInputZipStream::CInputZipStream() {
    resetZlibStream(m_zlib);
    m_input.setSize(kBufferSize);
}

CErrorList* CInputZipStream::open(CInputStream& source) {
    // Must come before the reset, because inflateEnd needs the old state in m_zlib to release its
    // memory.
    TML_CHECK(close());
    resetZlibStream(m_zlib);
    m_ended = false;

    int count = kBufferSize;
    TML_CHECK(source.readStreamed(m_input.data(), &count));
    m_zlib.next_in = m_input.data();
    // An empty source is no error yet: avail_in stays 0, and the first inflateStep fails in
    // refill.
    m_zlib.avail_in = count > 0 && count <= kBufferSize ? uInt(count) : 0;

    const int result = inflateInit(&m_zlib);
    if (result != Z_OK)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                         CString::fromInt(result), zlibMessage(m_zlib));
    m_source = &source;
    m_started = true;
    return nullptr;
}

CErrorList* CInputZipStream::close() {
    if (!m_source) return nullptr;
    // Cleared before inflateEnd, so the stream counts as closed even if that call fails, and it is
    // never ended twice.
    m_source = nullptr;
    if (!m_started) return nullptr;
    m_started = false;
    const int result = inflateEnd(&m_zlib);
    if (result != Z_OK)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                         CString::fromInt(result), zlibMessage(m_zlib));
    return nullptr;
}

CErrorList* CInputZipStream::consume(int) {
    return TML_ERROR(
        CString::empty(),
        "@tmlstr_CInputZipStream_consume_Unsupported Consuming is not supported in zip streams.");
}

CErrorList* CInputZipStream::refill() {
    int count = kBufferSize;
    TML_CHECK(m_source->readStreamed(m_input.data(), &count));
    // A source without more bytes ends the data; reading on would never make progress.
    if (count <= 0 || count > kBufferSize) return prematureEnd();
    m_zlib.next_in = m_input.data();
    m_zlib.avail_in = uInt(count);
    return nullptr;
}

CErrorList* CInputZipStream::read(void* buffer, int count) {
    if (!m_source)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count == 0) return nullptr;
    if (count < 0 || m_ended) return prematureEnd();

    m_zlib.next_out = static_cast<Bytef*>(buffer);
    m_zlib.avail_out = uInt(count);
    // inflate moves next_out and lowers avail_out itself, so each round continues where the last
    // stopped. If 4096 bytes are wanted and the stream ends after 4000, avail_out is still 96 and
    // the read fails.
    while (m_zlib.avail_out > 0) {
        TML_CHECK(inflateStep());
        if (m_ended && m_zlib.avail_out > 0) return prematureEnd();
    }
    return nullptr;
}

CErrorList* CInputZipStream::readEnd(bool& atEnd) {
    atEnd = false;
    if (!m_source)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CInputZipStream_read_NoStream Input stream not specified.");
    // Inflate into a single byte until zlib reports the end (having checked the trailer) or yields
    // a byte, which means the stream holds more data.
    Bytef probe;
    while (!m_ended) {
        m_zlib.next_out = &probe;
        m_zlib.avail_out = 1;
        TML_CHECK(inflateStep());
        // Tested before m_ended, because one call can deliver the last byte and also report the
        // end. That byte is lost to later reads.
        if (m_zlib.avail_out == 0) return nullptr;
    }
    atEnd = true;
    return nullptr;
}

CErrorList* CInputZipStream::inflateStep() {
    // Refilling has to wait for empty input, since it overwrites the buffer that next_in points
    // into.
    if (m_zlib.avail_in == 0) TML_CHECK(refill());
    const int result = inflate(&m_zlib, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END)
        m_ended = true;
    else if (result != Z_OK)
        return TML_ERROR(CString::empty(), "@tmlstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                         CString::fromInt(result), zlibMessage(m_zlib));
    return nullptr;
}

CErrorList* CInputZipStream::prematureEnd() {
    return TML_ERROR(CString::empty(), "@tmlstr_CInputZipStream_read_EOF Premature end of file.");
}

} // namespace tml
