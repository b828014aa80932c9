/*
 * Runs a piece of work in a forked process and carries its ChildResult back to the parent as bytes
 * through a pipe. The child fills a result, serializes it and writes it out; the parent reads to
 * end of file, reaps the child and, only after a clean exit, deserializes. Both directions must
 * handle the fields in the same order, since the bytes carry no tags. Values travel in their
 * in-memory form, which suffices because both ends are the same program.
 */
#include "HostChild.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace orlanhost {

namespace {

template <typename T> void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putBytes(std::string& out, const void* data, uint64_t size) {
    put(out, size);
    if (size) out.append(static_cast<const char*>(data), size);
}

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    template <typename T> bool get(T& value) {
        // m_at never passes the size, so this subtraction cannot wrap.
        if (m_bytes.size() - m_at < sizeof value) return false;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    // A counted run of elements of type T.
    template <typename T> bool getRun(std::vector<T>& values) {
        uint64_t size = 0;
        // The count is in bytes: 24 gives three doubles, while 12 is refused as no whole number of
        // them. Comparing with what remains, rather than adding size to m_at, keeps a huge count
        // from overflowing.
        if (!get(size) || size % sizeof(T) != 0 || size > m_bytes.size() - m_at) return false;
        values.resize(size / sizeof(T));
        if (size) std::memcpy(values.data(), m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

} // namespace

std::string serializeResult(const ChildResult& result) {
    std::string out;
    putBytes(out, result.error.data(), result.error.size());
    putBytes(out, result.values.data(), result.values.size() * sizeof(double));
    putBytes(out, result.bytes.data(), result.bytes.size());
    put(out, result.audio.sampleRate);
    put(out, uint64_t(result.audio.channels.size()));
    for (const auto& channel : result.audio.channels)
        putBytes(out, channel.data(), channel.size() * sizeof(double));
    return out;
}

bool deserializeResult(const std::string& bytes, ChildResult& result) {
    Reader reader(bytes);
    std::vector<char> error;
    uint64_t channels = 0;
    // The channel count is bounded before the resize below, so damaged bytes cannot ask for a huge
    // allocation.
    if (!reader.getRun(error) || !reader.getRun(result.values) || !reader.getRun(result.bytes) ||
        !reader.get(result.audio.sampleRate) || !reader.get(channels) || channels > 1024)
        return false;
    result.error.assign(error.begin(), error.end());
    result.audio.channels.resize(size_t(channels));
    for (auto& channel : result.audio.channels)
        if (!reader.getRun(channel)) return false;
    // Leftover bytes also make the result invalid.
    return reader.atEnd();
}

ChildResult runInChild(const std::function<void(ChildResult&)>& work) {
    ChildResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        result.error = std::string("cannot start a child process: ") + std::strerror(errno);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return result;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        ChildResult own;
        work(own);
        const std::string bytes = serializeResult(own);
        size_t done = 0;
        // A write may take only part of the bytes, so done advances by what was accepted.
        while (done < bytes.size()) {
            const ssize_t written = ::write(pipeEnds[1], bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) ::_exit(3);
            done += size_t(written);
        }
        // _exit does not flush stdio, so the work's printed lines would be lost without this.
        std::fflush(stdout);
        std::fflush(stderr);
        // The child leaves without the process's clean-up: the parent still holds the library.
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string bytes;
    char buffer[65536];
    // Reading must finish before waitpid: a child whose result exceeds the pipe's capacity blocks
    // in write until the parent drains it. End of file comes only because the parent has closed
    // its own write end.
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, size_t(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        result.error = "the child process died of signal " + std::to_string(WTERMSIG(status)) + " (" +
                       strsignal(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.error = "the child process exited with code " + std::to_string(WEXITSTATUS(status));
    } else if (!deserializeResult(bytes, result)) {
        // A failed deserialization may have filled some fields already; they are dropped so that
        // only the error remains.
        result = ChildResult();
        result.error = "the child process's result did not arrive whole";
    }
    return result;
}

} // namespace orlanhost
