#pragma once
// A store of named per-user data items. Each item is one file in the store's folder below the
// user's settings folder, named like the item and holding one compressed data block whose
// identifier is the item's type. Reading an item that the user's folder does not have falls back
// to the all-users settings folder, the plug-in's own folder and finally the embedded resource
// item prefix + name, the factory default. The store keeps the last data read or written per item,
// and a write notifies the bridges attached to the item (CApplicationDataBridge).
//
// The folders are those of configFolders (XDG), resolved at the first read or write and kept
// afterwards: user folder = the user's folder + "/" + relative folder, created (with its parents)
// at the first write; common folder = the all-users folder + "/" + relative folder. When the user
// folder cannot be made (or no user folder is known), every write fails from then on, and reads skip
// the user folder but still answer from the other places.
//
// An item name is a file name in the store's folder: a name holding "/", "\\" or ".." is refused
// (logged; a read gives empty data, a write fails).
//
// A write replaces the item's file as a whole or not at all: the old file stays until the new one is
// complete on the disk. A source that exists but cannot be read, or holds a damaged block or one of
// another type, is logged and the next source is tried. Such an item in the user's folder (a damaged
// file, a folder, a pipe or a device in its place) is first moved aside, never deleted: renamed to
// its name + ".damaged-YYYYMMDD-HHMMSS" (local time) in the same folder, so that the next write
// cannot replace it. The store remembers that until an owner that can tell the user takes it
// (takeDamageReport). The store's lock covers every operation but the bridge notices after a
// write: those are sent once it is released, so that a bridge's handler can use the store itself.
#include "Core/CAppDataItem.h"
#include "Core/CBridgeBase.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/FourCC.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CObject;

class CApplicationData : public CBridgeBase {
public:
    // Item types.
    static constexpr uint32_t kTypeString = fourCC("dstr");     // one string in the stream encoding
    static constexpr uint32_t kTypeData = fourCC("adat");       // data in a layout of its owner
    static constexpr uint32_t kTypePreset = fourCC("aprs");     // a preset
    static constexpr uint32_t kTypePresetList = fourCC("alst"); // a preset list

    // relativeFolder and a non-empty moduleSubfolder end in "/".
    CApplicationData(const CString& relativeFolder, const CString& moduleSubfolder,
                     const CString& itemPrefix);
    ~CApplicationData() override;

    // Writes the item's file, caches the data and notifies the item's bridges with {source, key}.
    // False when the item did not reach the disk (the folder cannot be made, the file cannot be
    // written): the failure is logged, the previous file stays, the cache keeps what it held before
    // and no bridge is notified.
    bool writeData(const CString& name, const CMemoryBlock& data, CObject* source, uint32_t type);
    // Fills out with the item's data of that type, or leaves it empty. A cached item answers without
    // touching the disk unless force is set; a forced read that finds no source keeps the cached data.
    void readData(const CString& name, CMemoryBlock& out, uint32_t type, bool force);

    // The text of the 'dstr' item name of a store: the string its data block holds, or a copy of
    // defaultText when the item has no data. Read errors are logged and dropped (out keeps what was
    // read). Returns out.
    static CString& getStringValue(CApplicationData* store, CString& out, const CString& name,
                                   const CString& defaultText);

    // What became of an item whose damaged file was moved aside.
    enum class Damage {
        // Nothing of it is used: the next source or the defaults take its place.
        kUnreadable,
        // Its owner uses what could be read of it.
        kPartlyRead,
    };
    // A damaged file moved aside and not yet told of.
    struct DamageReport {
        CString item;
        // The kept copy's path; empty when it could not be moved (the failure is then in the log).
        CString keptAs;
        Damage damage = Damage::kUnreadable;
    };

    // The report of a damaged file of the item that a read moved aside and nobody has taken yet:
    // true once per damage, with keptAs the path of the kept copy (empty as above) and, given,
    // damage what became of the item.
    bool takeDamageReport(const CString& name, CString& keptAs, Damage* damage = nullptr);
    // Appends every report not taken yet, in name order, without taking them. For the owner that
    // speaks for every item nobody else has told of, the editor's main window, which takes them
    // (takeDamageReport) as it tells them.
    void damageReports(COwnedArray<DamageReport>& reports) const;
    // For an owner that finds the content of the item damaged: moves the item's file in the user's
    // folder aside as a read does with a damaged block, when the data last read or written is that
    // file's. True with keptAs the kept copy's path; false when the data came from elsewhere (the
    // other folders or the factory default, which stay) or the file cannot be moved (logged).
    bool keepDamagedFile(const CString& name, CString& keptAs);
    // The same for an owner that cannot tell the user itself (the audio side's items): a kept file
    // leaves a report, as a read does, saying what the owner made of the item.
    bool keepDamagedFileAndReport(const CString& name, Damage damage);

    // Fills out with the item's embedded factory default (the resource prefix + name) of that type,
    // or leaves it empty; files and the cache are not consulted. For owners whose item's content
    // proved unusable.
    void readEmbeddedData(const CString& name, CMemoryBlock& out, uint32_t type) const;

    // The key source is itemKeySource(name); the key is the name's number in this store, a name seen
    // for the first time getting the next one (from 1).
    int64_t getBridgeKey(int64_t keySource) override;
    static int64_t itemKeySource(const CString& name) { return int64_t(reinterpret_cast<intptr_t>(&name)); }

    // The resolved folders (empty before they are resolved), for diagnostics and tests.
    CString userFolder() const;
    CString commonFolder() const;
    bool isCached(const CString& name) const;

private:
    bool resolveFolders();
    void prepareFolders(bool create);
    int32_t keyOf(const CString& name);
    // Reads the item from the first source that gives a block of the type; false when none does.
    // fromUserFile tells whether it was the user's file.
    bool readFromSources(const CString& name, CMemoryBlock& out, uint32_t type, bool& fromUserFile);
    // Moves the user's file of the item aside; keptAs its new path, empty when that failed (logged).
    void moveAside(const CString& name, const CString& path, CString& keptAs);
    // Reads the embedded factory default; false when there is none or it cannot be read (logged).
    bool readEmbedded(const CString& name, CMemoryBlock& out, uint32_t type) const;

    CString m_relativeFolder;
    CString m_moduleSubfolder;
    CString m_userFolder;
    CString m_commonFolder;
    CString m_itemPrefix;
    bool m_resolved = false;
    bool m_creationTried = false;
    bool m_usable = false;
    mutable CCriticalSection m_lock;
    int32_t m_lastKey = 0;
    CMap<CString, int32_t> m_keys;
    CMap<int32_t, CAppDataItem> m_items;
    // Damaged user files moved aside and not yet reported, by item name.
    CMap<CString, DamageReport> m_damage;
};

} // namespace tml
