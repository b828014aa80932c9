#pragma once
// A positioned input stream over an operating-system file. The name given to open is kept only for
// the messages. Every read is one system call (repeated only for an interrupted or partial
// transfer), so callers read in large pieces.
#include "Core/CPosInputStream.h"
#include "Core/CString.h"
#include "Core/FileHandle.h"

namespace tml {

class CFileReader : public CPosInputStream {
public:
    CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    // Closes a file that is still open; an error of that close is logged and dropped.
    ~CFileReader() override { CErrorList::logAndDelete(close()); }

    // Opens an existing regular file for reading; a folder, a named pipe or a device is refused
    // without waiting (a link is followed to what it names). Backslashes in the name count as slashes. Flags
    // 0 share the file with other readers and writers; bit 0 or bit 1 set opens it for this stream alone. A
    // reader that is open closes its file first.
    [[nodiscard]] CErrorList* open(const CString& name, int flags);
    // Opens the file at path as open does, but names it name in every message: a file that stands
    // in for something asked for by name is reported under that name.
    [[nodiscard]] CErrorList* openAs(const CString& path, const CString& name, int flags);
    // Closes the file and empties the name; closing a closed reader does nothing.
    [[nodiscard]] CErrorList* close() { return m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }
    const CString& name() const { return m_file.name(); }

    // Moves the position by count bytes (either way); beyond the end is allowed.
    [[nodiscard]] CErrorList* consume(int count) override;
    [[nodiscard]] CErrorList* read(void* buffer, int count) override;
    // At the end of the file stores 0 and succeeds.
    [[nodiscard]] CErrorList* readStreamed(void* buffer, int* count) override;
    [[nodiscard]] CErrorList* getPosition(int64_t& out) override { return m_file.getPosition(out); }
    // Counted from the file's start; seeking past the end is allowed.
    [[nodiscard]] CErrorList* setPosition(int64_t position) override;
    [[nodiscard]] CErrorList* getSize(int64_t& out) override { return m_file.getSize(out); }

private:
    // Reads until count bytes are in or the file ends; the error number, 0 when none.
    int readFully(void* buffer, int count, int& done);

    static const FileMessages kFileMessages;

    CFileHandle m_file{kFileMessages};
};

} // namespace tml
