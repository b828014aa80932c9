// libFuzzer target: arbitrary bytes read as a preset stream, a bank stream, a preset list, or a
// preset or bank state chunk. The first byte picks the reader. Reading may fail but never read out
// of bounds or make more presets or entries than the bytes can hold; whatever reads successfully
// writes back to a stream that reads again to the same bytes, copies to the same bytes, and goes
// through the routing-compatibility test.
#include "Audio/CAudioPresetBank.h"
#include "Audio/PresetBlocks.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

using namespace tml;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

template <typename T> CMemoryBlock streamOf(const T& record) {
    CMemoryWriteBuffer out;
    require(record.save(out) == nullptr);
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

// A bank with something to resize: three presets with a few entries.
void prepare(CAudioPresetBank& bank) {
    bank.name = "Old";
    for (int i = 0; i < 3; ++i) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = "zz99:Old";
        for (const char* entry : {"ms-pairs", "sidechain", "oversampling"})
            preset->entries.findOrInsert(CString(entry))
                ->value()
                .assign("0123456789abcdefghijklmnopqrstuvwxyz", 36);
    }
}

void checkPreset(const CAudioPreset& preset, int size) {
    require(preset.entries.count() <= size / CAudioPreset::kMinEntryBytes);
    for (bool midSide : {false, true})
        for (bool sidechain : {false, true}) (void)preset.isCompatible(midSide, sidechain);
    const CMemoryBlock form = streamOf(preset);
    CAudioPreset again;
    CMemoryReader back(form.data(), form.size());
    require(again.load(back) == nullptr);
    require(streamOf(again) == form);
    CAudioPreset copy;
    copy.copyFrom(preset);
    require(streamOf(copy) == form);
}

void checkBank(const CAudioPresetBank& bank, int size) {
    require(bank.count() <= size / CAudioPresetBank::kMinPresetBytes);
    for (const CAudioPreset* preset : bank.presets) checkPreset(*preset, size);
    const CMemoryBlock form = streamOf(bank);
    CAudioPresetBank again;
    prepare(again);
    CMemoryReader back(form.data(), form.size());
    require(again.load(back) == nullptr);
    require(streamOf(again) == form);
    CAudioPresetBank copy;
    prepare(copy);
    copy.copyFrom(bank);
    require(streamOf(copy) == form);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    const uint8_t* bytes = data + 1;
    const int rest = int(size - 1);
    CMemoryReader in(bytes, rest);
    switch (data[0] % 5) {
    case 0: {
        CAudioPreset preset;
        if (CErrorList* error = preset.load(in)) {
            delete error;
            require(preset.entries.count() <= rest / CAudioPreset::kMinEntryBytes);
            break;
        }
        checkPreset(preset, rest);
        break;
    }
    case 1: {
        CAudioPresetBank bank;
        prepare(bank);
        if (CErrorList* error = bank.load(in)) {
            delete error;
            require(bank.count() <= 3 || bank.count() <= rest / CAudioPresetBank::kMinPresetBytes);
            break;
        }
        checkBank(bank, rest);
        break;
    }
    case 2: {
        COwnedArray<CAudioPresetBank> banks;
        prepare(*banks.addNew());
        if (CErrorList* error = CAudioPresetBank::loadList(in, banks)) {
            delete error;
            break;
        }
        require(banks.count() <= rest / CAudioPresetBank::kMinPresetBytes);
        for (const CAudioPresetBank* bank : banks) checkBank(*bank, rest);
        CMemoryWriteBuffer out;
        require(CAudioPresetBank::saveList(out, banks) == nullptr);
        break;
    }
    case 3: {
        // State chunks carry a compressed block: the inflated stream can be larger than the input.
        CAudioPreset preset;
        bool loaded = false;
        if (CErrorList* error = preset.loadStateChunk(bytes, rest, loaded)) {
            delete error;
            require(!loaded);
            break;
        }
        require(loaded == (rest > presetblocks::kStateChunkHeaderBytes));
        if (loaded) checkPreset(preset, CInputStream::kMaxDataBytes);
        break;
    }
    default: {
        CAudioPresetBank bank;
        prepare(bank);
        bool loaded = false;
        if (CErrorList* error = bank.loadStateChunk(bytes, rest, loaded)) {
            delete error;
            require(!loaded);
            break;
        }
        require(loaded == (rest > presetblocks::kStateChunkHeaderBytes));
        if (loaded) checkBank(bank, CInputStream::kMaxDataBytes);
        break;
    }
    }
    return 0;
}
