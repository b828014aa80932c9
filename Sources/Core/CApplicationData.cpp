/*
 * Finds, caches and stores named data items, each held as one compressed block in a file. A read
 * checks the name, answers from the cache where it can, and otherwise tries the user, common and
 * module folders and last the embedded resource. A write puts the file on disk first, then updates
 * the cache, and then tells the bridges. Names are mapped to small integer keys, which both the
 * cache and the bridge notices use. The private helpers that touch the folders, keys, cache or
 * damage reports take no lock themselves and rely on the public method that calls them to hold
 * m_lock.
 */
#include "Core/CApplicationData.h"

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/FileHandle.h"
#include "Platform/AtomicFile.h"
#include "Platform/ConfigFolders.h"
#include "Platform/LocalClock.h"

#include <cstdio>

#include <string>

namespace tml {

namespace {

// A path that cannot be converted comes back as an empty string, which moveAside turns into
// EINVAL.
std::string systemPath(const CString& path) {
    CString bytes;
    if (!fileHandle::systemPath(path, bytes)) return std::string();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

// No separator is added, so a folder passed as a must already end in "/".
CString joined(const CString& a, const CString& b) {
    CString result(a);
    result.append(b);
    return result;
}

// An item name is a file name in the store's folder: it may not lead out of it.
bool isItemName(const CString& name) {
    for (int i = 0; i < name.length(); ++i) {
        const unsigned unit = name.unitAt(i);
        if (unit == '/' || unit == '\\') return false;
        // Only two dots in a row are refused: "a.b" passes and "a..b" does not.
        if (unit == '.' && i + 1 < name.length() && name.unitAt(i + 1) == '.') return false;
    }
    return true;
}

// Null for an item name; otherwise the error, which the caller logs.
[[nodiscard]] CErrorList* checkItemName(const CString& name) {
    if (isItemName(name)) return nullptr;
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CApplicationData_checkItemName_BadName Data item name '%1' is refused: it may "
                     "not hold '/', '\\' or '..'.",
                     name);
}

// Logs why a source gave nothing and drops the error.
void logSourceFailure(CErrorList* error, const CString& name, const CString& source) {
    // Takes over the error: the item and source names are added to it, then it is logged and
    // deleted, so the caller must not use it again.
    CErrorList::logAndDelete(CErrorList::add(
        error, __FILE__, __LINE__, CString::empty(),
        "@tmlstr_CApplicationData_readData_SourceFailed Data item '%1' cannot be read from '%2'.", name,
        source));
}

// Writes one compressed data block to the file, replacing it only once the new one is complete.
[[nodiscard]] CErrorList* writeItemFile(const CString& path, const CMemoryBlock& data, uint32_t type) {
    // The whole block is built in memory first, so a failure to compress returns before the disk
    // is touched.
    CMemoryWriteBuffer buffer;
    TML_CHECK(buffer.writeCompressedData(data, type));
    CMemoryBlock bytes;
    buffer.getData(bytes, true);
    if (CErrorList* error = CFileWriter::replaceFile(path, bytes.data(), bytes.size()))
        return CErrorList::add(error, __FILE__, __LINE__, CString::empty(),
                               "@tmlstr_CApplicationData_writeData_WriteError Unable to write data item file "
                               "'%1'.",
                               path);
    return nullptr;
}

} // namespace

CApplicationData::CApplicationData(const CString& relativeFolder, const CString& moduleSubfolder,
                                   const CString& itemPrefix)
    : m_relativeFolder(relativeFolder), m_moduleSubfolder(moduleSubfolder), m_itemPrefix(itemPrefix) {}

CApplicationData::~CApplicationData() {
    // Before anything of the store goes: no bridge may call getBridgeKey on a store whose maps are
    // being freed.
    closeBridges();
}

// With the relative folder "P/", a user folder "/u" becomes "/u/P/"; the trailing "/" lets item
// names be appended directly. An empty common folder stays empty, which readFromSources takes as a
// place to skip.
bool CApplicationData::resolveFolders() {
    std::string user;
    if (!configFolders::userFolder(user)) return false;
    m_userFolder.assignUTF8(user.c_str());
    m_userFolder.append("/");
    m_userFolder.append(m_relativeFolder);
    m_commonFolder.assignUTF8(configFolders::commonFolder().c_str());
    if (!m_commonFolder.isEmpty()) {
        m_commonFolder.append("/");
        m_commonFolder.append(m_relativeFolder);
    }
    return true;
}

// Must run under m_lock before the folders are used. The folders are resolved once and creation is
// tried at most once, and either result is kept for the life of the store.
void CApplicationData::prepareFolders(bool create) {
    if (!m_resolved) {
        m_resolved = true;
        const bool resolved = resolveFolders();
        if (!resolved) {
            // Marking creation as tried but not usable is the state that makes writeData fail and
            // readFromSources leave out the user folder; no later call tries again.
            m_creationTried = true;
            m_usable = false;
            return;
        }
    }
    if (create && !m_creationTried) {
        m_creationTried = true;
        m_usable = m_userFolder.createDirectoryPath();
    }
}

// The increment comes before the assignment, so the first name gets 1 and 0 is never given out.
// Asking for "a", "b", "a" gives 1, 2, 1. Reads number a name too, even when no source has the
// item.
int32_t CApplicationData::keyOf(const CString& name) {
    bool inserted = false;
    auto* node = m_keys.findOrInsert(name, &inserted);
    if (inserted) node->value() = ++m_lastKey;
    return node->value();
}

int64_t CApplicationData::getBridgeKey(int64_t keySource) {
    // The key source is the address of a CString, so that string must stay alive during the call.
    // Null counts as the empty name.
    const CString* name = reinterpret_cast<const CString*>(intptr_t(keySource));
    CCriticalSectionLock guard(m_lock);
    return keyOf(name ? *name : CString::empty());
}

bool CApplicationData::writeData(const CString& name, const CMemoryBlock& data, CObject* source,
                                 uint32_t type) {
    if (CErrorList* error = checkItemName(name)) {
        CErrorList::logAndDelete(error);
        return false;
    }
    // Declared outside the locked block because the notification needs it after the lock is gone.
    int32_t key;
    {
        CCriticalSectionLock guard(m_lock);
        prepareFolders(true);
        if (!m_usable) {
            CErrorList::logAndDelete(
                TML_ERROR(CString::empty(),
                          "@tmlstr_CApplicationData_writeData_NoFolder Data item '%1' cannot be stored: the "
                          "folder '%2' is not available.",
                          name, m_userFolder));
            return false;
        }
        key = keyOf(name);
        // The file comes before the cache: a failed write returns here, so the cache never holds
        // data that did not reach the disk.
        if (CErrorList* error = writeItemFile(joined(m_userFolder, name), data, type)) {
            CErrorList::logAndDelete(TML_PASS(error, CString::empty()));
            return false;
        }
        CAppDataItem& item = m_items.findOrInsert(key)->value();
        item.type = type;
        item.data = data;
        item.fromUserFile = true;
    }
    CBridgeNotification notification;
    notification.source = source;
    notification.key = key;
    notifyBridges(&notification);
    return true;
}

CString& CApplicationData::getStringValue(CApplicationData* store, CString& out, const CString& name,
                                          const CString& defaultText) {
    CMemoryBlock data;
    if (store) store->readData(name, data, kTypeString, false);
    // A null store, a missing item and an item of another type all leave data empty, so each ends
    // in the default text.
    if (data.size() == 0) {
        out = defaultText;
        return out;
    }
    CMemoryReader reader(data.data(), data.size());
    if (CErrorList* error = reader.readString(out)) CErrorList::logAndDelete(error);
    return out;
}

void CApplicationData::readData(const CString& name, CMemoryBlock& out, uint32_t type, bool force) {
    if (CErrorList* error = checkItemName(name)) {
        CErrorList::logAndDelete(error);
        out.clear();
        return;
    }
    CCriticalSectionLock guard(m_lock);
    // Reading never creates the user folder; only a write passes true.
    prepareFolders(false);
    const int32_t key = keyOf(name);
    // This pointer is used again after readFromSources, which is valid because that call changes
    // m_damage but never m_items.
    auto* cached = m_items.find(key);
    if (cached && !force) {
        // A cached item of another type gives empty data without a look at the disk; only a forced
        // read goes to the sources again.
        if (cached->value().type == type)
            out = cached->value().data;
        else
            out.clear();
        return;
    }
    bool fromUserFile = false;
    if (!readFromSources(name, out, type, fromUserFile)) {
        // Both branches set out, so nothing a failed source may have left in it reaches the
        // caller. The miss itself is not cached, so an item without a cache entry is searched for
        // again at the next read.
        if (force && cached)
            out = cached->value().data;
        else
            out.clear();
        return;
    }
    CAppDataItem& item = m_items.findOrInsert(key)->value();
    item.type = type;
    item.data = out;
    item.fromUserFile = fromUserFile;
}

bool CApplicationData::takeDamageReport(const CString& name, CString& keptAs, Damage* damage) {
    CCriticalSectionLock guard(m_lock);
    auto* node = m_damage.find(name);
    if (!node) return false;
    keptAs = node->value().keptAs;
    if (damage) *damage = node->value().damage;
    m_damage.erase(node);
    return true;
}

void CApplicationData::damageReports(COwnedArray<DamageReport>& reports) const {
    CCriticalSectionLock guard(m_lock);
    for (const auto* node = m_damage.begin().node(); node; node = node->next())
        *reports.addNew() = node->value();
}

bool CApplicationData::keepDamagedFile(const CString& name, CString& keptAs) {
    if (!isItemName(name)) return false;
    CCriticalSectionLock guard(m_lock);
    // Looked up with find, not keyOf, so that asking about an unknown name does not number it.
    const auto* key = m_keys.find(name);
    auto* cached = key ? m_items.find(key->value()) : nullptr;
    if (!cached || !cached->value().fromUserFile) return false;
    moveAside(name, joined(m_userFolder, name), keptAs);
    if (keptAs.isEmpty()) return false;
    // The copy holds that data now; the next write makes a new file.
    cached->value().fromUserFile = false;
    return true;
}

bool CApplicationData::keepDamagedFileAndReport(const CString& name, Damage damage) {
    CString keptAs;
    // This call takes and releases the lock itself; the lock below covers only the report. A
    // report for the same item that nobody has taken yet is replaced.
    if (!keepDamagedFile(name, keptAs)) return false;
    CCriticalSectionLock guard(m_lock);
    m_damage.findOrInsert(name)->value() = DamageReport{name, keptAs, damage};
    return true;
}

void CApplicationData::moveAside(const CString& name, const CString& path, CString& keptAs) {
    // Emptied first, because an empty keptAs is how callers recognise a failed move.
    keptAs.setLength(0, false);
    LocalTime now;
    // The plain suffix stands when the local time is not available. The stamped form normally has
    // 24 characters, which fits with its terminator.
    char suffix[40] = ".damaged";
    if (localTimeNow(now))
        std::snprintf(suffix, sizeof suffix, ".damaged-%04d%02d%02d-%02d%02d%02d", int(now.year),
                      int(now.month), int(now.day), int(now.hour), int(now.minute), int(now.second));
    const std::string file = systemPath(path);
    std::string kept;
    const int error = file.empty() ? EINVAL : atomicFile::keepAside(file, suffix, kept);
    if (error) {
        CErrorList::logAndDelete(TML_ERROR(
            CString::empty(),
            "@tmlstr_CApplicationData_moveAside_Error The damaged data item file '%1' cannot be kept "
            "aside (error %2).",
            path, CString::fromInt(error)));
        return;
    }
    keptAs.assignUTF8(kept.c_str());
    // The successful move is logged through an error list as well, so that the log names the kept
    // copy.
    CErrorList::logAndDelete(TML_ERROR(CString::empty(),
                                       "@tmlstr_CApplicationData_moveAside_Kept The damaged data item file "
                                       "'%1' is kept as '%2'.",
                                       path, keptAs));
}

bool CApplicationData::readFromSources(const CString& name, CMemoryBlock& out, uint32_t type,
                                       bool& fromUserFile) {
    CString files[3];
    int fileCount = 0;
    // A user folder that could not be made (or is not known) is skipped; the other places still
    // answer.
    if (!m_creationTried || m_usable) files[fileCount++] = joined(m_userFolder, name);
    if (!m_commonFolder.isEmpty()) files[fileCount++] = joined(m_commonFolder, name);
    const CString moduleFolder = CSystem::moduleFolder();
    if (!moduleFolder.isEmpty()) files[fileCount++] = joined(joined(moduleFolder, m_moduleSubfolder), name);

    // The same condition that put the user's file at index 0. When it is false, index 0 may be the
    // common or module file, which must not be moved aside.
    const bool withUserFile = !m_creationTried || m_usable;
    for (int i = 0; i < fileCount; ++i) {
        // A missing file is the common case and goes unreported.
        if (!atomicFile::exists(systemPath(files[i]))) continue;
        CFileReader reader;
        CErrorList* error = reader.open(files[i], 0);
        if (!error) error = reader.readCompressedData(out, type);
        // Closed after success and failure alike, and before a damaged user file is renamed. A
        // close error is only logged and does not spoil a good read.
        if (CErrorList* closeError = reader.close()) CErrorList::logAndDelete(closeError);
        const bool userFile = withUserFile && i == 0;
        if (!error) {
            fromUserFile = userFile;
            return true;
        }
        logSourceFailure(error, name, files[i]);
        // The other folders are not the user's to change.
        if (userFile) {
            CString keptAs;
            moveAside(name, files[i], keptAs);
            // Recorded even when the move failed, then with an empty keptAs. The loop goes on to
            // the next source.
            m_damage.findOrInsert(name)->value() = DamageReport{name, keptAs, Damage::kUnreadable};
        }
    }

    // The factory default. No default is no error.
    return readEmbedded(name, out, type);
}

bool CApplicationData::readEmbedded(const CString& name, CMemoryBlock& out, uint32_t type) const {
    const CString resource = joined(m_itemPrefix, name);
    CResourceReader reader;
    if (CErrorList* error = reader.open(resource)) {
        // An open that fails is dropped unlogged, since having no default is normal; a default
        // that opens but cannot be read is logged below.
        delete error;
        return false;
    }
    if (CErrorList* error = reader.readCompressedData(out, type)) {
        logSourceFailure(error, name, resource);
        return false;
    }
    return true;
}

void CApplicationData::readEmbeddedData(const CString& name, CMemoryBlock& out, uint32_t type) const {
    if (CErrorList* error = checkItemName(name)) {
        CErrorList::logAndDelete(error);
        out.clear();
        return;
    }
    // No lock is needed: only m_itemPrefix is used, and it is not changed after construction.
    if (!readEmbedded(name, out, type)) out.clear();
}

CString CApplicationData::userFolder() const {
    // The copy is made under the lock because a first read or write on another thread may be
    // filling in the folder.
    CCriticalSectionLock guard(m_lock);
    return m_userFolder;
}

CString CApplicationData::commonFolder() const {
    CCriticalSectionLock guard(m_lock);
    return m_commonFolder;
}

bool CApplicationData::isCached(const CString& name) const {
    CCriticalSectionLock guard(m_lock);
    const auto* key = m_keys.find(name);
    // A key alone is not enough: a name that was read but found nowhere has a key and no cached
    // item.
    return key && m_items.find(key->value());
}

} // namespace tml
