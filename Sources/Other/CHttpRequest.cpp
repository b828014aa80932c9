/*
 * Carries out one HTTP/1.0 exchange on a thread of its own: run connects, sends the request, then
 * receives blocks until the answer is complete, and reports through sendResult. The socket is
 * non-blocking, and waiting for it goes through waitSocket, which watches the stop event at the
 * same time. A stop seen there sets m_stopped, the steps unwind as if they had failed, and run
 * ends without a report. m_socket is -1 while there is no connection.
 */
#include "Other/CHttpRequest.h"

#include "Platform/MonotonicClock.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tml {

CHttpRequest::CHttpRequest() : CThread(CString::empty()) {}

CHttpRequest::~CHttpRequest() {
    // The thread is stopped before the socket is closed, because run uses m_socket until it ends.
    stopThread();
    disconnect();
}

// Returns 0 when the socket is ready, else an errno value: ETIMEDOUT, ECANCELED for a stop, or
// poll's own error. The deadline is fixed once, so interruptions don't lengthen the wait: with
// 5000 ms and a signal after 2000, the next poll gets 3000. A time-out of 0 or less gives
// ETIMEDOUT without polling.
int CHttpRequest::waitSocket(short events, int timeoutMs) {
    const int64_t deadline = monotonicMilliseconds() + timeoutMs;
    for (;;) {
        pollfd p[2] = {{m_socket, events, 0}, {stopEvent().pollHandle(), POLLIN, 0}};
        const int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) return ETIMEDOUT;
        const int ready = poll(p, 2, int(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // The stop event is looked at first, so a stop wins over a ready socket. If tryWait fails,
        // the wait goes on with the time left.
        if (p[1].revents & POLLIN) {
            if (stopEvent().tryWait()) {
                m_stopped = true;
                return ECANCELED;
            }
            continue;
        }
        // Errors and hang-ups count as ready: the next socket call reports them.
        if (p[0].revents) return 0;
    }
}

void CHttpRequest::disconnect() {
    if (m_socket >= 0) close(m_socket);
    // The -1 lets disconnect be called again without closing a descriptor twice; connect, finish
    // and the destructor all call it.
    m_socket = -1;
}

CErrorList* CHttpRequest::connect() {
    disconnect();
    m_stopped = false;

    const bool viaProxy = !m_proxyHost.isEmpty();
    const CString name = (viaProxy ? m_proxyHost : m_host).narrowed();
    const int port = m_proxyPort != -1 ? m_proxyPort : m_port;
    if (port <= 0 || port > 65535)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CHttpRequest_connect_CreateSocket Unable to connect to server (error %1).",
                         CString::fromInt(EINVAL));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const int resolved = getaddrinfo(name.chars8(), CString::fromInt(port).chars8(), &hints, &addresses);
    if (resolved != 0 || !addresses)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CHttpRequest_connect_HostEntry Unable to resolve host name '%1' (error %2).", m_host,
            CString::fromInt(resolved));

    // The addresses are tried in the resolver's order, all within one connect time-out.
    const int64_t deadline = monotonicMilliseconds() + m_connectTimeoutMs;
    int code = 0;
    bool socketMade = false;
    for (const addrinfo* a = addresses; a && !m_stopped; a = a->ai_next) {
        m_socket = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        // A socket that can't be made, for instance for an address family the system lacks, only
        // rules out this address.
        if (m_socket < 0) {
            code = errno;
            continue;
        }
        socketMade = true;
        if (::connect(m_socket, a->ai_addr, a->ai_addrlen) == 0) {
            code = 0;
        } else if (errno != EINPROGRESS) {
            code = errno;
        } else {
            // Each address gets what the earlier ones left: if the first used 4000 of 10000 ms,
            // the second may wait 6000 at most.
            const int64_t left = deadline - monotonicMilliseconds();
            code = left > 0 ? waitSocket(POLLOUT, int(left)) : ETIMEDOUT;
            socklen_t size = sizeof code;
            // A failed connection attempt also makes the socket ready, so SO_ERROR is asked for
            // the outcome; 0 means connected.
            if (code == 0 && getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &code, &size) != 0) code = errno;
        }
        if (code == 0) break;
        disconnect();
        // Once the shared deadline has passed, the remaining addresses would have no time left.
        if (code == ETIMEDOUT) break;
    }
    freeaddrinfo(addresses);

    if (code == 0) {
        const int one = 1;
        // The result is ignored: the option affects only when small packets leave, and the
        // connection works without it.
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return nullptr;
    }
    if (!socketMade && !m_stopped)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CHttpRequest_connect_CreateSocket Unable to create a socket (error %1).",
                         CString::fromInt(code));
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CHttpRequest_connect_CreateSocket Unable to connect to server (error %1).",
                     CString::fromInt(code));
}

