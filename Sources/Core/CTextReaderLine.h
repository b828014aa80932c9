#pragma once
// Reads a text file line by line through a 32 KiB read-ahead buffer and decodes its characters.
// A line ends at a line feed; carriage returns are dropped wherever they stand; a character 0
// (the end of the data, or a NUL in the file) ends the last line.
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

    // Opens the file (shared) and empties the buffer.
    [[nodiscard]] CErrorList* open(const CString& path);
    // Reads the next line into line (its old content discarded; an 8-bit line widens at the first
    // character above 255). lastChar is 10 when a line feed ended the line and 0 when the data
    // ended; the text of a last line without a line feed comes with the 0.
    [[nodiscard]] CErrorList* readLine(CString& line, int& lastChar);

private:
    // The next character, 0 at the end of the data. Bytes that cannot begin a UTF-8 character are
    // skipped, and a sequence cut off by the end of the data is dropped.
    [[nodiscard]] CErrorList* readChar(uint32_t& ch);
    // Moves the unread bytes to the start of the buffer and fills the rest; got is the count read,
    // 0 at the end of the file.
    [[nodiscard]] CErrorList* refill(int& got);

    int32_t m_encoding = kUTF8;
    CFileReader m_file;
    CMemoryBlock m_buffer;
    uint8_t* m_readPosition = nullptr;
    int32_t m_available = 0;
};

} // namespace tml
