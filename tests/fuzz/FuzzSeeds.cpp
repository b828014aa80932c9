// Writes a small seed corpus for the fuzz targets into a folder: valid compressed data blocks of a
// few sizes, a stream of strings and compiled object descriptions.
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FourCC.h"

#include <cstdio>
#include <string>

using namespace tml;

namespace {

// Copies a file as it is.
bool copyFile(const char* from, const std::string& to) {
    FILE* in = std::fopen(from, "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    bool copied = in && out;
    char buffer[4096];
    for (size_t n; copied && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        copied = std::fwrite(buffer, 1, n, out) == n;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) copied = false;
    return copied;
}

bool save(const std::string& path, CMemoryWriteBuffer& buffer) {
    CMemoryBlock block;
    buffer.getData(block, true);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(block.data(), 1, size_t(block.size()), file) == size_t(block.size());
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    const int sizes[] = {0, 1, 33, 300, 5000};
    for (int size : sizes) {
        CMemoryBlock data;
        data.setSize(size);
        for (int i = 0; i < size; ++i) data.data()[i] = uint8_t("attack release "[i % 15] + (i / 97));
        CMemoryWriteBuffer buffer;
        if (CErrorList* error = buffer.writeCompressedData(data, fourCC("abnk"))) {
            CErrorList::logAndDelete(error);
            ++failures;
            continue;
        }
        if (!save(folder + "/block-" + std::to_string(size), buffer)) ++failures;
    }

    CMemoryWriteBuffer strings;
    CString wide;
    wide.makeWide();
    for (unsigned unit : {0x41u, 0xE9u, 0x20ACu, 0xD83Du, 0xDE00u, 0xDC00u}) wide.appendUnit(unit);
    const CString plain("Orlan");
    for (const CString* text : {&CString::empty(), static_cast<const CString*>(&wide), &plain}) {
        if (CErrorList* error = strings.writeString(*text)) {
            CErrorList::logAndDelete(error);
            ++failures;
        }
    }
    if (!save(folder + "/strings", strings)) ++failures;

        // Compiled object descriptions, copied as they are.
#ifdef TML_DESCRIPTION_SEED
    if (!copyFile(TML_DESCRIPTION_SEED, folder + "/description")) ++failures;
#endif
#ifdef TML_OBJECTS_SEED
    if (!copyFile(TML_OBJECTS_SEED, folder + "/objects")) ++failures;
#endif
    return failures ? 1 : 0;
}
