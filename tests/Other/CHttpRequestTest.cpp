/*
 * Runs HTTP requests against a small server thread on the loopback interface and checks the bytes
 * sent, the events an owner hears and the ways a request can end. start() gives an owner object a
 * request that runs on a thread of its own. The "update-progress" events it posts wait in the
 * headless loop until the test thread pumps it, and the owner keeps each one it handles as a
 * Report. fetch() makes that whole round for one request. The server has to exist before the
 * request, because its port is known only once it is bound.
 */
#include "Other/CHttpRequestString.h"

#include "Core/BridgedTreeTestSupport.h"
#include "Core/EventTestSupport.h"
#include "Core/ObjectClass.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tml;
using namespace tml::bridgedtest;

namespace {

std::string text(const CString& s) {
    // Built from the length and not up to a terminating NUL, so bodies with NUL bytes in them are
    // compared whole.
    return std::string(s.chars8(), size_t(s.length()));
}

// An HTTP server on 127.0.0.1 that serves connections one after the other: it reads each request
// (header and announced body) and hands the connection to the test's handler.
class TestServer {
public:
    using Handler = std::function<void(TestServer&, int fd)>;

    explicit TestServer(Handler handler) : m_handler(std::move(handler)) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port in the address is still 0, so bind takes a free one and getsockname reads back
        // which it was. Tests therefore need no fixed port.
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listen, 4) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "test server cannot listen";
        m_port = ntohs(address.sin_port);
        // Started in the body and not in the initializer list: serve() uses m_lock, m_stop and
        // m_requests, which are declared after m_thread and so constructed after it.
        m_thread = std::thread([this] { serve(); });
    }

    // The flag changes under the lock so that a handler waiting in stayQuiet() cannot miss the
    // wake-up. The join comes before the close because serve() still polls the listening socket
    // until it has ended.
    ~TestServer() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        close(m_listen);
    }

    int port() const { return m_port; }

    // Returns a copy made under the lock, since the server thread may be appending. A request is
    // recorded before its handler answers, so a test that has heard the answer finds the request
    // here.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

    // Holds a connection open without answering until the server is destroyed (at most 10 s).
    void stayQuiet() {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate covers both a wake-up without a cause and a stop that was set before the
        // wait began.
        m_wake.wait_for(guard, std::chrono::seconds(10), [this] { return m_stop; });
    }

    static void write(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            // send may take only a part, so the loop goes on from what is done. MSG_NOSIGNAL makes
            // writing to a connection the client has closed an error instead of a SIGPIPE, which
            // would end the test program; the rest of the data is then dropped.
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }

private:
    bool stopping() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stop;
    }

    void serve() {
        while (!stopping()) {
            pollfd p = {m_listen, POLLIN, 0};
            // Waits in steps of 20 ms so that the stop flag is looked at again even if no client
            // connects. A blocking accept would leave the destructor's join hanging.
            if (poll(&p, 1, 20) != 1) continue;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request = readRequest(fd);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(request);
            }
            // Runs on the server thread with the lock released, so the handler may call
            // stayQuiet(), which takes it. The connection is closed as soon as the handler
            // returns: one that wants it open has to wait.
            m_handler(*this, fd);
            close(fd);
        }
    }

    // The header up to its blank line, then as many bytes as its Content-Length names; 2 s at most.
    static std::string readRequest(int fd) {
        std::string data;
        // npos stands for a size not yet known, which keeps the loop reading until the header is
        // complete.
        size_t want = std::string::npos;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (data.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1) continue;
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, size_t(n));
            const size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                // The name counts only if it stands before the blank line, so the same words in a
                // body are ignored, and without it the body is taken as empty. The digits begin 16
                // characters on, after the name, colon and blank. With the blank line found at 100
                // and a length of 10, 114 bytes are wanted.
                const size_t at = data.find("Content-Length: ");
                want = end + 4 + (at < end ? std::stoul(data.substr(at + 16)) : 0);
            }
        }
        return data;
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    // Guards m_stop and m_requests, which the test and the server thread share. m_listen and
    // m_port need no lock: they are set before the thread starts.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::vector<std::string> m_requests;
};

