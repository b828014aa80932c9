/*
 * Builds a whole PNG in memory, then hands it to the atomic file replacement. The pixel rows
 * become one buffer of unfiltered RGB rows, which zlib deflates in a single call and which goes
 * out as one data chunk between the header and end chunks. A refused picture or a failed
 * compression yields an empty vector, which write turns into an error code before the file is
 * touched.
 */
#include "Platform/PngFile.h"

#include "Platform/AtomicFile.h"

#include <cerrno>
#include <zlib.h>

namespace tml::pngFile {

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// A chunk: its length, its type and data, and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    putBigEndian(out, uint32_t(size));
    // Taken after the length is appended, so that the CRC below leaves the length out.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + start, uInt(out.size() - start));
    putBigEndian(out, uint32_t(crc));
}

} // namespace

std::vector<uint8_t> encode(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) {
    if (width <= 0 || height <= 0 || !pixels || stride < width * 4) return {};
    // Each row is its filter byte (0: none) and the RGB bytes; zlib takes at most 4 GiB at once.
    const uint64_t rowBytes = uint64_t(width) * 3 + 1;
    const uint64_t rawSize = rowBytes * uint64_t(height);
    // 1920 x 1080 gives rows of 5761 bytes and 6221880 in all; the limit of 2147483647 keeps the
    // sizes within zlib's and the chunk's 32-bit fields, even if the data grows when packed.
    if (rawSize > 0xFFFFFFFFu / 2) return {};
    std::vector<uint8_t> raw(static_cast<size_t>(rawSize));
    uint8_t* to = raw.data();
    for (int32_t y = 0; y < height; ++y) {
        // Widened before multiplying, since the offset of a late row can exceed 32 bits.
        const uint8_t* from = pixels + int64_t(y) * stride;
        *to++ = 0;
        for (int32_t x = 0; x < width; ++x, from += 4) {
            *to++ = from[2];
            *to++ = from[1];
            *to++ = from[0];
        }
    }
    // Goes in as the capacity of packed and comes back as the bytes used, so the data chunk takes
    // packedSize and not packed.size().
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) return {};

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, uint32_t(width));
    putBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filters of method 0, no interlace
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", packed.data(), packedSize);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

int write(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) {
    const std::vector<uint8_t> bytes = encode(width, height, pixels, stride);
    if (bytes.empty()) return EINVAL;
    return atomicFile::replace(path, bytes.data(), bytes.size());
}

} // namespace tml::pngFile
