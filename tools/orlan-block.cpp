// Checks a compressed block file (a bank or preset file, or a per-user data item): prints its
// identifier, the sizes and the results of the header and data checks. The compressed size is the
// zlib stream's own; bytes after it are reported apart. Exits with 1 and the error text on a
// damaged file, with 2 and the error text on a usage or file error.
//
// The content of a preset ("aprs"), bank ("abnk") or preset list ("alst") block is listed after the
// check: a preset as its name and its entries (name, group count and format of the stored values),
// a bank as "presets: N" and one line per preset with its name and entry count, a list as
// "banks: N" and each bank so. A content that does not read exits with 1 and the error text.
//
//   orlan-block FILE
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"

#include <cstdio>
#include <cstring>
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

// Reads the whole file; an error list when it cannot.
[[nodiscard]] CErrorList* readFile(const char* name, std::vector<unsigned char>& bytes) {
    CFileReader file;
    TML_CHECK(file.open(name, 0));
    int64_t size = 0;
    TML_CHECK(file.getSize(size));
    if (size > INT32_MAX)
        return TML_ERROR(CString::empty(), "@tmlstr_orlanblock_TooLarge %1 is too large.", CString(name));
    bytes.resize(size_t(size));
    if (size > 0) TML_CHECK(file.read(bytes.data(), int(size)));
    return nullptr;
}

// The length of the zlib stream at the start of the n bytes, found by inflating it to its end;
// -1 when the bytes hold no complete, undamaged stream.
long zlibStreamLength(const unsigned char* bytes, size_t n) {
    z_stream zlib;
    std::memset(&zlib, 0, sizeof zlib);
    if (inflateInit(&zlib) != Z_OK) return -1;
    zlib.next_in = const_cast<unsigned char*>(bytes);
    zlib.avail_in = uInt(n);
    unsigned char sink[16384];
    int result;
    do {
        zlib.next_out = sink;
        zlib.avail_out = sizeof sink;
        result = inflate(&zlib, Z_NO_FLUSH);
    } while (result == Z_OK);
    const long length = result == Z_STREAM_END ? long(zlib.total_in) : -1;
    inflateEnd(&zlib);
    return length;
}

std::string text(const CString& s) {
    CString utf8 = s.toUTF8();
    return std::string(utf8.chars8(), size_t(utf8.length()));
}

// One entry: its name, and the group count and format of its stored values (definition name,
// version, element size, data type, group count), fully read to see that they are whole.
void listEntry(const CString& name, const CMemoryBlock& data) {
    CMemoryReader in(data.data(), data.size());
    CString definition;
    int32_t version = 0, elementSize = 0, dataType = 0, groups = 0;
    CErrorList* error = in.readString(definition);
    if (!error) error = in.readInt(version);
    if (!error) error = in.readInt(elementSize);
    if (!error) error = in.readInt(dataType);
    if (!error) error = in.readInt(groups);
    if (!error &&
        (elementSize < 1 || dataType < CAudioParamFormat::kReal || dataType > CAudioParamFormat::kRaw ||
         (dataType != CAudioParamFormat::kReal && elementSize != 1)))
        error = TML_ERROR(CString::empty(), "@tmlstr_orlanblock_Format Unknown format (esize=%1, dtype=%2).",
                          CString::fromInt(elementSize), CString::fromInt(dataType));
    if (!error) {
        // The whole stored form, read as the run-time parameter reads it.
        CAudioParamFormat format;
        format.elementSize = elementSize;
        format.dataType = dataType;
        CAudioParamStorage storage;
        storage.setFormat(format);
        CMemoryReader again(data.data(), data.size());
        error = again.readString(definition);
        if (!error) error = storage.load(again);
    }
    static const char* const types[] = {"real", "string", "raw"};
    if (error) {
        std::printf("  entry %s: %d bytes, damaged: %s\n", text(name).c_str(), data.size(),
                    errorText(error).c_str());
        return;
    }
    std::printf("  entry %s: %d group%s, element size %d, %s (definition %s)\n", text(name).c_str(), groups,
                groups == 1 ? "" : "s", elementSize, types[dataType], text(definition).c_str());
}

void listPreset(const CAudioPreset& preset) {
    std::printf("preset: %s\n", text(preset.name).c_str());
    std::printf("entries: %d\n", preset.entries.count());
    for (auto* entry : preset.entries) listEntry(entry->key(), entry->value());
}

void listBank(const CAudioPresetBank& bank, const char* indent) {
    std::printf("%sbank: %s\n", indent, text(bank.name).c_str());
    std::printf("%spresets: %d\n", indent, bank.count());
    for (int i = 0; i < bank.count(); ++i)
        std::printf("%s  %d: %s (%d entries)\n", indent, i, text(bank.preset(i)->name).c_str(),
                    bank.preset(i)->entries.count());
}

// Lists the content of a preset, bank or list block; 1 when it does not read, else 0.
int listContent(uint32_t identifier, const CMemoryBlock& data) {
    CMemoryReader in(data.data(), data.size());
    CErrorList* error = nullptr;
    if (identifier == CAudioPreset::kBlockId) {
        CAudioPreset preset;
        error = preset.load(in);
        if (!error) listPreset(preset);
    } else if (identifier == CAudioPresetBank::kBlockId) {
        CAudioPresetBank bank;
        error = bank.load(in);
        if (!error) listBank(bank, "");
    } else if (identifier == CAudioPresetBank::kListBlockId) {
        COwnedArray<CAudioPresetBank> banks;
        error = CAudioPresetBank::loadList(in, banks);
        if (!error) {
            std::printf("banks: %d\n", banks.count());
            for (const CAudioPresetBank* bank : banks) listBank(*bank, "  ");
        }
    } else {
        return 0;
    }
    int64_t position = 0, size = 0;
    if (!error) error = in.getPosition(position);
    if (!error) error = in.getSize(size);
    if (!error && position < size)
        std::printf("bytes after the content: %lld\n", (long long)(size - position));
    if (error) {
        std::printf("content: FAILED\n");
        std::fprintf(stderr, "%s\n", errorText(error).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orlan-block FILE\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (CErrorList* error = readFile(argv[1], bytes)) {
        std::fprintf(stderr, "orlan-block: %s\n", errorText(error).c_str());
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
        const long stream = zlibStreamLength(&bytes[12], size_t(size - 12));
        if (stream < 0) {
            std::printf("compressed size: unknown (the %d bytes after the header hold no complete zlib "
                        "stream)\n",
                        size - 12);
        } else {
            std::printf("compressed size: %ld\n", stream);
            if (stream < size - 12) std::printf("bytes after the zlib stream: %ld\n", size - 12 - stream);
        }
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
    return listContent(uint32_t(identifier), data);
}
