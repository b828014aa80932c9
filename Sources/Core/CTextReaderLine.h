#pragma once
// Reads a text file line by line through a 32 KiB read-ahead buffer and decodes its characters.
// Lines end at LF; every CR is dropped, wherever it is; the last line ends with the data. A NUL
// character is an error, since such a file is damaged or not text at all.
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryBlock.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CTextReaderLine : public CCheckedObject {
public:
    enum Encoding { kUTF8 = 0, kUTF16LE = 1, kUTF32LE = 2, kBytes = 3 };
    static constexpr int kBufferSize = 32768;

    CTextReaderLine() = default;
    CTextReaderLine(const CTextReaderLine&) = delete;
    CTextReaderLine& operator=(const CTextReaderLine&) = delete;
    // Closes the file; an error of the close is logged and dropped.
    ~CTextReaderLine() override;

    // How bytes become characters; a new reader reads UTF-8.
    void setEncoding(int encoding) { m_encoding = encoding; }
    int encoding() const { return m_encoding; }

    // The most characters (UTF-16 units) a line may have before readLine fails; 0, the default,
    // for no limit.
    void setLineLimit(int32_t units) { m_lineLimit = units; }

    // Opens the file (shared) and empties the buffer.
    [[nodiscard]] CErrorList* open(const CString& path);
    // Reads the next line into line (its old content discarded; an 8-bit line widens at the first
    // character above 255). lastChar is 10 after an LF, 0 at the end of the data (a final line
    // with no LF arrives together with that 0). A character 0 in the
    // file, or a line longer than the limit, is an error (line keeps what was read of it).
    [[nodiscard]] CErrorList* readLine(CString& line, int& lastChar);

private:
    // The next character, 0 at the end of the data. Bytes that cannot start a UTF-8 sequence are
    // skipped, and an unfinished sequence at the very end is dropped.
    [[nodiscard]] CErrorList* readChar(uint32_t& ch);
    // Moves the unread bytes to the start of the buffer and fills the rest; got is the count read,
    // 0 at the end of the file.
    [[nodiscard]] CErrorList* refill(int& got);

    int32_t m_encoding = kUTF8;
    CFileReader m_file;
    CMemoryBlock m_buffer;
    uint8_t* m_readPosition = nullptr;
    int32_t m_available = 0;
    // The data has ended (a character 0 before that is one of the file's).
    bool m_ended = false;
    int32_t m_lineLimit = 0;
    int32_t m_lineNumber = 0;
    CArray<char16_t> m_units;
};

} // namespace tml
