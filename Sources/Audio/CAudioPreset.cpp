/*
 * Stores a named set of byte blocks and moves it through streams. save and load handle the bare
 * content; saveBlock and loadBlock wrap it in a block with kBlockId, the state chunk methods wrap
 * that block once more, and a resource holds the block alone. The activity checks parse an entry's
 * bytes as a string followed by a parameter storage and decide whether its values differ from
 * neutral; isCompatible weighs the result against what the caller allows.
 */
#include "Audio/CAudioPreset.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/PresetBlocks.h"
#include "Audio/StreamBudget.h"
#include "Core/CResourceReader.h"

#include <cmath>

namespace tml {

namespace {

// Half away from zero, then into the int32 range (values beyond it stand at its ends).
int32_t roundToInt(double v) {
    // The negative branch mirrors the positive one: 2.5 gives floor(3.0) = 3, and -2.5 gives
    // -floor(3.0) = -3.
    const double r = v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    // The limits are tested before the cast, as converting a double outside the int32 range is
    // undefined.
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}

} // namespace

// The order is the preset name, the entry count, then per entry its name, its size and that many
// bytes; load depends on it.
CErrorList* CAudioPreset::save(COutputStream& out) const {
    TML_CHECK(out.writeString(name));
    TML_CHECK(out.writeInt(entries.count()));
    for (auto* entry : entries) {
        const CMemoryBlock& data = entry->value();
        TML_CHECK(out.writeString(entry->key()));
        TML_CHECK(out.writeInt(data.size()));
        if (data.size() > 0) TML_CHECK(out.write(data.data(), data.size()));
    }
    return nullptr;
}

// Reads straight into this preset, so a failure in an entry leaves the new name and the entries
// completed before it.
CErrorList* CAudioPreset::load(CPosInputStream& in) {
    entries.clear();
    TML_CHECK(in.readString(name));
    int32_t count;
    TML_CHECK(in.readInt(count));
    if (count <= 0) return nullptr;
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // The count is tested against the bytes left, so an impossible one fails here and not
    // somewhere inside the loop.
    if (!fitsInto(count, kMinEntryBytes, left))
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioPreset_load_CountError Invalid entry count %1 (%2 bytes left).",
                         CString::fromInt(count), bytesText(left));
    for (int32_t i = 0; i < count; ++i) {
        CString entryName;
        TML_CHECK(in.readString(entryName));
        int32_t size;
        TML_CHECK(in.readInt(size));
        TML_CHECK(bytesLeft(in, left));
        // Tested before setSize, so a size beyond the rest of the stream is refused before memory
        // is requested for it.
        if (!fitsInto(size, 1, left))
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioPreset_load_SizeError Invalid data size %1 of entry '%2' (%3 bytes "
                "left).",
                CString::fromInt(size), entryName, bytesText(left));
        // A name that occurs twice ends up as one entry holding the later data.
        auto* entry = entries.findOrInsert(entryName);
        CMemoryBlock& data = entry->value();
        data.clear();
        data.setSize(size);
        if (size > 0) {
            if (CErrorList* error = in.read(data.data(), size)) {
                // Neither the earlier data nor the new ones are whole: the entry goes.
                entries.erase(entry);
                return TML_PASS(error, CString::empty());
            }
        }
    }
    return nullptr;
}

CErrorList* CAudioPreset::saveBlock(COutputStream& out) const {
    return presetblocks::saveInBlock(out, kBlockId, [this](COutputStream& stream) { return save(stream); });
}

CErrorList* CAudioPreset::loadBlock(CInputStream& in) {
    return presetblocks::loadFromBlock(in, kBlockId,
                                       [this](CPosInputStream& stream) { return load(stream); });
}

CErrorList* CAudioPreset::saveStateChunk(COutputStream& out) const {
    return presetblocks::saveStateChunk(out, [this](COutputStream& stream) { return saveBlock(stream); });
}

CErrorList* CAudioPreset::loadStateChunk(const void* chunk, int size, bool& loaded) {
    return presetblocks::loadStateChunk(chunk, size, loaded,
                                        [this](CInputStream& stream) { return loadBlock(stream); });
}

CErrorList* CAudioPreset::loadResource(const CString& resourceName) {
    CResourceReader reader;
    TML_CHECK(reader.open(resourceName));
    TML_CHECK(loadBlock(reader));
    return nullptr;
}

void CAudioPreset::copyFrom(const CAudioPreset& other) {
    if (this == &other) return;
    name = other.name;
    // The map's copy clones the other tree node by node, keeping its shape and colours, and takes
    // over its count; every entry gets a private copy of the bytes.
    entries = other.entries;
}

bool CAudioPreset::sameAs(const CAudioPreset& other) const {
    // With equal counts, finding each name of this preset in the other one rules out extra names
    // there.
    if (name != other.name || entries.count() != other.entries.count()) return false;
    for (auto* node : entries) {
        const auto* match = other.entries.find(node->key());
        if (!match || !(match->value() == node->value())) return false;
    }
    return true;
}

bool CAudioPreset::isEntryActive(const CMemoryBlock& entry, int32_t kind) {
    CMemoryReader reader(entry.data(), entry.size());
    CString definition;
    // The string is read only to reach the storage behind it.
    if (CErrorList* error = reader.readString(definition)) {
        delete error;
        return false;
    }
    CAudioParamFormat format;
    format.elementSize = 1;
    format.dataType = CAudioParamFormat::kReal;
    format.revision = 1;
    CAudioParamStorage storage;
    storage.setFormat(format);
    // The storage refuses other formats, counts beyond the data and values that are not numbers.
    if (CErrorList* error = storage.load(reader)) {
        delete error;
        return false;
    }
    if (storage.groupCount() < 1 || storage.elementCount(0) <= 0) return false;
    const double* row = storage.row(0);
    // Only group 0 counts. A sidechain row is neutral when element i holds i: 0, 1, 2 is inactive,
    // while 0, 0 is active because element 1 holds 0. Other kinds are neutral at 0 after rounding,
    // so 0.4 is inactive and 0.5 active.
    for (int32_t i = 0; i < storage.elementCount(0); ++i) {
        const int32_t value = roundToInt(row[i]);
        if (kind == kSidechain ? value != i : value != 0) return true;
    }
    return false;
}

bool CAudioPreset::isActive(const char* entryName, int32_t kind) const {
    const auto* entry = entries.find(CString(entryName));
    return entry && isEntryActive(entry->value(), kind);
}

bool CAudioPreset::isCompatible(bool allowMidSide, bool allowSidechain) const {
    const bool midSide = isActive("ms-pairs", kMidSide);
    const bool sidechain = isActive("sidechain", kSidechain) || isActive("sidechain-mute", kSidechainMute);
    // An active feature rules the preset out only when it is not allowed; a missing or unreadable
    // entry counts as inactive and passes.
    return !(midSide && !allowMidSide) && !(sidechain && !allowSidechain);
}

} // namespace tml