CErrorList* CHttpRequest::send(const CString& text) {
    if (m_socket < 0)
        return TML_ERROR(CString::empty(), "@tmlstr_CHttpRequest_send_NoConnection No connection.");
    const CString bytes = text.narrowed();
    const char* p = bytes.chars8();
    int left = bytes.length();
    while (left > 0) {
        // Each wait gets the full time-out anew, so it limits one pause and not the whole request.
        int code = waitSocket(POLLOUT, m_receiveTimeoutMs);
        if (code == 0) {
            // Never SIGPIPE: a closed peer is an error of this request, not of the host process.
            const ssize_t sent = ::send(m_socket, p, size_t(left), MSG_NOSIGNAL);
            if (sent >= 0) {
                // The socket may take only part of the text: if 300 of 500 bytes go out, the loop
                // continues with the last 200.
                p += sent;
                left -= int(sent);
                continue;
            }
            code = errno;
            if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) continue;
        }
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CHttpRequest_connect_SendError Error sending data to server (error %1).",
                         CString::fromInt(code));
    }
    return nullptr;
}

// A count of 0 without an error means that the server has closed the connection. Only some
// failures of recv set m_receiveRetryable; a time-out or a stop in waitSocket leaves it false,
// which makes run give up at once.
CErrorList* CHttpRequest::receive(CMemoryBlock& block, int& count) {
    count = 0;
    m_receiveRetryable = false;
    if (m_socket < 0)
        return TML_ERROR(CString::empty(), "@tmlstr_CHttpRequest_receive_NoConnection No connection.");
    int code = waitSocket(POLLIN, m_receiveTimeoutMs);
    if (code == 0) {
        ssize_t received;
        do received = recv(m_socket, block.data(), size_t(block.size()), 0);
        while (received < 0 && errno == EINTR);
        if (received >= 0) {
            count = int(received);
            return nullptr;
        }
        code = errno;
        m_receiveRetryable = code == EAGAIN || code == EWOULDBLOCK || code == ENOMEM || code == ENOBUFS;
    }
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CHttpRequest_connect_SendError Error receiving data from server (error %1).",
                     CString::fromInt(code));
}

CString CHttpRequest::requestText() const {
    CString text(m_postData.isEmpty() ? "GET " : "POST ");
    // A proxy needs the absolute address in the request line, the server itself only the path. The
    // slash is written here, so m_path is appended behind it.
    if (m_proxyHost.isEmpty()) {
        text.append("/");
    } else {
        text.append("http://");
        text.append(m_host);
        text.append("/");
    }
    text.append(m_path);
    text.append(" HTTP/1.0\r\n");
    if (!m_postData.isEmpty()) {
        text.append("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ");
        text.append(CString::fromInt(m_postData.length()));
        text.append("\r\n");
    }
    text.append("User-Agent: TarmiloWebDataExchanger/1.0\r\nAccept: */*\r\nHost: ");
    text.append(m_host);
    // The empty line ends the header. Since the server is asked to close the connection, run can
    // take the close as the end of an answer without a known length.
    text.append("\r\nConnection: close\r\n\r\n");
    text.append(m_postData);
    return text;
}

CErrorList* CHttpRequest::run() {
    // Ends the run with a report, unless the owner is stopping it.
    auto finish = [this](int code) -> CErrorList* {
        disconnect();
        if (m_stopped) return nullptr;
        TML_CHECK(sendResult(code));
        return nullptr;
    };

    // run turns the errors of the connection into result codes and deletes them; only errors from
    // sendResult leave it.
    if (CErrorList* error = connect()) {
        delete error;
        return finish(kResultConnectFailed);
    }
    if (CErrorList* error = send(requestText())) {
        delete error;
        return finish(kResultSendFailed);
    }

    CMemoryBlock block;
    block.setSize(kBlockSize);
    int failures = 0;
    bool headerParsed = !m_responseHeader.isEmpty();
    for (;;) {
        int count = 0;
        if (CErrorList* error = receive(block, count)) {
            delete error;
            // Counts failures in a row, since a block received resets the counter. Other failures
            // end the run on their first occurrence.
            if (m_receiveRetryable && ++failures <= kMaxReceiveRetries) continue;
            m_responseHeader.clear();
            return finish(kResultReceiveFailed);
        }
        failures = 0;
        // An empty last block passes through here too, so that the checks below can judge the data
        // as it stands at the close.
        appendData(block, count);
        if (!headerParsed) {
            parseHeader();
            headerParsed = !m_responseHeader.isEmpty();
            if (m_headerFault != 0) return finish(m_headerFault);
            // Without a complete header, a close means a bad answer and too much data an oversized
            // one; otherwise more is read.
            if (!headerParsed && (count == 0 || getDataSize() > kMaxHeaderSize))
                return finish(count == 0 ? kResultBadAnswer : kResultTooLarge);
        }
        if (!headerParsed) continue;

        const int size = getDataSize();
        // Tested before the close, so an answer that ends exactly at its length is complete, not
        // truncated. Surplus bytes are cut off: 1024 received for a length of 1000 leaves 1000. A
        // length of 0 completes as soon as the header is parsed.
        if (m_expectedLength >= 0 && size >= m_expectedLength) {
            truncateData(m_expectedLength);
            return finish(kResultComplete);
        }
        // A negative length means none is known, and then the close is the regular end of the
        // body.
        if (count == 0) return finish(m_expectedLength >= 0 ? kResultTruncated : kResultComplete);
        if (size > kMaxBodySize) return finish(kResultTooLarge);
        // Above the threshold each further block is reported. If the report fails, run returns
        // without finish, and the socket stays open until the next connect or the destructor.
        if (size > kProgressThreshold) TML_CHECK(sendResult(kResultProgress));
    }
}

} // namespace tml
