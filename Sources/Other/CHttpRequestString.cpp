#include "Other/CHttpRequestString.h"

#include "Core/CAttrMap.h"
#include "Core/CObject.h"

#include <cstring>

namespace tml {

namespace {

bool isDigit(unsigned unit) {
    return unit >= '0' && unit <= '9';
}

// The answer is 8-bit throughout.
bool holdsNul(const CString& answer) {
    return std::memchr(answer.chars8(), 0, size_t(answer.length())) != nullptr;
}

// The status code of a status line "HTTP/x.y nnn reason", or 0 when the line has another shape.
int statusOf(const CString& line) {
    static const char prefix[] = "HTTP/";
    const int n = line.length();
    int i = 0;
    for (; prefix[i]; ++i)
        if (i >= n || line.unitAt(i) != unsigned(prefix[i])) return 0;
    while (i < n && line.unitAt(i) != ' ') ++i;
    while (i < n && line.unitAt(i) == ' ') ++i;
    if (i + 3 > n || !isDigit(line.unitAt(i)) || !isDigit(line.unitAt(i + 1)) || !isDigit(line.unitAt(i + 2)))
        return 0;
    if (i + 3 < n && line.unitAt(i + 3) != ' ') return 0;
    return int(line.unitAt(i) - '0') * 100 + int(line.unitAt(i + 1) - '0') * 10 +
           int(line.unitAt(i + 2) - '0');
}

} // namespace

CHttpRequestString::~CHttpRequestString() {
    // The run uses the answer: the thread ends before it is freed.
    stopThread();
}

void CHttpRequestString::appendData(const CMemoryBlock& block, int count) {
    if (count <= 0) return;
    const int length = m_answer.length();
    m_answer.setLength(length + count, true);
    std::memcpy(m_answer.chars8() + length, block.data(), size_t(count));
}

void CHttpRequestString::truncateData(int count) {
    if (count < m_answer.length()) m_answer = m_answer.mid(0, count);
}

void CHttpRequestString::readHeaderLine(const CString& line, bool statusLine) {
    if (statusLine) {
        m_statusCode = statusOf(line.trim());
        if (m_statusCode < 200 || m_statusCode > 299) m_headerFault = kResultBadAnswer;
    }
    int colon = 0;
    while (colon < line.length() && line.unitAt(colon) != ':') ++colon;
    const CString name = line.mid(0, colon).trim();
    const CString value = colon < line.length() ? line.mid(colon + 1, -1).trim() : CString();
    if (name.isEmpty()) return;
    m_responseHeader.findOrInsert(name)->value() = value;

    if (name == "Content-Length") {
        // Plain decimal digits only; anything else, or a length beyond the body limit, fails.
        bool valid = !value.isEmpty();
        int64_t length = 0;
        for (int i = 0; valid && i < value.length(); ++i) {
            valid = isDigit(value.unitAt(i));
            length = length * 10 + int64_t(value.unitAt(i) - '0');
            if (length > kMaxBodySize) break;
        }
        if (!valid)
            m_headerFault = kResultBadAnswer;
        else if (length > kMaxBodySize)
            m_headerFault = kResultTooLarge;
        else
            m_expectedLength = int(length);
    }
}

void CHttpRequestString::parseHeader() {
    if (!m_responseHeader.isEmpty()) return;
    // The header ends with the first CR LF CR LF, wherever it stands.
    const int n = m_answer.length();
    int end = -1;
    for (int i = 0; i + 4 <= n; ++i) {
        if (m_answer.unitAt(i) == '\r' && m_answer.unitAt(i + 1) == '\n' && m_answer.unitAt(i + 2) == '\r' &&
            m_answer.unitAt(i + 3) == '\n') {
            end = i + 4;
            break;
        }
    }
    if (end < 0) return;

    // Carriage returns are dropped, a line feed ends a line.
    CString header;
    header.setLength(end, false);
    int length = 0;
    for (int i = 0; i < end; ++i)
        if (m_answer.unitAt(i) != '\r') header.setUnitAt(length++, m_answer.unitAt(i));
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (header.unitAt(i) != '\n') continue;
        readHeaderLine(header.mid(start, i - start), start == 0);
        start = i + 1;
    }
    m_answer = m_answer.mid(end, -1);
}

CErrorList* CHttpRequestString::sendResult(int code) {
    if (!m_owner) return nullptr;
    CAttrMap arguments;
    arguments.setInt("content-length", m_expectedLength);
    arguments.setInt("data-capacity", getDataSize());
    arguments.setInt("error-code", code);
    if (code == kResultComplete) {
        // Type detection reads a text only up to its first NUL, so "1\0..." would arrive as the
        // number 1: a body with a NUL byte in it can be neither number nor flag and stays text.
        if (holdsNul(m_answer))
            arguments.setString("data", m_answer);
        else
            arguments.setFromText("data", m_answer);
    }
    m_owner->runEventBridged(CString::empty(), CString("update-progress"), arguments);
    return nullptr;
}

} // namespace tml
