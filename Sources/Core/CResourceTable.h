#pragma once
// The table of the blobs that the library carries in its read-only data. Each blob is its byte
// count n as 4 bytes least significant first, followed by the n bytes; the table ends with the row
// {null, ""}.
//
// The rows are generated at build time (tools/orlan-pack, cmake/TmlResources.cmake) as assembler
// that defines tml_resource_table. The library holds a weak default table with the end row alone,
// so a program that links no generated table has no embedded resources, and one that links its
// own (the plug-in, a test program) replaces the default with it.
#include <cstdint>

namespace tml {

struct CResourceTableEntry {
    const uint8_t* blob; // null in the end row
    const char* name;    // "" in the end row
};

} // namespace tml

extern "C" const tml::CResourceTableEntry tml_resource_table[];
