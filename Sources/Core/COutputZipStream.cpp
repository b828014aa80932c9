/*
 * Compresses bytes with zlib through one fixed output buffer and passes the result to another
 * stream. A call to open sets up the zlib state and the target, write feeds input and hands on
 * each buffer that fills, and close drains what zlib still holds. The buffer position lives in the
 * zlib state between calls, so output of small writes gathers until 32768 bytes are ready. The
 * target is borrowed and must stay alive until close.
 */
#include "Core/COutputZipStream.h"

#include "Core/ZlibMemory.h"

namespace tml {

COutputZipStream::COutputZipStream() {
    resetZlibStream(m_zlib);
    m_output.setSize(kBufferSize);
}

CErrorList* COutputZipStream::deflateError(const char* message, int result) {
    return TML_ERROR(CString::empty(), message, CString::fromInt(result), zlibMessage(m_zlib));
}

CErrorList* COutputZipStream::open(COutputStream& target, int level) {
    TML_CHECK(close());
    resetZlibStream(m_zlib);
    const int result = deflateInit(&m_zlib, level);
    if (result != Z_OK)
        return deflateError("@tmlstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                            result);
    // Set only once deflateInit has succeeded: a non-null target means there is zlib state for
    // close to release.
    m_target = &target;
    m_zlib.next_out = m_output.data();
    m_zlib.avail_out = kBufferSize;
    return nullptr;
}

CErrorList* COutputZipStream::write(const void* bytes, int count) {
    if (!m_target)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count <= 0) {
        if (count == 0) return nullptr;
        return TML_ERROR(CString::empty(), "@tmlstr_COutputZipStream_write_Count Invalid byte count %1.",
                         CString::fromInt(count));
    }

    // zlib's input pointer is not const, hence the cast. A successful return leaves no input
    // unread, so the caller may reuse its bytes.
    m_zlib.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    m_zlib.avail_in = uInt(count);
    for (;;) {
        if (m_zlib.avail_out == 0) {
            m_zlib.next_out = m_output.data();
            m_zlib.avail_out = kBufferSize;
        }
        const int result = deflate(&m_zlib, Z_NO_FLUSH);
        // Nothing left to compress and nothing pending: zlib reports that it could not progress.
        if (result == Z_BUF_ERROR && m_zlib.avail_in == 0) return nullptr;
        if (result != Z_OK)
            return deflateError("@tmlstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).", result);
        if (m_zlib.avail_out > 0)
            return nullptr; // zlib stops short of a full buffer only when the input is used up
        TML_CHECK(m_target->write(m_output.data(), kBufferSize));
    }
}

CErrorList* COutputZipStream::close() {
    if (!m_target) return nullptr;
    COutputStream* target = m_target;
    // Cleared before anything can fail, so a second close after an error returns at once instead
    // of ending the zlib state twice.
    m_target = nullptr;

    // A failed write can leave input unread; dropping it keeps the final deflate off the caller's
    // old buffer.
    m_zlib.next_in = nullptr;
    m_zlib.avail_in = 0;
    CErrorList* error = nullptr;
    for (;;) {
        if (m_zlib.avail_out == 0) {
            m_zlib.next_out = m_output.data();
            m_zlib.avail_out = kBufferSize;
        }
        const int result = deflate(&m_zlib, Z_FINISH);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK) {
            error =
                deflateError("@tmlstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).", result);
            break;
        }
        if (m_zlib.avail_out == 0) {
            error = target->write(m_output.data(), kBufferSize);
            if (error) break;
        }
    }
    if (!error) {
        // With 32000 bytes of the buffer still free, 768 are pending. If the stream ends exactly
        // at a full buffer, all 32768 go out here.
        const int pending = kBufferSize - int(m_zlib.avail_out);
        if (pending > 0) error = target->write(m_output.data(), pending);
    }
    // zlib's memory is released on every path; its result matters only when all else went well.
    const int result = deflateEnd(&m_zlib);
    if (error) return TML_PASS(error, CString::empty());
    if (result != Z_OK)
        return deflateError("@tmlstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                            result);
    return nullptr;
}

} // namespace tml
