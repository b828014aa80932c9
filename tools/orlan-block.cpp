// Checks a compressed block file (a bank or preset file, or a per-user data item): prints its
// identifier, the sizes and the results of the header and data checks. Exits with 1 and the error
// text on a damaged file, with 2 on a usage or file error.
//
//   orlan-block FILE
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

using namespace tml;

namespace {

std::string errorText(CErrorList* list) {
    CString text;
    CErrorList::takeText(list, text, false);
    CString utf8 = text.toUTF8();
    std::string s(utf8.chars8(), size_t(utf8.length()));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orlan-block FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "orlan-block: cannot open %s\n", argv[1]);
        return 2;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() > size_t(INT32_MAX)) {
        std::fprintf(stderr, "orlan-block: %s is too large\n", argv[1]);
        return 2;
    }
    const int size = int(bytes.size());

    // The identifier is whatever the block starts with; the full check then expects it.
    CMemoryReader header(bytes.data(), size);
    int32_t identifier = 0;
    if (CErrorList* error = header.readInt(identifier)) {
        std::printf("check: FAILED\n");
        std::fprintf(stderr, "%s\n", errorText(error).c_str());
        return 1;
    }
    std::string code;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = bytes[size_t(i)];
        code += c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    std::printf("identifier: %s (0x%08X)\n", code.c_str(), unsigned(identifier));
    if (size >= 8) std::printf("uncompressed size: %d\n", int32_t(le32(&bytes[4])));
    if (size >= 12) {
        std::printf("compressed size: %d\n", size - 12);
        const uint32_t stored = le32(&bytes[8]);
        const uint32_t computed = uint32_t(adler32(1, &bytes[4], 4));
        std::printf("header checksum: %s (stored 0x%08X, computed 0x%08X)\n",
                    stored == computed ? "ok" : "FAILED", stored, computed);
    }

    CMemoryReader in(bytes.data(), size);
    CMemoryBlock data;
    if (CErrorList* error = in.readCompressedData(data, uint32_t(identifier))) {
        std::printf("check: FAILED\n");
        std::fprintf(stderr, "%s\n", errorText(error).c_str());
        return 1;
    }
    std::printf("data: %d bytes, adler32 0x%08X\n", data.size(),
                unsigned(adler32(1, data.size() ? data.data() : nullptr, uInt(data.size()))));
    std::printf("check: ok\n");
    return 0;
}
