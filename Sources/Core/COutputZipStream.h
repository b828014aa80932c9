#pragma once
// An output stream that deflates what is written to it into another output stream. Compressed
// bytes reach the target in full 32 KB pieces while writing; the rest follows on close.
#include "Core/COutputStream.h"

#include <zlib.h>

namespace tml {

class COutputZipStream : public COutputStream {
public:
    static constexpr int kBufferSize = 32768;

    COutputZipStream();
    COutputZipStream(const COutputZipStream&) = delete;
    COutputZipStream& operator=(const COutputZipStream&) = delete;
    // Closes an open stream; an error of that close is logged and dropped.
    ~COutputZipStream() override { CErrorList::logAndDelete(close()); }

    // Starts deflating into the target at a zlib level (-1 = zlib's default), finishing a previous
    // stream first.
    [[nodiscard]] CErrorList* open(COutputStream& target, int level);
    // Compresses count bytes.
    [[nodiscard]] CErrorList* write(const void* bytes, int count) override;
    // Finishes the zlib stream and writes the rest of it; closing a closed stream succeeds.
    [[nodiscard]] CErrorList* close();

private:
    [[nodiscard]] CErrorList* deflateError(const char* message, int result);

    CMemoryBlock m_output;
    z_stream m_zlib;
    COutputStream* m_target = nullptr;
};

} // namespace tml
