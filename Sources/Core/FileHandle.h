#pragma once
// What the file streams share: turning a framework name into the path the system takes, the
// sharing rule of their open flags, and the system calls behind close, position and size.
#include "Core/CString.h"

#include <cerrno>
#include <cstdint>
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
