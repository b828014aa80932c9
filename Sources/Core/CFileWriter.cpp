#include "Core/CFileWriter.h"

#include "Core/FileHandle.h"
#include "Platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tml {

const FileMessages CFileWriter::kFileMessages = {
    "@tmlstr_CFileWriter_close_Error Unable to close file '%1' after writing (error %2).",
    "@tmlstr_CFileWriter_getPosition_Error Unable to get file writing position for file '%1' "
    "(error %2).",
    "@tmlstr_CFileWriter_getSize_Error Unable to get file size of file '%1' (error %2).",
};

CErrorList* CFileWriter::open(const CString& name, int flags, bool append) {
    if (CErrorList* error = close()) CErrorList::logAndDelete(error);
    int error = 0;
    // Not O_TRUNC: the file is emptied only once it is known that this stream may have it.
    int handle = fileHandle::openPath(name, O_WRONLY | O_CREAT, 0666, error);
    if (handle >= 0) {
        struct stat info;
        if (!fileHandle::applySharing(handle, flags))
            error = errno;
        else if (::fstat(handle, &info) != 0)
            error = errno;
        // Only a regular file has a length to cut; a device or a pipe is written as it is.
        else if (!append && S_ISREG(info.st_mode) && ::ftruncate(handle, 0) != 0)
            error = errno;
        if (error) {
            ::close(handle);
            handle = -1;
        }
    }
    if (handle < 0)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CFileWriter_open_Error Unable to open file '%1' for %2 (error %3, flags %4).", name,
            append ? "appending" : "rewriting", CString::fromInt(error), CString::fromInt(flags));
    m_file.adopt(handle, name);
    if (append) {
        // The name stays only once the position stands at the end; the file stays open either way.
        int64_t size = 0;
        CErrorList* e = getSize(size);
        if (!e) e = setPosition(size);
        if (e) {
            m_file.forgetName();
            return TML_PASS(e, CString::empty());
        }
    }
    return nullptr;
}

CErrorList* CFileWriter::replaceFile(const CString& name, const void* bytes, int count) {
    CString path;
    int error = 0;
    if (count < 0)
        error = EINVAL;
    else if (!fileHandle::systemPath(name, path))
        error = errno;
    else
        error = atomicFile::replace(std::string(path.chars8(), size_t(path.length())), bytes, size_t(count));
    if (error) {
        // The system's words for the cause: what a user can act on (no such folder, no permission,
        // no space left).
        CString reason;
        reason.assignUTF8(std::strerror(error));
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CFileWriter_replaceFile_Error Unable to write file '%1': %3 (error %2); the "
            "previous file is unchanged.",
            name, CString::fromInt(error), reason);
    }
    return nullptr;
}

CErrorList* CFileWriter::write(const void* bytes, int count) {
    int done;
    const int error = fileHandle::transferFully(count, done, [&](int offset, size_t size) {
        return ::write(m_file.handle(), static_cast<const char*>(bytes) + offset, size);
    });
    // A transfer that stopped part-way reports the count; one that wrote nothing the system's code.
    if (error && done == 0)
        return m_file.error(error,
                            "@tmlstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).");
    if (done < count)
        return m_file.countError(
            "@tmlstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
            "written %3 bytes).",
            count, done);
    return nullptr;
}

CErrorList* CFileWriter::setPosition(int64_t position) {
    return m_file.error(
        fileHandle::setPosition(m_file.handle(), position),
        "@tmlstr_CFileWriter_setPosition_Error Unable to set file writing position for file '%1' "
        "(error %2).");
}

} // namespace tml
