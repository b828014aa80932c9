#pragma once
// The HTTP request that collects the answer in a string: each byte of the answer is one 8-bit unit,
// so the body arrives unchanged, whatever bytes it holds.
#include "Other/CHttpRequest.h"

namespace tml {

class CHttpRequestString : public CHttpRequest {
public:
    CHttpRequestString() = default;
    ~CHttpRequestString() override;

    // Everything received while the header is still unparsed; only the body after that. Read it
    // after the thread has stopped; the owner gets a copy of the whole body in "update-progress".
    const CString& answer() const { return m_answer; }

protected:
    void appendData(const CMemoryBlock& block, int count) override;
    int getDataSize() const override { return m_answer.length(); }
    void parseHeader() override;
    [[nodiscard]] CErrorList* sendResult(int code) override;
    void truncateData(int count) override;

private:
    // Reads one header line into the response header; the first line is the status line.
    void readHeaderLine(const CString& line, bool statusLine);

    CString m_answer;
};

} // namespace tml
