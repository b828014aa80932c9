#include "Core/CTextReaderLine.h"

#include "Core/LittleEndian.h"
#include "Core/Utf.h"

#include <cstring>

namespace tml {

CTextReaderLine::~CTextReaderLine() {
    CErrorList::logAndDelete(m_file.close());
}

CErrorList* CTextReaderLine::open(const CString& path) {
    TML_CHECK(m_file.open(path, 0));
    m_buffer.setSize(kBufferSize);
    m_readPosition = m_buffer.data();
    m_available = 0;
    m_ended = false;
    m_lineNumber = 0;
    return nullptr;
}

CErrorList* CTextReaderLine::refill(int& got) {
    got = 0;
    uint8_t* start = m_buffer.data();
    // Before open there is no buffer, and so nothing to read.
    if (!start) return nullptr;
    if (m_available > 0 && m_readPosition != start) std::memmove(start, m_readPosition, size_t(m_available));
    m_readPosition = start;
    int count = m_buffer.size() - m_available;
    if (count <= 0) return nullptr;
    TML_CHECK(m_file.readStreamed(start + m_available, &count));
    if (count < 0) count = 0;
    m_available += count;
    got = count;
    return nullptr;
}

CErrorList* CTextReaderLine::readChar(uint32_t& ch) {
    for (;;) {
        if (m_encoding == kUTF8) {
            unsigned codePoint;
            const int used = decodeUTF8Sequence(m_readPosition, size_t(m_available), codePoint);
            if (used == kUtf8NotLead) {
                // Continuation bytes standing alone and 0xF8 to 0xFF begin nothing.
                ++m_readPosition;
                --m_available;
                continue;
            }
            if (used > 0) {
                ch = codePoint;
                m_readPosition += used;
                m_available -= used;
                return nullptr;
            }
        } else {
            const int need = m_encoding == kUTF16LE ? 2 : m_encoding == kUTF32LE ? 4 : 1;
            if (m_available > 0 && m_available >= need) {
                const uint8_t* b = m_readPosition;
                if (need == 2) {
                    ch = loadU16LE(b);
                } else if (need == 4) {
                    ch = loadU32LE(b);
                } else {
                    ch = b[0];
                }
                m_readPosition += need;
                m_available -= need;
                return nullptr;
            }
        }

        // Too few bytes for a whole character: read more behind them. Every turn of this loop
        // either returns, skips bytes or reads some, so it ends with the data.
        int got = 0;
        TML_CHECK(refill(got));
        if (got == 0) {
            m_readPosition += m_available;
            m_available = 0;
            m_ended = true;
            ch = 0;
            return nullptr;
        }
    }
}

CErrorList* CTextReaderLine::readLine(CString& line, int& lastChar) {
    line.setLength(0, false);
    ++m_lineNumber;
    // The units are collected first and copied into the line once, so that a long line costs no
    // more than its length.
    m_units.clear();
    bool wide = false;
    const auto finish = [&] {
        if (m_units.count() == 0) return;
        if (wide) line.makeWide();
        line.setLength(m_units.count(), false);
        for (int i = 0; i < m_units.count(); ++i) line.setUnitAt(i, m_units[i]);
    };
    for (;;) {
        uint32_t ch = 0;
        if (CErrorList* error = readChar(ch)) {
            finish();
            return TML_PASS(error, CString::empty());
        }
        if (ch == 13) continue;
        if (ch == 0 && !m_ended) {
            finish();
            return TML_ERROR(CString::empty(),
                             "@tmlstr_CTextReaderLine_readLine_ZeroCharacter File '%1' holds a zero "
                             "character in line %2: it is damaged or not text.",
                             m_file.name(), CString::fromInt(m_lineNumber));
        }
        if (ch == 10 || ch == 0) {
            finish();
            lastChar = int(ch);
            return nullptr;
        }
        // Beyond the 16-bit units a surrogate pair, as everywhere else in the framework; beyond
        // U+10FFFF the replacement character.
        appendCodePointAsUTF16(ch, [&](unsigned unit) {
            m_units.add(char16_t(unit));
            if (unit > 255) wide = true;
        });
        if (m_lineLimit > 0 && m_units.count() > m_lineLimit) {
            finish();
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CTextReaderLine_readLine_TooLong Line %1 of file '%2' is longer than %3 "
                "characters.",
                CString::fromInt(m_lineNumber), m_file.name(), CString::fromInt(m_lineLimit));
        }
    }
}

} // namespace tml
