/*
 * Stores and restores a bank of presets in nested layers: the plain stream, that stream in a
 * compressed block, and the block behind a state chunk's zero bytes. Each outer form hands the
 * next inner one to presetblocks as a callback, so the bank's own layout is known to save and load
 * alone. Errors travel up as returned pointers, with null for success, and the first one ends the
 * work. The static list functions repeat the scheme for an array of banks.
 */
#include "Audio/CAudioPresetBank.h"

#include "Audio/PresetBlocks.h"
#include "Audio/StreamBudget.h"
#include "Core/CResourceReader.h"

namespace tml {

CErrorList* CAudioPresetBank::save(COutputStream& out) const {
    TML_CHECK(out.writeString(name));
    TML_CHECK(out.writeInt(presets.count()));
    for (const CAudioPreset* preset : presets) TML_CHECK(preset->save(out));
    return nullptr;
}

CErrorList* CAudioPresetBank::load(CPosInputStream& in) {
    TML_CHECK(in.readString(name));
    int32_t count;
    TML_CHECK(in.readInt(count));
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // With 20 bytes left and 8 as the least a preset takes, at most 2 presets can follow, so a
    // count of 3 is refused here and setCount never sees it.
    if (!fitsInto(count, kMinPresetBytes, left))
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioPresetBank_load_CountError Invalid preset count %1 (%2 bytes left).",
                         CString::fromInt(count), bytesText(left));
    presets.setCount(count);
    for (CAudioPreset* preset : presets) TML_CHECK(preset->load(in));
    return nullptr;
}

CErrorList* CAudioPresetBank::saveBlock(COutputStream& out) const {
    return presetblocks::saveInBlock(out, kBlockId, [this](COutputStream& stream) { return save(stream); });
}

CErrorList* CAudioPresetBank::loadBlock(CInputStream& in) {
    return presetblocks::loadFromBlock(in, kBlockId,
                                       [this](CPosInputStream& stream) { return load(stream); });
}

CErrorList* CAudioPresetBank::saveStateChunk(COutputStream& out) const {
    // Wraps saveBlock rather than save, so a complete "abnk" block follows the zero bytes, which
    // is what loadStateChunk passes on to loadBlock.
    return presetblocks::saveStateChunk(out, [this](COutputStream& stream) { return saveBlock(stream); });
}

CErrorList* CAudioPresetBank::loadStateChunk(const void* chunk, int size, bool& loaded) {
    return presetblocks::loadStateChunk(chunk, size, loaded,
                                        [this](CInputStream& stream) { return loadBlock(stream); });
}

CErrorList* CAudioPresetBank::loadResource(const CString& resourceName) {
    CResourceReader reader;
    TML_CHECK(reader.open(resourceName));
    TML_CHECK(loadBlock(reader));
    return nullptr;
}

void CAudioPresetBank::copyFrom(const CAudioPresetBank& other) {
    // For a self-copy source and target are the same list, so there is nothing to do.
    if (this == &other) return;
    name = other.name;
    presets.setCount(other.count());
    for (int i = 0; i < other.count(); ++i) presets[i]->copyFrom(*other.presets[i]);
}

CErrorList* CAudioPresetBank::saveList(COutputStream& out, const COwnedArray<CAudioPresetBank>& banks) {
    TML_CHECK(out.writeInt(banks.count()));
    for (const CAudioPresetBank* bank : banks) TML_CHECK(bank->save(out));
    return nullptr;
}

CErrorList* CAudioPresetBank::loadList(CPosInputStream& in, COwnedArray<CAudioPresetBank>& banks) {
    int32_t count;
    TML_CHECK(in.readInt(count));
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // An empty bank is as small as an empty preset, a name's count plus one more count, so the
    // same 8-byte minimum bounds the banks.
    if (!fitsInto(count, kMinPresetBytes, left))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioPresetBank_loadList_CountError Invalid bank count %1 (%2 bytes left).",
            CString::fromInt(count), bytesText(left));
    banks.setCount(count);
    for (CAudioPresetBank* bank : banks) TML_CHECK(bank->load(in));
    return nullptr;
}

CErrorList* CAudioPresetBank::saveListBlock(COutputStream& out, const COwnedArray<CAudioPresetBank>& banks) {
    TML_CHECK(presetblocks::saveInBlock(out, kListBlockId,
                                        [&banks](COutputStream& stream) { return saveList(stream, banks); }));
    return nullptr;
}

CErrorList* CAudioPresetBank::loadListBlock(CInputStream& in, COwnedArray<CAudioPresetBank>& banks) {
    TML_CHECK(presetblocks::loadFromBlock(
        in, kListBlockId, [&banks](CPosInputStream& stream) { return loadList(stream, banks); }));
    return nullptr;
}

} // namespace tml
