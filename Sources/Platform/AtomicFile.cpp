/*
 * Writes new contents to a temporary file beside the target and renames it into place, and moves
 * existing things aside under a free name. Errors travel as errno values with 0 for success, and a
 * later step does not overwrite an earlier error. The shared state is two atomics: a counter that
 * keeps temporary names apart between threads, and a write limit for tests.
 */
#include "Platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tml::atomicFile {

namespace {

std::atomic<int64_t> g_spaceLimit{-1};
std::atomic<uint64_t> g_counter{0};

int closeKeepingError(int handle, int error) {
    // EINTR is not counted as a failure, since Linux has already released the descriptor by then.
    if (::close(handle) != 0 && !error && errno != EINTR) error = errno;
    return error;
}

int writeAll(int handle, const void* bytes, size_t size) {
    const int64_t limit = g_spaceLimit.load(std::memory_order_relaxed);
    size_t allowed = size;
    // With a limit of 10 and 25 bytes to write, 10 are written and the result is ENOSPC.
    if (limit >= 0 && uint64_t(limit) < size) allowed = size_t(limit);
    size_t done = 0;
    while (done < allowed) {
        const ssize_t n = ::write(handle, static_cast<const char*>(bytes) + done, allowed - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return done < size ? ENOSPC : 0;
}

// Makes a file that did not exist before next to the target: ".<name>.tmp-<pid>-<n>".
int createTemporary(const std::string& path, std::string& temporary, int& handle) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "dir/a.txt" this gives something like "dir/.a.txt.tmp-123-0". It has to be in the
        // target's folder because rename cannot cross file systems.
        temporary = folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(g_counter.fetch_add(1, std::memory_order_relaxed));
        do handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (handle < 0 && errno == EINTR);
        if (handle >= 0) return 0;
        // A file left by an earlier process with the same id can hold the name; the next counter
        // value gives another.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    // The rename has happened; a folder that cannot be flushed only weakens durability.
    ::fsync(handle);
    ::close(handle);
}

} // namespace

int replace(const std::string& path, const void* bytes, size_t size) {
    std::string temporary;
    int handle = -1;
    if (const int error = createTemporary(path, temporary, handle)) return error;
    int error = writeAll(handle, bytes, size);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a file with missing contents.
    if (!error && ::fsync(handle) != 0) error = errno;
    error = closeKeepingError(handle, error);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolderOf(path);
    return 0;
}

int keepAside(const std::string& path, const std::string& suffix, std::string& keptAs) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        keptAs = path + suffix;
        if (attempt > 1) keptAs += "-" + std::to_string(attempt);
        // The kernel checks the name and renames in one step, so a file created meanwhile is not
        // overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, keptAs.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno == EEXIST) continue;
        // A file system that cannot refuse to replace: the name is checked first instead.
        if (errno != EINVAL && errno != ENOSYS) return errno;
        struct stat info;
        // lstat does not follow links, so a link whose target is gone still counts as a taken
        // name.
        if (::lstat(keptAs.c_str(), &info) == 0) continue;
        if (::rename(path.c_str(), keptAs.c_str()) == 0) return 0;
        return errno;
    }
    return EEXIST;
}

bool exists(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return true;
    // Anything but "not there" (a folder that may not be searched, say) counts as there, so that
    // the caller's attempt to open it fails and is reported.
    return errno != ENOENT && errno != ENOTDIR;
}

void setSpaceLimitForTesting(int64_t bytes) {
    g_spaceLimit.store(bytes, std::memory_order_relaxed);
}

} // namespace tml::atomicFile
