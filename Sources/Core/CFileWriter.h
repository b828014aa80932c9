#pragma once
// A positioned output stream over an operating-system file. The name given to open is kept only for
// the messages. Every write is one system call (repeated only for an interrupted or partial
// transfer).
#include "Core/CPosOutputStream.h"
#include "Core/CString.h"
#include "Core/FileHandle.h"

namespace tml {

class CFileWriter : public CPosOutputStream {
public:
    CFileWriter() = default;
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;
    // Closes a file that is still open; an error of that close is logged and dropped.
    ~CFileWriter() override { CErrorList::logAndDelete(close()); }

    // Opens a file for writing; missing folders are not made. Without append the file is created
    // or emptied; with append a missing file is created and an existing one keeps its bytes, with
    // the position at its end. Flags as for CFileReader::open. A writer that is open closes its file
    // first.
    [[nodiscard]] CErrorList* open(const CString& name, int flags, bool append);
    // Replaces the file name with count bytes as a whole or not at all: they go to a new file in
    // the same folder, which is flushed and then renamed over the old one (atomicFile::replace).
    // On any failure the old file stays as it was and no new one is left behind.
    [[nodiscard]] static CErrorList* replaceFile(const CString& name, const void* bytes, int count);

    // Closes the file and empties the name; closing a closed writer does nothing.
    [[nodiscard]] CErrorList* close() { return m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }
    const CString& name() const { return m_file.name(); }

    // Writes count bytes at the position.
    [[nodiscard]] CErrorList* write(const void* bytes, int count) override;
    [[nodiscard]] CErrorList* getPosition(int64_t& out) override { return m_file.getPosition(out); }
    [[nodiscard]] CErrorList* setPosition(int64_t position) override;
    [[nodiscard]] CErrorList* getSize(int64_t& out) override { return m_file.getSize(out); }

private:
    static const FileMessages kFileMessages;

    CFileHandle m_file{kFileMessages};
};

} // namespace tml
