#pragma once
// A single HTTP/1.0 request, run by a worker thread it owns. Its owner sets host, path and port,
// optionally form data and a proxy, names itself as owner and calls CThread::runThread. The
// thread connects and sends a GET, or a POST with a form-urlencoded body when there is form data.
// It reads the answer a block at a time, splits off the response header, and posts
// "update-progress" to the owner as the body grows and once more at the end, whether the request
// succeeded or failed. Every wait on the network watches the stop event and a time-out,
// so stopping or destroying a request returns promptly even while the server stays silent.
//
// "update-progress" goes through the owner's event bridge (CObject::runEventBridged, sender the
// empty text), so the owner handles it on the bridge's thread while the request goes on receiving.
// Its arguments: "content-length" (int, the expected length, -1 without a Content-Length),
// "data-capacity" (int, the answer's current length), "error-code" (int, a result code below) and,
// only with kResultComplete, "data": the body, typed as CAttrValue::setFromText types a text. An
// owner with no event bridge at or above it hears nothing; the request runs to its end all the
// same.
//
// The fields are set before the start and left alone while the thread runs. Posting reads the
// owner's name and walks its parents on the request's thread, so the owner stops the request
// (stopThread, or by destroying it) before it leaves its tree, at the latest in its deinit. Events
// already posted to an owner that is gone by the time they arrive are dropped by the bridge.
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/CString.h"
#include "Core/CThread.h"

namespace tml {

class CObject;

class CHttpRequest : public CThread {
public:
    // Result codes reported as "error-code".
    static constexpr int kResultComplete = 1;
    static constexpr int kResultProgress = 0;
    static constexpr int kResultConnectFailed = -101;
    static constexpr int kResultSendFailed = -102;
    static constexpr int kResultReceiveFailed = -103;
    // The server answered, but not with success: a status outside 2xx, or a response header
    // without a valid status line or with a Content-Length that is not a decimal number.
    static constexpr int kResultBadAnswer = -104;
    // The server closed the connection before the announced Content-Length had arrived.
    static constexpr int kResultTruncated = -105;
    // The response header or the body exceeds what a request accepts.
    static constexpr int kResultTooLarge = -106;

    static constexpr int kBlockSize = 16384;
    // Progress reports start once the answer is longer than this.
    static constexpr int kProgressThreshold = 1024;
    // Transient receive failures retried in a row before the request fails.
    static constexpr int kMaxReceiveRetries = 10;
    static constexpr int kMaxHeaderSize = 64 * 1024;
    static constexpr int kMaxBodySize = 64 * 1024 * 1024;
    static constexpr int kDefaultConnectTimeoutMs = 10000;
    static constexpr int kDefaultReceiveTimeoutMs = 30000;

    CHttpRequest();
    ~CHttpRequest() override;

    void setHost(const CString& host) { m_host = host; }
    // The resource path without its leading "/".
    void setPath(const CString& path) { m_path = path; }
    void setPort(int port) { m_port = port; }
    // Form-urlencoded body, sent as it is; empty means GET.
    void setPostData(const CString& postData) { m_postData = postData; }
    // With an empty proxy host the request goes to the host itself. A proxy port other than -1
    // replaces the port in either case.
    void setProxy(const CString& proxyHost, int proxyPort) {
        m_proxyHost = proxyHost;
        m_proxyPort = proxyPort;
    }
    // The object that receives "update-progress"; null: the results go nowhere.
    void setOwner(CObject* owner) { m_owner = owner; }
    // Bounds of the wait for the connection and of each wait for data (sending or receiving).
    void setTimeouts(int connectMs, int receiveMs) {
        m_connectTimeoutMs = connectMs;
        m_receiveTimeoutMs = receiveMs;
    }

    CObject* owner() const { return m_owner; }
    const CString& host() const { return m_host; }
    const CString& path() const { return m_path; }
    int port() const { return m_port; }
    const CString& postData() const { return m_postData; }
    const CString& proxyHost() const { return m_proxyHost; }
    int proxyPort() const { return m_proxyPort; }
    // The answer's Content-Length, -1 until a header gives it.
    int expectedLength() const { return m_expectedLength; }
    // The status code of the answer's status line, 0 until the header is parsed.
    int statusCode() const { return m_statusCode; }
    // The answer's header lines by name (the status line as a name with an empty value).
    const CMap<CString, CString>& responseHeader() const { return m_responseHeader; }

    // The request text for the fields as they are.
    CString requestText() const;

    // Resolves the host (or the proxy host) and connects.
    [[nodiscard]] CErrorList* connect();
    // Sends every byte of the text (the low byte of each unit).
    [[nodiscard]] CErrorList* send(const CString& text);
    // Reads at most the block's size into it; count is how many bytes came, 0 once the server has
    // closed its end.
    [[nodiscard]] CErrorList* receive(CMemoryBlock& block, int& count);
    // Closes the socket when one is open.
    void disconnect();

protected:
    [[nodiscard]] CErrorList* run() override;

    virtual void appendData(const CMemoryBlock& block, int count) = 0;
    // The answer's current length in bytes.
    virtual int getDataSize() const = 0;
    // Parses and removes the response header once it is complete.
    virtual void parseHeader() = 0;
    // Posts "update-progress" with that result code to the owner; always succeeds.
    [[nodiscard]] virtual CErrorList* sendResult(int code) = 0;
    // Cuts the body to its first count bytes (bytes the server sent beyond its Content-Length).
    virtual void truncateData(int count) = 0;

    // Waits until the socket is ready for events (POLLIN or POLLOUT) or the stop event or the
    // time-out comes first. Returns 0 when ready, else the error code (ECANCELED when stopped,
    // ETIMEDOUT on time-out).
    int waitSocket(short events, int timeoutMs);

    CString m_host;
    CString m_path;
    int m_port = 80;
    CString m_postData;
    CString m_proxyHost;
    int m_proxyPort = -1;
    int m_expectedLength = -1;
    CMap<CString, CString> m_responseHeader;
    CObject* m_owner = nullptr;
    int m_socket = -1;

    int m_statusCode = 0;
    // Set by parseHeader when the header it parsed is not a successful answer.
    int m_headerFault = 0;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_receiveTimeoutMs = kDefaultReceiveTimeoutMs;
    // The last failure of receive() may pass when tried again.
    bool m_receiveRetryable = false;
    // The stop event ended a wait: the run ends without a report.
    bool m_stopped = false;
};

} // namespace tml
