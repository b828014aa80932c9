#pragma once
// Reading back a PNG file that a tool wrote: it must decode as an 8-bit RGB picture of the expected
// size (signature, chunk checksums, header, image data inflated to the picture's rows).
#include <cstdint>
#include <string>

namespace orlantools {

// An empty text when the file decodes to width x height, else what is wrong.
std::string checkPng(const std::string& path, int32_t width, int32_t height);

} // namespace orlantools
