#pragma once
// Writing pictures as PNG files (8-bit RGB, no interlacing) from 32-bit pixels in the framework's
// memory order (blue, green, red, unused), for people to look at what a window showed.
#include <cstdint>
#include <string>
#include <vector>

namespace tml::pngFile {

// The PNG encoding of width x height pixels whose rows are stride bytes apart; empty when a
// size is not above 0 or the picture is too large to encode.
std::vector<uint8_t> encode(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride);

// Encodes the pixels and replaces the file with them (atomicFile::replace); 0 or the system's
// error code (EINVAL for a picture that cannot be encoded).
int write(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride);

} // namespace tml::pngFile
