#pragma once
// What the file streams share: turning a framework name into the path the system takes, and the
// sharing rule of their open flags.
#include "Core/CString.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/types.h>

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

} // namespace tml::fileHandle
