#pragma once
// An input stream that inflates a zlib stream read from another input stream. The source is pulled
// in pieces of up to 32 KB, so after a read the source has usually been read past the bytes that
// were inflated.
#include "Core/CInputStream.h"

#include <zlib.h>

namespace tml {

class CInputZipStream : public CInputStream {
public:
    static constexpr int kBufferSize = 32768;

    CInputZipStream();
    CInputZipStream(const CInputZipStream&) = delete;
    CInputZipStream& operator=(const CInputZipStream&) = delete;
    // Closes an open stream; an error of that close is logged and dropped.
    ~CInputZipStream() override { CErrorList::logAndDelete(close()); }

    // Starts inflating from the source (closing a previous inflation first) and reads ahead. When the
    // read-ahead or zlib's set-up fails, the stream stays closed.
    [[nodiscard]] CErrorList* open(CInputStream& source);
    // Ends inflating; closing a closed stream succeeds.
    [[nodiscard]] CErrorList* close();
    // Fails always: a zip stream cannot skip.
    [[nodiscard]] CErrorList* consume(int count) override;
    // Delivers exactly count inflated bytes. The zlib stream ending before them is an error.
    [[nodiscard]] CErrorList* read(void* buffer, int count) override;
    // Checks that the zlib stream ends where the bytes read so far end, which also checks its
    // trailing checksum. atEnd is false, without an error, when the stream holds more data.
    [[nodiscard]] CErrorList* readEnd(bool& atEnd);

private:
    // Refills zlib's input from the source; a source without more bytes is an error.
    [[nodiscard]] CErrorList* refill();
    // One inflate call into the output that m_zlib describes, refilling the input first when it
    // is used up; sets m_ended at the end of the zlib stream.
    [[nodiscard]] CErrorList* inflateStep();
    [[nodiscard]] static CErrorList* prematureEnd();

    CMemoryBlock m_input;
    z_stream m_zlib;
    CInputStream* m_source = nullptr;
    bool m_started = false; // inflateInit has succeeded and inflateEnd is owed
    bool m_ended = false;   // zlib has reported the end of its stream
};

} // namespace tml
