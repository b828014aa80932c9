#pragma once
// A preset bank: a named, ordered list of presets, which it owns and deletes last first.
//
// Bank stream: string name, int32 preset count M, then the M preset streams in list order. Outer
// forms: a bank file (and the factory bank resource) holds one "abnk" compressed block of the
// stream; a bank state chunk is 16 zero bytes followed by that block; a preset list is one "alst"
// block holding int32 N and then N bank streams.
//
// Counts read from a stream are checked against the bytes the stream still holds before the list
// is resized.
#include "Audio/CAudioPreset.h"
#include "Core/COwnedArray.h"

namespace tml {

class CAudioPresetBank {
public:
    TML_POOL_OBJECT

    static constexpr uint32_t kBlockId = fourCC("abnk");
    static constexpr uint32_t kListBlockId = fourCC("alst");
    // The fewest bytes one preset (or one bank) takes in a stream: a name's count and a count.
    static constexpr int kMinPresetBytes = 8;

    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;

    int count() const { return presets.count(); }
    CAudioPreset* preset(int index) const { return presets[index]; }

    // Writes the bank stream; stops at the first failure.
    [[nodiscard]] CErrorList* save(COutputStream& out) const;
    // Replaces name and presets from a bank stream: the list is resized to the stream's count
    // (surplus presets deleted from the end, new empty ones appended; the others keep their
    // objects), then each preset is loaded in order. A count that is negative or larger than the
    // bytes left can hold fails with "Invalid preset count %1 (%2 bytes left)." before the list is
    // touched. A later failure leaves the new name and size, the presets read so far, one preset
    // half read and the rest as they were.
    [[nodiscard]] CErrorList* load(CPosInputStream& in);

    // The bank stream in one "abnk" compressed block (a bank file).
    [[nodiscard]] CErrorList* saveBlock(COutputStream& out) const;
    [[nodiscard]] CErrorList* loadBlock(CInputStream& in);
    // A state chunk: 16 zero bytes, then the "abnk" block.
    [[nodiscard]] CErrorList* saveStateChunk(COutputStream& out) const;
    // Reads a state chunk as CAudioPreset::loadStateChunk does, expecting an "abnk" block.
    [[nodiscard]] CErrorList* loadStateChunk(const void* chunk, int size, bool& loaded);
    // Loads from a named resource (embedded, else a file) holding one "abnk" block.
    [[nodiscard]] CErrorList* loadResource(const CString& resourceName);

    // Makes this bank an independent copy of other (its list resized as load resizes it).
    void copyFrom(const CAudioPresetBank& other);
    // Appends a new empty preset and returns it.
    CAudioPreset* addPreset() { return presets.addNew(); }

    // A preset list: int32 bank count, then the bank streams. Loading replaces the banks (the list
    // resized as a bank's presets are); a count that is negative or larger than the bytes left can
    // hold fails with "Invalid bank count %1 (%2 bytes left)." before the list is touched.
    [[nodiscard]] static CErrorList* saveList(COutputStream& out, const COwnedArray<CAudioPresetBank>& banks);
    [[nodiscard]] static CErrorList* loadList(CPosInputStream& in, COwnedArray<CAudioPresetBank>& banks);
    // A preset list in one "alst" compressed block.
    [[nodiscard]] static CErrorList* saveListBlock(COutputStream& out,
                                                   const COwnedArray<CAudioPresetBank>& banks);
    [[nodiscard]] static CErrorList* loadListBlock(CInputStream& in, COwnedArray<CAudioPresetBank>& banks);

    COwnedArray<CAudioPreset> presets;
    CString name;
};

} // namespace tml
