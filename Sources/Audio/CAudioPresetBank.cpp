#include "Audio/CAudioPresetBank.h"

#include "Audio/StreamBudget.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceReader.h"

namespace tml {

namespace {

// Writes the stream that save writes in one compressed block of the identifier.
template <typename Save> CErrorList* saveInBlock(COutputStream& out, uint32_t identifier, Save&& save) {
    CMemoryWriteBuffer buffer;
    TML_CHECK(save(buffer));
    CMemoryBlock stream;
    buffer.getData(stream, true);
    TML_CHECK(out.writeCompressedData(stream, identifier));
    return nullptr;
}

// Reads one compressed block of the identifier and hands its inflated bytes to load.
template <typename Load> CErrorList* loadFromBlock(CInputStream& in, uint32_t identifier, Load&& load) {
    CMemoryBlock stream;
    TML_CHECK(in.readCompressedData(stream, identifier));
    CMemoryReader reader(stream.data(), stream.size());
    TML_CHECK(load(reader));
    return nullptr;
}

} // namespace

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
    if (!fitsInto(count, kMinPresetBytes, left))
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioPresetBank_load_CountError Invalid preset count %1 (%2 bytes left).",
                         CString::fromInt(count), bytesText(left));
    presets.setCount(count);
    for (CAudioPreset* preset : presets) TML_CHECK(preset->load(in));
    return nullptr;
}

CErrorList* CAudioPresetBank::saveBlock(COutputStream& out) const {
    TML_CHECK(saveInBlock(out, kBlockId, [this](COutputStream& stream) { return save(stream); }));
    return nullptr;
}

CErrorList* CAudioPresetBank::loadBlock(CInputStream& in) {
    TML_CHECK(loadFromBlock(in, kBlockId, [this](CPosInputStream& stream) { return load(stream); }));
    return nullptr;
}

CErrorList* CAudioPresetBank::saveStateChunk(COutputStream& out) const {
    const uint8_t zeros[CAudioPreset::kStateChunkHeaderBytes] = {};
    TML_CHECK(out.write(zeros, CAudioPreset::kStateChunkHeaderBytes));
    TML_CHECK(saveBlock(out));
    return nullptr;
}

CErrorList* CAudioPresetBank::loadStateChunk(const void* chunk, int size, bool& loaded) {
    loaded = false;
    if (size <= CAudioPreset::kStateChunkHeaderBytes) return nullptr;
    CMemoryReader reader(chunk, size);
    TML_CHECK(reader.consume(CAudioPreset::kStateChunkHeaderBytes));
    TML_CHECK(loadBlock(reader));
    loaded = true;
    return nullptr;
}

CErrorList* CAudioPresetBank::loadResource(const CString& resourceName) {
    CResourceReader reader;
    TML_CHECK(reader.open(resourceName));
    TML_CHECK(loadBlock(reader));
    return nullptr;
}

void CAudioPresetBank::copyFrom(const CAudioPresetBank& other) {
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
    TML_CHECK(
        saveInBlock(out, kListBlockId, [&banks](COutputStream& stream) { return saveList(stream, banks); }));
    return nullptr;
}

CErrorList* CAudioPresetBank::loadListBlock(CInputStream& in, COwnedArray<CAudioPresetBank>& banks) {
    TML_CHECK(loadFromBlock(in, kListBlockId,
                            [&banks](CPosInputStream& stream) { return loadList(stream, banks); }));
    return nullptr;
}

} // namespace tml
