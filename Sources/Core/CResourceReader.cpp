/*
 * Gives one stream interface over two kinds of source. open picks a CMemoryReader over embedded
 * bytes or a CFileReader and keeps it in m_inner, which this object owns. The stream methods
 * forward to it; until open has set it they answer with the notOpen error, or with a null data
 * pointer. The fall-back folder is shared by all readers and guarded by a mutex.
 */
#include "Core/CResourceReader.h"

#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceMap.h"

#include <mutex>

namespace tml {

namespace {

struct FallbackFolder {
    std::mutex lock;
    CString folder;
};

// Built on the first call, so it can also be used while other static objects are being set up.
FallbackFolder& fallback() {
    static FallbackFolder f;
    return f;
}

bool isAbsolute(const CString& name) {
    return name.length() > 0 && (name.unitAt(0) == '/' || name.unitAt(0) == '\\');
}

} // namespace

CResourceReader::~CResourceReader() {
    delete m_inner;
}

void CResourceReader::setFallbackFolder(const CString& folder) {
    std::lock_guard<std::mutex> guard(fallback().lock);
    fallback().folder = folder;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new folder.
CString CResourceReader::fallbackFolder() {
    std::lock_guard<std::mutex> guard(fallback().lock);
    return fallback().folder;
}

CErrorList* CResourceReader::open(const CString& name) {
    delete m_inner;
    m_inner = nullptr;

    CResourceData resource;
    if (CResourceMap::find(name, resource)) {
        m_inner = new CMemoryReader(resource.data, resource.size);
        return nullptr;
    }

    CFileReader* file = new CFileReader();
    // Handed to m_inner before openAs can fail, so that the destructor or the next open deletes it
    // on either outcome.
    m_inner = file;
    CString path;
    const CString folder = fallbackFolder();
    if (!folder.isEmpty() && !isAbsolute(name)) {
        path = folder;
        const unsigned last = folder.unitAt(folder.length() - 1);
        // Adds a separator only where the folder lacks one: "/data" and "/data/" with the name
        // "a.bin" both give "/data/a.bin".
        if (last != '/' && last != '\\') path.append("/");
        path.append(name);
    } else {
        path = name;
    }
    // Messages name the resource as it was asked for, not the path it was looked for at.
    TML_CHECK(file->openAs(path, name, 0));
    return nullptr;
}

CErrorList* CResourceReader::notOpen() const {
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CResourceReader_NotOpen No resource has been opened for reading.");
}

const uint8_t* CResourceReader::getDataPointer() {
    return m_inner ? m_inner->getDataPointer() : nullptr;
}

CErrorList* CResourceReader::consume(int count) {
    if (!m_inner) return notOpen();
    TML_CHECK(m_inner->consume(count));
    return nullptr;
}

CErrorList* CResourceReader::read(void* buffer, int count) {
    if (!m_inner) return notOpen();
    TML_CHECK(m_inner->read(buffer, count));
    return nullptr;
}

CErrorList* CResourceReader::readStreamed(void* buffer, int* count) {
    if (!m_inner) return notOpen();
    TML_CHECK(m_inner->readStreamed(buffer, count));
    return nullptr;
}

CErrorList* CResourceReader::getPosition(int64_t& out) {
    if (!m_inner) return notOpen();
    TML_CHECK(m_inner->getPosition(out));
    return nullptr;
}

CErrorList* CResourceReader::setPosition(int64_t position) {
    if (!m_inner) return notOpen();
    TML_CHECK(m_inner->setPosition(position));
    return nullptr;
}

CErrorList* CResourceReader::getSize(int64_t& out) {
    if (!m_inner) return notOpen();
    TML_CHECK(m_inner->getSize(out));
    return nullptr;
}

} // namespace tml
