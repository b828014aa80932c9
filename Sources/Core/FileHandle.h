#pragma once
// What the file streams share: turning a framework name into the path the system takes, the
// sharing rule of their open flags, and their descriptor with its close, position and size.
#include "Core/CErrorList.h"
#include "Core/CString.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tml::fileHandle {

// The name as UTF-8 with every backslash turned into a slash. False (errno EINVAL) for a name
// that holds a zero unit, which no path can.
inline bool systemPath(const CString& name, CString& path) {
    path = name.toUTF8();
    char* bytes = path.chars8();
    for (int i = 0; i < path.length(); ++i) {
        if (bytes[i] == 0) {
            errno = EINVAL;
            return false;
        }
        if (bytes[i] == '\\') bytes[i] = '/';
    }
    return true;
}

// Opens the file that name stands for (systemPath) with oflags | O_CLOEXEC and mode, repeating an
// interrupted call. The descriptor, or -1 with the error number in error.
inline int openPath(const CString& name, int oflags, mode_t mode, int& error) {
    CString path;
    if (!systemPath(name, path)) {
        error = errno;
        return -1;
    }
    int handle;
    do handle = ::open(path.chars8(), oflags | O_CLOEXEC, mode);
    while (handle < 0 && errno == EINTR);
    if (handle < 0) error = errno;
    return handle;
}

// Flags with bit 0 or bit 1 set ask for the file alone: an exclusive advisory lock that fails
// while another stream has the file open. Other flags share it and only stay out of the way of
// such a stream. False with errno set when the file cannot be had that way.
inline bool applySharing(int handle, int flags) {
    const bool alone = (flags & 3) != 0;
    if (::flock(handle, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    // A file system without locks still opens shared files.
    return !alone && errno != EWOULDBLOCK;
}

// Moves count bytes through transfer (offset, size) → the system call's result, retrying
// interrupted and partial transfers until all are moved, the file ends (a result of 0) or an error
// stops it. Returns the error number, 0 when there was none, with done the bytes moved; a negative
// count is EINVAL.
template <typename Transfer> int transferFully(int count, int& done, Transfer&& transfer) {
    done = 0;
    if (count < 0) return EINVAL;
    while (done < count) {
        const ssize_t n = transfer(done, size_t(count - done));
        if (n > 0)
            done += int(n);
        else if (n == 0)
            return 0;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Closes the descriptor in handle (at least 0) and sets handle to -1 first: the descriptor is gone
// whatever close reports, so it is never closed twice. Returns the error number, 0 when there was
// none; an interrupted close counts as done.
inline int closeHandle(int& handle) {
    const int closing = handle;
    handle = -1;
    if (::close(closing) != 0 && errno != EINTR) return errno;
    return 0;
}

// The position of the descriptor, from the start of the file; the error number, 0 when none.
inline int position(int handle, int64_t& out) {
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    if (position < 0) return errno;
    out = int64_t(position);
    return 0;
}

// Moves the descriptor to position from the start of the file (beyond the end is allowed); the
// error number, 0 when none.
inline int setPosition(int handle, int64_t position) {
    return ::lseek(handle, off_t(position), SEEK_SET) < 0 ? errno : 0;
}

// The size of the descriptor's file; the error number, 0 when none.
inline int size(int handle, int64_t& out) {
    struct stat info;
    if (::fstat(handle, &info) != 0) return errno;
    out = int64_t(info.st_size);
    return 0;
}

} // namespace tml::fileHandle

namespace tml {

// A file stream's own messages for the operations of CFileHandle: %1 is the stream's name, %2 the
// system's error number.
struct FileMessages {
    const char* close;
    const char* getPosition;
    const char* getSize;
};

// The descriptor of a file stream (or none) and the name that its messages give the file: what
// CFileReader and CFileWriter share.
class CFileHandle {
public:
    explicit CFileHandle(const FileMessages& messages) : m_messages(messages) {}
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }
    const CString& name() const { return m_name; }
    // Takes over an open descriptor, named name in the messages.
    void adopt(int handle, const CString& name) {
        m_handle = handle;
        m_name = name;
    }
    void forgetName() { m_name.setLength(0, false); }

    // Closes the descriptor (fileHandle::closeHandle) and empties the name; nothing to do when none
    // is open. After a failed close the descriptor is gone and the name stays for the message.
    [[nodiscard]] CErrorList* close() {
        if (m_handle < 0) return nullptr;
        if (CErrorList* failure = error(fileHandle::closeHandle(m_handle), m_messages.close)) return failure;
        forgetName();
        return nullptr;
    }
    [[nodiscard]] CErrorList* getPosition(int64_t& out) const {
        return error(fileHandle::position(m_handle, out), m_messages.getPosition);
    }
    [[nodiscard]] CErrorList* getSize(int64_t& out) const {
        return error(fileHandle::size(m_handle, out), m_messages.getSize);
    }

    // Null for code 0; else the error of message, with the name as %1 and code as %2.
    [[nodiscard]] CErrorList* error(int code, const char* message) const {
        if (code == 0) return nullptr;
        return TML_ERROR(CString::empty(), message, m_name, CString::fromInt(code));
    }

    // The error of a transfer that moved done of count bytes: message has the name as %1, count
    // as %2 and done as %3.
    [[nodiscard]] CErrorList* countError(const char* message, int count, int done) const {
        return TML_ERROR(CString::empty(), message, m_name, CString::fromInt(count), CString::fromInt(done));
    }

private:
    const FileMessages& m_messages;
    int m_handle = -1;
    CString m_name;
};

} // namespace tml