// A handler that writes the parts one after the other with a short pause between them, then keeps
// the connection open (quiet) or closes it.
TestServer::Handler answer(std::vector<std::string> parts, bool quietAfterwards = false) {
    // Captures the parts by value, because the handler runs on the server thread after this
    // function has returned.
    return [parts, quietAfterwards](TestServer& server, int fd) {
        for (size_t i = 0; i < parts.size(); ++i) {
            // The pause gives the client time to receive the part before as a block of its own,
            // which is what the tests of split headers and of progress build on.
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            TestServer::write(fd, parts[i]);
        }
        if (quietAfterwards) server.stayQuiet();
    };
}

// One "update-progress" as the owner heard it.
struct Report {
    int code = 0;
    int contentLength = 0;
    int dataCapacity = 0;
    bool hasData = false;
    CAttrValue::Type dataType = CAttrValue::kEmpty;
    std::string data;           // the bytes of the text form of "data"
    bool countsAreInts = false; // "content-length", "data-capacity" and "error-code" are int values
    std::map<std::string, std::string> arguments; // the text form of every argument
    pid_t thread = 0;
};

// The owner of a request: records every "update-progress" it handles, and may release itself once it
// has heard the last one. It owns its request and stops it in deinit, before it leaves the tree.
class THttpOwner : public CObject {
    TML_OBJECT_CLASS(THttpOwner)

public:
    // Shared with the test, which may read them after the owner is gone.
    std::shared_ptr<std::vector<Report>> reports = std::make_shared<std::vector<Report>>();
    // Owned: deleted in deinit(), or in the destructor if deinit() has not run.
    CHttpRequestString* request = nullptr;
    bool releaseWhenDone = false;
    static inline int destroyed = 0;

    ~THttpOwner() override {
        delete request;
        ++destroyed;
    }
    CErrorList* deinit() override {
        delete request;
        // Cleared so that the destructor's delete finds a null pointer and does not free the
        // request twice.
        request = nullptr;
        return CObject::deinit();
    }

    // Copies what the tests need out of the arguments, so that a Report does not depend on the
    // event once it has been handled. Returns null, for no error.
    CErrorList* onUpdateProgress(CAttrMap* arguments) {
        Report r;
        r.code = arguments->getInt(CString("error-code"));
        r.contentLength = arguments->getInt(CString("content-length"));
        r.dataCapacity = arguments->getInt(CString("data-capacity"));
        r.countsAreInts = true;
        for (const char* name : {"content-length", "data-capacity", "error-code"}) {
            const CAttrValue* value = arguments->findAttr(CString(name));
            // One count that is absent or of another type turns the flag off for the whole report.
            r.countsAreInts = r.countsAreInts && value && value->type() == CAttrValue::kInt;
        }
        if (CAttrValue* data = arguments->findAttr(CString("data"))) {
            r.hasData = true;
            r.dataType = data->type();
            r.data = text(data->getString());
        }
        r.arguments = eventtest::textsOf(*arguments);
        r.thread = gettid();
        reports->push_back(r);
        // Any code but progress marks the last event. The report is stored first, in the vector
        // shared with the test, so it survives the owner. The release does not destroy the object
        // during this call.
        if (releaseWhenDone && r.code != CHttpRequest::kResultProgress) releaseBridged();
        return nullptr;
    }

    static void describe(CClassBinder<THttpOwner>& binder) {
        TML_BIND_EVENT_ARGS(binder, "update-progress", onUpdateProgress);
    }
};

