#pragma once
// The outer forms that presets, banks and preset lists share: a stream in one zlib-compressed
// block of its identifier (files, lists, resources), and the host's state chunk, 16 zero bytes
// followed by such a block.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputStream.h"

#include <cstdint>

namespace tml::presetblocks {

// The zero bytes before the block of a state chunk.
constexpr int kStateChunkHeaderBytes = 16;

// Writes the stream that save writes in one compressed block of the identifier.
template <typename Save>
[[nodiscard]] CErrorList* saveInBlock(COutputStream& out, uint32_t identifier, Save&& save) {
    CMemoryWriteBuffer buffer;
    TML_CHECK(save(buffer));
    CMemoryBlock stream;
    buffer.getData(stream, true);
    TML_CHECK(out.writeCompressedData(stream, identifier));
    return nullptr;
}

// Reads one compressed block of the identifier and hands its inflated bytes to load.
template <typename Load>
[[nodiscard]] CErrorList* loadFromBlock(CInputStream& in, uint32_t identifier, Load&& load) {
    CMemoryBlock stream;
    TML_CHECK(in.readCompressedData(stream, identifier));
    CMemoryReader reader(stream.data(), stream.size());
    TML_CHECK(load(reader));
    return nullptr;
}

// Writes a state chunk: the zero bytes, then what saveBlock writes.
template <typename SaveBlock>
[[nodiscard]] CErrorList* saveStateChunk(COutputStream& out, SaveBlock&& saveBlock) {
    const uint8_t zeros[kStateChunkHeaderBytes] = {};
    TML_CHECK(out.write(zeros, kStateChunkHeaderBytes));
    TML_CHECK(saveBlock(out));
    return nullptr;
}

// Reads a state chunk of size bytes: a chunk of no more than the zero bytes is ignored (loaded
// false, no error); otherwise the zero bytes are skipped and loadBlock reads the rest.
template <typename LoadBlock>
[[nodiscard]] CErrorList* loadStateChunk(const void* chunk, int size, bool& loaded, LoadBlock&& loadBlock) {
    loaded = false;
    if (size <= kStateChunkHeaderBytes) return nullptr;
    CMemoryReader reader(chunk, size);
    TML_CHECK(reader.consume(kStateChunkHeaderBytes));
    TML_CHECK(loadBlock(reader));
    loaded = true;
    return nullptr;
}

} // namespace tml::presetblocks
