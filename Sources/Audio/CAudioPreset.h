#pragma once
// A preset: the stored values of a set of parameters under one name. Entries map an entry name (a
// parameter's name relative to the registry that captured it) to the parameter's stored form,
// which the preset treats as opaque bytes; only the routing-compatibility test looks inside.
//
// Preset stream: string name, int32 entry count N, then N times string entry name, int32 data size
// and that many bytes, in map order. Outer forms: a preset file holds one "aprs" compressed block
// of the stream; a preset state chunk is 16 zero bytes followed by that block.
//
// Counts and sizes read from a stream are checked against the bytes the stream still holds before
// anything is allocated for them.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"
#include "Core/FourCC.h"

#include <cstdint>

namespace tml {

class CAudioPreset {
public:
    TML_POOL_OBJECT

    static constexpr uint32_t kBlockId = fourCC("aprs");
    // The fewest bytes one entry takes in a stream: its name's count and its data size.
    static constexpr int kMinEntryBytes = 8;
    // Kinds of CAudioPreset::isEntryActive: any value not 0, any element i not i, any value not 0.
    static constexpr int32_t kMidSide = 0;
    static constexpr int32_t kSidechain = 1;
    static constexpr int32_t kSidechainMute = 2;

    CAudioPreset() = default;
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;

    // Writes the preset stream; stops at the first failed write.
    [[nodiscard]] CErrorList* save(COutputStream& out) const;
    // Replaces name and entries from a preset stream. An entry count of 0 or less gives no entries;
    // a name that occurs twice keeps the later data. Errors: "Invalid entry count %1 (%2 bytes
    // left).", "Invalid data size %1 of entry '%2' (%3 bytes left)." and those of the stream. A
    // failure leaves the name and the entries read before it.
    [[nodiscard]] CErrorList* load(CPosInputStream& in);

    // The preset stream in one "aprs" compressed block (a preset file).
    [[nodiscard]] CErrorList* saveBlock(COutputStream& out) const;
    [[nodiscard]] CErrorList* loadBlock(CInputStream& in);
    // A state chunk: 16 zero bytes, then the "aprs" block.
    [[nodiscard]] CErrorList* saveStateChunk(COutputStream& out) const;
    // Reads a state chunk of size bytes. A chunk of 16 bytes or fewer is ignored: nothing changes,
    // loaded is false and there is no error. Otherwise the 16 bytes are skipped and the block that
    // follows must be an "aprs" block.
    [[nodiscard]] CErrorList* loadStateChunk(const void* chunk, int size, bool& loaded);
    // Loads from a named resource (embedded, else a file) holding one "aprs" block.
    [[nodiscard]] CErrorList* loadResource(const CString& resourceName);

    // Makes this preset an independent copy of other: name and every entry, in the same tree shape.
    void copyFrom(const CAudioPreset& other);
    // Whether other has the same name and the same entries, byte for byte.
    bool sameAs(const CAudioPreset& other) const;
    // Removes all entries; the name stays.
    void clearEntries() { entries.clear(); }

    // The routing-compatibility test: false when "ms-pairs" is in use and mid/side is not allowed,
    // or when "sidechain" or "sidechain-mute" is in use and side-chain is not allowed.
    bool isCompatible(bool allowMidSide, bool allowSidechain) const;
    // Whether an entry's stored values (a definition name, then single-component real values) are
    // in use for the kind; entries that do not read as such are not.
    static bool isEntryActive(const CMemoryBlock& entry, int32_t kind);

    CMap<CString, CMemoryBlock> entries;
    CString name;

private:
    // Whether the named entry exists and is active for the kind.
    bool isActive(const char* entryName, int32_t kind) const;
};

} // namespace tml
