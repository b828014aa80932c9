/*
 * Loads a whole PNG file into memory and answers the first fault as text, or an empty string. One
 * walk over the chunks verifies lengths and checksums while it picks up the size and the
 * compressed data; the size comparison and the inflation follow once the walk has ended.
 */
#include "png-check.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <zlib.h>

namespace orlantools {

namespace {

uint32_t bigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

} // namespace

std::string checkPng(const std::string& path, int32_t width, int32_t height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return "no PNG signature";
    std::vector<uint8_t> data;
    uint32_t w = 0, h = 0;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = bigEndian(&bytes[at]);
        // The loop condition guarantees 12 bytes for length, type and checksum, so this
        // subtraction cannot wrap below zero.
        if (length > bytes.size() - at - 12) return "a chunk runs past the end";
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        const uint8_t* content = &bytes[at + 8];
        // The checksum covers the type and the content but not the length field, hence length + 4
        // bytes from the type on.
        if (uLong(bigEndian(content + length)) !=
            crc32(crc32(0, nullptr, 0), &bytes[at + 4], uInt(length + 4)))
            return "the checksum of chunk " + type + " is wrong";
        if (type == "IHDR" && length >= 13) {
            w = bigEndian(content);
            h = bigEndian(content + 4);
        } else if (type == "IDAT") {
            data.insert(data.end(), content, content + length);
        }
        at += 12 + length;
    }
    if (int64_t(w) != width || int64_t(h) != height)
        return "the size is " + std::to_string(w) + " x " + std::to_string(h) + ", not " +
               std::to_string(width) + " x " + std::to_string(height);
    // A row is one filter byte plus three bytes per pixel, so a 2 x 2 picture needs 14 bytes.
    std::vector<uint8_t> rows(size_t(height) * (1 + size_t(width) * 3));
    uLongf size = uLongf(rows.size());
    if (uncompress(rows.data(), &size, data.data(), uLong(data.size())) != Z_OK || size != rows.size())
        return "the image data does not inflate to the picture's rows";
    return std::string();
}

} // namespace orlantools
