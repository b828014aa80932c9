#pragma once
// Opens a named resource for reading: the embedded resource of that name, read in place, or else a
// file of that name. Every stream operation goes to the inner stream that open made.
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

namespace tml {

class CResourceReader : public CPosInputStream {
public:
    CResourceReader() = default;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;
    ~CResourceReader() override;

    // Deletes the inner stream of an earlier open, then looks the name up among the embedded
    // resources. A name that is not embedded is opened as a file (flags 0): relative to the
    // fall-back folder when one is set and the name is relative, else as it stands (relative to
    // the working directory). When that fails its error is returned and the failed file reader
    // stays the inner stream.
    [[nodiscard]] CErrorList* open(const CString& name);

    // The folder in which names that are not embedded are looked for; empty (the working
    // directory) until the module folder is known.
    static void setFallbackFolder(const CString& folder);
    static CString fallbackFolder();

    const uint8_t* getDataPointer() override;
    [[nodiscard]] CErrorList* consume(int count) override;
    [[nodiscard]] CErrorList* read(void* buffer, int count) override;
    [[nodiscard]] CErrorList* readStreamed(void* buffer, int* count) override;
    [[nodiscard]] CErrorList* getPosition(int64_t& out) override;
    [[nodiscard]] CErrorList* setPosition(int64_t position) override;
    [[nodiscard]] CErrorList* getSize(int64_t& out) override;

private:
    [[nodiscard]] CErrorList* notOpen() const;

    CPosInputStream* m_inner = nullptr;
};

} // namespace tml
