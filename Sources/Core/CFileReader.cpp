/*
 * Reads a regular file through a descriptor that is checked before m_file takes it over. openAs
 * does the opening and checking, and open passes its name as both path and label. Both read calls
 * go through readFully, which reports a system error apart from the number of bytes it got: read
 * treats a short count as a failure, readStreamed as a normal end.
 */
#include "Core/CFileReader.h"

#include "Core/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tml {

const FileMessages CFileReader::kFileMessages = {
    "@tmlstr_CFileReader_close_CloseError Unable to close file '%1' after reading (error %2).",
    "@tmlstr_CFileReader_getPosition_PosError Unable to get file's '%1' reading position (error "
    "%2).",
    "@tmlstr_CFileReader_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
};

CErrorList* CFileReader::open(const CString& name, int flags) {
    return openAs(name, name, flags);
}

CErrorList* CFileReader::openAs(const CString& path, const CString& name, int flags) {
    // A failed close of the previous file is only logged, so it cannot stop the new file from
    // being opened.
    if (CErrorList* error = close()) CErrorList::logAndDelete(error);
    int error = 0;
    // Without waiting: opening a named pipe would block until a writer comes, and a device is no
    // file either. Only a regular file is read; the reads after the check wait as usual.
    int handle = fileHandle::openPath(path, O_RDONLY | O_NONBLOCK, 0, error);
    if (handle >= 0) {
        // The checks run on the open descriptor rather than the path, so the file that is checked
        // is the one that will be read.
        struct stat info;
        if (::fstat(handle, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;
        else if (!S_ISREG(info.st_mode))
            error = ENXIO;
        else if (::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0)
            error = errno;
        else if (!fileHandle::applySharing(handle, flags))
            error = errno;
        // Until adopt is called nothing else owns the descriptor, so a rejected one is closed
        // here; error already holds the cause, which close could overwrite in errno.
        if (error) {
            ::close(handle);
            handle = -1;
        }
    }
    if (handle < 0)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2, "
                         "flags %3).",
                         name, CString::fromInt(error), CString::fromInt(flags));
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    m_file.adopt(handle, name);
    return nullptr;
}

CErrorList* CFileReader::consume(int count) {
    if (::lseek(m_file.handle(), count, SEEK_CUR) < 0)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CFileReader_consume_PosError Unable to increment file's '%1' consume position "
            "by %2 (error %3).",
            m_file.name(), CString::fromInt(count), CString::fromInt(errno));
    return nullptr;
}

int CFileReader::readFully(void* buffer, int count, int& done) {
    return fileHandle::transferFully(count, done, [&](int offset, size_t size) {
        return ::read(m_file.handle(), static_cast<char*>(buffer) + offset, size);
    });
}

CErrorList* CFileReader::read(void* buffer, int count) {
    int done;
    const int error = readFully(buffer, count, done);
    // System errors go first, so the count message below is left for a file that ended early: with
    // 5 bytes left and count 8, it says required 8, read 5.
    if (error)
        return m_file.error(error,
                            "@tmlstr_CFileReader_read_ReadError Unable to read from file '%1' (error %2).");
    if (done < count)
        return m_file.countError(
            "@tmlstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, "
            "read %3 bytes).",
            count, done);
    return nullptr;
}

CErrorList* CFileReader::readStreamed(void* buffer, int* count) {
    int done;
    const int error = readFully(buffer, *count, done);
    // On an error *count keeps the requested size; only success replaces it, for example with 100
    // when 4096 were asked for and 100 remain.
    if (error)
        return m_file.error(
            error, "@tmlstr_CFileReader_readStreamed_ReadError Unable to read from file '%1' (error %2).");
    *count = done;
    return nullptr;
}

CErrorList* CFileReader::setPosition(int64_t position) {
    if (const int error = fileHandle::setPosition(m_file.handle(), position))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CFileReader_setPosition_PosError Unable to set file's '%1' reading position to %2 "
            "(error %3).",
            m_file.name(), CString::fromInt64(position), CString::fromInt(error));
    return nullptr;
}

} // namespace tml