const CClassTagEntry* ownerRows() {
    // Static, so the rows stay valid for the caller that gets only their address; the end row
    // closes the table, as no count goes with it.
    static const CClassTagEntry rows[] = {
        classRow<THttpOwner>("test:http-owner"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The outcome of one request, copied from the owner and the request so that tests need neither of
// them to look at it.
struct Fetch {
    std::vector<Report> reports;
    // The last of the reports, or a Report with its initial values if none came.
    Report final{};
    int statusCode = 0;
    int expectedLength = 0;
    std::vector<std::pair<std::string, std::string>> header;
    std::string ownerName;
    std::string ownerId;
};

// Owners of requests in trees as the editor has them: each below its own "ui:ui-event-bridge"
// object, whose bridge the test thread drives by pumping the headless loop.
class HttpRequestTest : public BridgedTreeTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override { return {ownerRows()}; }

    void SetUp() override {
        BridgedTreeTest::SetUp();
        // The counter is static and would otherwise carry over from an earlier test in the same
        // process.
        THttpOwner::destroyed = 0;
    }

    THttpOwner* makeOwner(CObject* ui = nullptr) {
        // Without a given parent the owner gets a tree of its own. Passing the same one twice puts
        // two owners in one tree, which the test of a successor needs. Callers check the result
        // for null.
        return add<THttpOwner>(ui ? ui : makeTree(), "test:http-owner", "fetcher", {});
    }

    // Gives the owner a request for 127.0.0.1:port and starts it.
    static void start(THttpOwner* owner, int port, const std::function<void(CHttpRequest&)>& setUp = {}) {
        // The owner takes the request over here and deletes it, so a test must not.
        owner->request = new CHttpRequestString;
        CHttpRequestString& request = *owner->request;
        request.setHost("127.0.0.1");
        request.setPath("data/file.bin");
        request.setPort(port);
        request.setOwner(owner);
        request.setTimeouts(2000, 2000);
        // Comes after the settings above, so a test can replace any of them, and before the thread
        // starts to use them.
        if (setUp) setUp(request);
        // A returned error list belongs to the caller, which deletes it after taking the text.
        if (CErrorList* error = request.runThread(false)) {
            ADD_FAILURE() << text(error->entry(0));
            delete error;
        }
    }

    // Pumps the loop (at most 5 s) until the reports end with the last one of a request: any code
    // but progress.
    bool pumpUntilFinal(const std::vector<Report>& reports) {
        for (int i = 0; i < 1000; ++i) {
            // The events reach the owner only through this call, on the thread that makes it. 1000
            // rounds with a pause of 5 ms give the 5 s.
            loop->pump();
            if (!reports.empty() && reports.back().code != CHttpRequest::kResultProgress) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Runs one request against 127.0.0.1:port from an owner of its own and pumps until its last
    // report; every report must have been handled on this thread.
    Fetch fetch(int port, const std::function<void(CHttpRequest&)>& setUp = {}) {
        THttpOwner* owner = makeOwner();
        Fetch result;
        if (!owner) return result;
        start(owner, port, setUp);
        // An EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a
        // value. After a time-out the rest still runs, with whatever reports there are.
        EXPECT_TRUE(pumpUntilFinal(*owner->reports));
        CHttpRequestString& request = *owner->request;
        // The thread is stopped before the last pump, so an event it had posted too many is
        // already waiting, lands in the reports and shows up in the tests that count them.
        request.stopThread();
        loop->pump(); // nothing may follow the last report
        result.reports = *owner->reports;
        if (!result.reports.empty()) result.final = result.reports.back();
        for (const Report& r : result.reports) EXPECT_EQ(r.thread, gettid());
        // Both differ from owner to owner, so tests that compare a complete argument map take the
        // expected values from here.
        result.ownerName = utf8(owner->fullName());
        result.ownerId = std::to_string(owner->listenerId());
        result.statusCode = request.statusCode();
        result.expectedLength = request.expectedLength();
        for (auto node = request.responseHeader().begin(); node; node.next())
            result.header.emplace_back(text(node->key()), text(node->value()));
        return result;
    }
};

// A port on 127.0.0.1 on which nobody listens.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 makes the system pick a free port. As listen() is not called and the socket is closed
    // again, a connection to that port is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST_F(HttpRequestTest, GetDeliversHeaderAndEveryBodyByteWithProgress) {
    std::string body;
    // 7 is odd and so shares no factor with 256: the products run through all 256 values before
    // they repeat.
    for (int i = 0; i < 40000; ++i) body.push_back(char(i * 7 % 256)); // every byte value, NUL included
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nX-Note:  a:b:c \r\n"
        "Content-Length: 40000\r\n\r\n";
    // Body parts of 1500, 20000 and 18500 bytes. The first, sent with the header, is already past
    // the 1024 bytes at which progress starts.
    TestServer server(answer({head + body.substr(0, 1500), body.substr(1500, 20000), body.substr(21500)}));
    const Fetch f = fetch(server.port());

    ASSERT_EQ(server.requests().size(), 1u);
    // start() sets the path without a leading slash; the request line has one.
    EXPECT_EQ(server.requests()[0],
              "GET /data/file.bin HTTP/1.0\r\nUser-Agent: TarmiloWebDataExchanger/1.0\r\n"
              "Accept: */*\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");

    EXPECT_EQ(f.final.code, CHttpRequest::kResultComplete);
    EXPECT_TRUE(f.final.hasData);
    EXPECT_EQ(f.final.dataType, CAttrValue::kText);
    EXPECT_EQ(f.final.data, body);
    EXPECT_EQ(f.final.contentLength, 40000);
    EXPECT_EQ(f.final.dataCapacity, 40000);
    EXPECT_EQ(f.statusCode, 200);
    EXPECT_EQ(f.expectedLength, 40000);
    // The status line is kept as a key with an empty value. A header line is split at its first
    // colon only and loses the blanks around its value, so "  a:b:c " becomes "a:b:c".
    EXPECT_EQ(f.header,
              (std::vector<std::pair<std::string, std::string>>{{"Content-Length", "40000"},
                                                                {"Content-Type", "application/octet-stream"},
                                                                {"HTTP/1.0 200 OK", ""},
                                                                {"X-Note", "a:b:c"}}));

    // Progress follows each block once more than 1024 bytes have arrived, with growing sizes.
    ASSERT_GE(f.reports.size(), 2u);
    int previous = 0;
    // Stops one short of the end: the last report is the final one, checked above.
    for (size_t i = 0; i + 1 < f.reports.size(); ++i) {
        const Report& r = f.reports[i];
        EXPECT_EQ(r.code, CHttpRequest::kResultProgress);
        EXPECT_FALSE(r.hasData);
        EXPECT_TRUE(r.countsAreInts);
        EXPECT_EQ(r.arguments.size(), 7u); // the three counts and the four entries of the posting
        EXPECT_EQ(r.arguments.at("listener-proc"), "update-progress");
        EXPECT_EQ(r.contentLength, 40000);
        // The bound joins two rules: the first report must exceed 1024 bytes, each later one the
        // report before it.
        EXPECT_GT(r.dataCapacity, std::max(previous, 1024));
        EXPECT_LT(r.dataCapacity, 40000);
        previous = r.dataCapacity;
    }
}

TEST_F(HttpRequestTest, PostAndProxyRequestsOnTheWire) {
    struct Case {
        const char* name;
        // Takes the port as an argument because each case gets its own server, whose port is not
        // known while the table is built.
        std::function<void(CHttpRequest&, int port)> setUp;
        std::string expected;
    } cases[] = {
        {"post", [](CHttpRequest& r, int) { r.setPostData("a=1&b=%C3x"); },
         "POST /data/file.bin HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
         "10\r\n"
         "User-Agent: TarmiloWebDataExchanger/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\nConnection: "
         "close\r\n\r\n"
         "a=1&b=%C3x"},
        {"proxy host and port; the host itself is never resolved",
         [](CHttpRequest& r, int port) {
             // With a proxy the request line carries the full address of the origin. The origin's
             // port 1 shows up neither there nor in the Host line.
             r.setHost("origin.invalid");
             r.setPort(1);
             r.setProxy("127.0.0.1", port);
         },
         "GET http://origin.invalid/data/file.bin HTTP/1.0\r\nUser-Agent: TarmiloWebDataExchanger/1.0\r\n"
         "Accept: */*\r\nHost: origin.invalid\r\nConnection: close\r\n\r\n"},
        {"proxy port without a proxy host",
         [](CHttpRequest& r, int port) {
             // Without a proxy host the proxy's port takes the place of port 1, while the request
             // line and the Host line stay those of a direct request.
             r.setPort(1);
             r.setProxy("", port);
         },
         "GET /data/file.bin HTTP/1.0\r\nUser-Agent: TarmiloWebDataExchanger/1.0\r\n"
         "Accept: */*\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TestServer server(answer({"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"}));
        // start() applies this after its own settings, so port 1 replaces the server's port there.
        // Such a request reaches the server only if it really uses the proxy's port.
        const Fetch f = fetch(server.port(), [&](CHttpRequest& r) { c.setUp(r, server.port()); });
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_EQ(server.requests()[0], c.expected) << c.name;
        EXPECT_EQ(f.final.code, CHttpRequest::kResultComplete) << c.name;
        EXPECT_EQ(f.final.data, "ok") << c.name;
    }
}

TEST_F(HttpRequestTest, AnswerCompletesByLengthOrByClose) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        bool quiet; // the server keeps the connection open: only the length can complete it
        std::string data;
        // The length as the last report gives it, -1 if the header set none. The name is matched
        // by case, so "content-length" leaves it at -1 and the body ends with the connection.
        int contentLength;
    } cases[] = {
        {"empty body by length", {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}, true, "", 0},
        {"header split across receives",
         {"HTTP/1.0 200 OK\r\nConte", "nt-Length: 5\r\n", "\r\nhel", "lo"},
         true,
         "hello",
         5},
        {"no length: ends with the connection",
         {"HTTP/1.0 200 OK\r\n\r\nuntil ", "close"},
         false,
         "until close",
         -1},
        {"lower-case name sets no length",
         {"HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\nlonger"},
         false,
         "longer",
         -1},
        {"bytes beyond the length are dropped",
         {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"},
         true,
         "abc",
         3},
        {"colons, blanks and bare line feeds",
         {"HTTP/1.0 204 No Content\nContent-Length :\t 4 \r\n\r\n\xff\x80\r\x01"},
         true,
         "\xff\x80\r\x01",
         4},
    };
    for (const Case& c : cases) {
        TestServer server(answer(c.parts, c.quiet));
        const Fetch f = fetch(server.port());
        EXPECT_EQ(f.final.code, CHttpRequest::kResultComplete) << c.name;
        EXPECT_TRUE(f.final.hasData) << c.name;
        EXPECT_EQ(f.final.data, c.data) << c.name;
        EXPECT_EQ(f.final.contentLength, c.contentLength) << c.name;
        EXPECT_EQ(f.final.dataCapacity, int(c.data.size())) << c.name;
        // The bodies are far below 1024 bytes, so no progress is reported, even where the answer
        // comes in several parts.
        EXPECT_EQ(f.reports.size(), 1u) << c.name;
    }

    // The lower-case name has no effect on the length, but it is still kept in the response header
    // as it was sent.
    TestServer server(answer({"HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\n"}));
    const Fetch f = fetch(server.port());
    EXPECT_EQ(f.header, (std::vector<std::pair<std::string, std::string>>{{"HTTP/1.0 200 OK", ""},
                                                                          {"content-length", "2"}}));
}

TEST_F(HttpRequestTest, TheCompleteBodyArrivesTypedAsItsText) {
    // The type follows from the whole body: "42" is an int, "42 apples" is text. An empty body
    // still delivers "data", with the empty type.
    struct Case {
        std::string body;
        CAttrValue::Type type;
        std::string text;
    } cases[] = {
        {"42", CAttrValue::kInt, "42"},
        {"-7", CAttrValue::kInt, "-7"},
        {"true", CAttrValue::kBool, "true"},
        {"false", CAttrValue::kBool, "false"},
        {"42 apples", CAttrValue::kText, "42 apples"},
        {"", CAttrValue::kEmpty, ""},
        // Type detection would stop at the NUL and make the number 1 of it.
        {std::string("1\0x", 3), CAttrValue::kText, std::string("1\0x", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The length comes from the string's size and not from a C string, so the body with the
        // NUL is announced and sent with all 3 bytes.
        TestServer server(answer(
            {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body}));
        const Fetch f = fetch(server.port());
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_EQ(f.final.code, CHttpRequest::kResultComplete);
        EXPECT_TRUE(f.final.hasData);
        EXPECT_EQ(f.final.dataType, c.type);
        EXPECT_EQ(f.final.data, c.text);
        EXPECT_TRUE(f.final.countsAreInts);
    }

    TestServer server(answer({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n42"}));
    const Fetch f = fetch(server.port());
    // The complete set of a last event: the seven entries that a progress event has, and "data".
    EXPECT_EQ(f.final.arguments, (std::map<std::string, std::string>{{"content-length", "2"},
                                                                     {"data", "42"},
                                                                     {"data-capacity", "2"},
                                                                     {"error-code", "1"},
                                                                     {"listener", f.ownerName},
                                                                     {"listener-id", f.ownerId},
                                                                     {"listener-proc", "update-progress"},
                                                                     {"sender", ""}}));
}

TEST_F(HttpRequestTest, FailuresEndWithOneReportAndNoData) {
    // 70 x 1024 = 71680 characters with no blank line after them, so the header exceeds what the
    // request accepts before it ever ends.
    const std::string huge(70 * 1024, 'x');
    struct Case {
        const char* name;
        TestServer::Handler handler;
        // -104 stands for an answer that cannot be used: an error status, no status line, a header
        // cut short or a length that is not a number. -105 is a body shorter than announced, here
        // 10 of 100 bytes, -106 too much data and -103 silence beyond the time-out.
        int code;
        // The status is kept even when the request fails later, as with 200 and a truncated body.
        // It stays 0 if no complete header with a status line arrived.
        int status;
    } cases[] = {
        {"not found", answer({"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!"}), -104, 404},
        {"server error without length", answer({"HTTP/1.0 500 Oops\r\n\r\nstack trace"}), -104, 500},
        {"no status line", answer({"hello\r\n\r\nworld"}), -104, 0},
        {"closed inside the header", answer({"HTTP/1.0 200 OK\r\nContent-Le"}), -104, 0},
        {"length is not a number", answer({"HTTP/1.0 200 OK\r\nContent-Length: 0x10\r\n\r\n"}, true), -104,
         200},
        {"truncated body", answer({"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."}), -105, 200},
        {"announced body too large", answer({"HTTP/1.0 200 OK\r\nContent-Length: 1073741824\r\n\r\n"}, true),
         -106, 200},
        {"header too large", answer({"HTTP/1.0 200 OK\r\nX-Big: " + huge}, true), -106, 0},
        {"silent server", [](TestServer& s, int) { s.stayQuiet(); }, -103, 0},
    };
    for (const Case& c : cases) {
        TestServer server(c.handler);
        // The second value is the receive time-out. At 300 ms the silent server's case fails long
        // before the 10 s for which stayQuiet() would hold the connection.
        const Fetch f = fetch(server.port(), [](CHttpRequest& r) { r.setTimeouts(2000, 300); });
        EXPECT_EQ(f.final.code, c.code) << c.name;
        EXPECT_FALSE(f.final.hasData) << c.name;
        EXPECT_EQ(f.statusCode, c.status) << c.name;
        // r refers to the element in the vector, so its address tells whether it is the last.
        // Progress may come earlier, but the last report must have another code.
        for (const Report& r : f.reports)
            EXPECT_EQ(r.code == CHttpRequest::kResultProgress, &r != &f.reports.back());
    }

    // No answer was received, so the length stays at -1 and the capacity at 0, and there is no
    // "data" entry.
    const Fetch refused = fetch(closedPort());
    EXPECT_EQ(refused.reports.size(), 1u);
    EXPECT_EQ(refused.final.arguments,
              (std::map<std::string, std::string>{{"content-length", "-1"},
                                                  {"data-capacity", "0"},
                                                  {"error-code", "-101"},
                                                  {"listener", refused.ownerName},
                                                  {"listener-id", refused.ownerId},
                                                  {"listener-proc", "update-progress"},
                                                  {"sender", ""}}));
    EXPECT_TRUE(refused.final.countsAreInts);
    // A host that cannot be resolved is reported with the code for a failed connection.
    const Fetch unnamed = fetch(80, [](CHttpRequest& r) { r.setHost(""); });
    EXPECT_EQ(unnamed.final.code, CHttpRequest::kResultConnectFailed);
}

TEST_F(HttpRequestTest, ConnectReportsTheRequestHostWhenItCannotResolve) {
    CHttpRequestString request;
    request.setHost("");
    // Called directly, with no thread and no owner, so the error comes back as a list, which the
    // test has to delete.
    CErrorList* error = request.connect();
    ASSERT_NE(error, nullptr);
    const std::string message = text(error->entry(0));
    delete error;
    // rfind with position 0 tests only the beginning, because the error number that follows is not
    // fixed.
    EXPECT_EQ(message.rfind("Unable to resolve host name '' (error ", 0), 0u) << message;
    CMemoryBlock block;
    block.setSize(16);
    // Starts at -1 so that the 0 checked below proves that receive() sets the count even when it
    // fails.
    int count = -1;
    error = request.receive(block, count);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(text(error->entry(0)), "No connection.");
    delete error;
    EXPECT_EQ(count, 0);
}

TEST_F(HttpRequestTest, DestroyingTheOwnerStopsItsRequestAndWhatWasPostedIsDropped) {
    // The header and more than 1024 bytes of a longer body, then silence: one progress event waits
    // in the bridge while the request waits for the rest.
    TestServer server(
        answer({"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(3000, 'a')}, true));
    CObject* ui = makeTree();
    THttpOwner* owner = makeOwner(ui);
    ASSERT_TRUE(owner);
    // Holds the reports beyond the owner, which is destroyed before they are checked.
    const std::shared_ptr<std::vector<Report>> heard = owner->reports;
    start(owner, server.port(), [](CHttpRequest& r) { r.setTimeouts(10000, 30000); });
    // Waits without pumping: a pump would deliver the event, and the test needs it still waiting
    // when the owner goes.
    for (int i = 0; i < 1000 && loop->pendingMessageCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(loop->pendingMessageCount(), 0);

    const auto began = std::chrono::steady_clock::now();
    // Runs the owner's deinit(), which deletes the request while its thread is still waiting for
    // the rest of the body.
    CObject::destroyTree(owner);
    // The server stays quiet for 10 s and the receive time-out is longer still: returning well
    // before either shows that the stop ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(THttpOwner::destroyed, 1);

    // An owner made in its place has the same name but another listener id: the old request's
    // event reaches neither.
    THttpOwner* successor = makeOwner(ui);
    ASSERT_TRUE(successor);
    // A result above 0 shows that the event was still in the loop and was taken out now, so the
    // empty reports below mean that it was dropped and not that it is yet to come.
    EXPECT_GT(loop->pump(), 0);
    EXPECT_TRUE(heard->empty());
    EXPECT_TRUE(successor->reports->empty());
}

TEST_F(HttpRequestTest, AnOwnerMayReleaseItselfFromItsLastEvent) {
    TestServer server(answer({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    THttpOwner* owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->releaseWhenDone = true;
    const std::shared_ptr<std::vector<Report>> heard = owner->reports;
    start(owner, server.port());
    // Uses the shared vector and not the owner, which releases itself during this call and must
    // not be touched from here on.
    ASSERT_TRUE(pumpUntilFinal(*heard));
    EXPECT_EQ(THttpOwner::destroyed, 0); // the release waits for the next pump
    loop->pump();
    EXPECT_EQ(THttpOwner::destroyed, 1);
    ASSERT_EQ(heard->size(), 1u);
    EXPECT_EQ(heard->back().data, "ok");
}
