// Runs the built orlan-block tool on block files written here.
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FourCC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tml;

namespace {

using Bytes = std::vector<unsigned char>;

// Each test gets a temporary directory of its own. It writes its block file there with writeFile,
// hands the path to run, and compares the exit code and the two captured output streams with
// literal text. TearDown deletes the directory with all it holds.
class OrlanBlockTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and m_dir must be set after the call.
        char pattern[] = "/tmp/orlan-block-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = m_dir + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    struct Result {
        int status;
        std::string out, err;
    };
    Result run(const std::string& path) {
        // The captures lie beside the input files, so no test may name an input "stdout" or
        // "stderr": the shell empties both before the tool starts. A second run in the same test
        // overwrites them.
        const std::string out = m_dir + "/stdout", err = m_dir + "/stderr";
        // The quotes let a path with spaces through as one argument; a path holding a single quote
        // would end the argument early.
        const std::string command = std::string(ORLAN_BLOCK_TOOL) + " '" + path + "' >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        auto slurp = [](const std::string& p) {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        // std::system returns a wait status, not an exit code, so WEXITSTATUS has to extract it.
        // The value -1 stands for a command that did not exit normally and matches none of the
        // codes the tests expect, which are 0, 1 and 2.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    std::string m_dir;
};

// Builds a complete compressed block in memory. The text has 16 characters, so i % 16 stays off
// its terminating zero, and its repetition gives zlib something to compress. Writing returns null
// on success; EXPECT is used because the ASSERT macros cannot leave a function that returns a
// value.
Bytes block(uint32_t identifier, int size) {
    Bytes data(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) data[size_t(i)] = (unsigned char)("gain ratio knee "[i % 16]);
    CMemoryBlock memory;
    memory.assign(data.data(), size);
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(buffer.writeCompressedData(memory, identifier), nullptr);
    CMemoryBlock content;
    buffer.getData(content, true);
    return Bytes(content.data(), content.data() + content.size());
}

// Runs any saving function against a fresh buffer and returns the bytes it wrote. The callable
// must return an error list, with null meaning success; a failure is recorded but the bytes are
// still returned.
template <typename Save> Bytes written(Save&& save) {
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(save(buffer), nullptr);
    CMemoryBlock content;
    buffer.getData(content, true);
    return Bytes(content.data(), content.data() + content.size());
}

// An entry as a run-time parameter stores it: definition name, then groups of values.
void setEntry(CAudioPreset& preset, const char* name, int32_t elementSize, int32_t dataType, int groups) {
    CAudioParamStorage storage;
    CAudioParamFormat format;
    format.elementSize = elementSize;
    format.dataType = dataType;
    storage.setFormat(format);
    storage.setGroupCount(groups);
    // The entry "threshold" thus begins with the string "audio.threshold", the name the tool is
    // later expected to print as its definition.
    const Bytes bytes = written([&](CMemoryWriteBuffer& out) {
        // The values are saved if the name went in without an error; otherwise the first error is
        // passed on for written to report.
        CErrorList* error = out.writeString(CString((std::string("audio.") + name).c_str()));
        return error ? error : storage.save(out, -1);
    });
    preset.entries.findOrInsert(CString(name))->value().assign(bytes.data(), int(bytes.size()));
}

// Fills a bank with two presets of three entries and one entry. The three are inserted as
// threshold, io-params.group-names, band, while the listing is expected to begin with band, so a
// tool that printed them in insertion order would fail.
void fill(CAudioPresetBank& bank) {
    bank.name = "Factory ROM";
    CAudioPreset* first = bank.addPreset();
    first->name = "zz99:Default";
    setEntry(*first, "threshold", 1, CAudioParamFormat::kReal, 8);
    setEntry(*first, "io-params.group-names", 1, CAudioParamFormat::kString, 1);
    setEntry(*first, "band", 3, CAudioParamFormat::kReal, 2);
    bank.addPreset()->name = "zz99:Drum Slam";
    setEntry(*bank.preset(1), "ratio", 1, CAudioParamFormat::kReal, 1);
}

} // namespace

TEST_F(OrlanBlockTool, ListsPresetsBanksAndLists) {
    CAudioPresetBank bank;
    fill(bank);
    Result r =
        run(writeFile("Factory.cbf", written([&](CMemoryWriteBuffer& out) { return bank.saveBlock(out); })));
    EXPECT_EQ(r.status, 0) << r.err;
    // Matching one unbroken string checks the order of the lines and that nothing stands between
    // them, while the header lines before "check: ok" stay free. The entry count has no singular
    // form, hence "1 entries".
    EXPECT_NE(r.out.find("check: ok\nbank: Factory ROM\npresets: 2\n  0: zz99:Default (3 entries)\n"
                         "  1: zz99:Drum Slam (1 entries)\n"),
              std::string::npos)
        << r.out;

    r = run(writeFile("Default.cpf",
                      written([&](CMemoryWriteBuffer& out) { return bank.preset(0)->saveBlock(out); })));
    EXPECT_EQ(r.status, 0) << r.err;
    // Unlike the entry counts, the group counts do have a singular: "1 group" beside "2 groups".
    // The numbers go back to fill, where band has element size 3 and 2 groups.
    EXPECT_NE(r.out.find("check: ok\npreset: zz99:Default\nentries: 3\n"
                         "  entry band: 2 groups, element size 3, real (definition audio.band)\n"
                         "  entry io-params.group-names: 1 group, element size 1, string (definition "
                         "audio.io-params.group-names)\n"
                         "  entry threshold: 8 groups, element size 1, real (definition audio.threshold)\n"),
              std::string::npos)
        << r.out;

    COwnedArray<CAudioPresetBank> banks;
    fill(*banks.addNew());
    // A bank without presets must still be listed, with a count of 0 and no lines below it.
    banks.addNew()->name = "Empty";
    // The name "list" has no extension, so it says nothing about what the file holds. Each line of
    // a bank is expected two spaces deeper here than when the bank stands alone.
    r = run(writeFile("list", written([&](CMemoryWriteBuffer& out) {
                          return CAudioPresetBank::saveListBlock(out, banks);
                      })));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("check: ok\nbanks: 2\n  bank: Factory ROM\n  presets: 2\n    0: zz99:Default (3 "
                         "entries)\n    1: zz99:Drum Slam (1 entries)\n  bank: Empty\n  presets: 0\n"),
              std::string::npos)
        << r.out;
}

TEST_F(OrlanBlockTool, DamagedContentFails) {
    // A whole block whose bank stream claims more presets than it holds.
    CMemoryBlock hostile;
    // The stream is the name "B" and the count 1000 with nothing after it, which is why the
    // expected message speaks of 0 bytes left.
    const Bytes stream = written([](CMemoryWriteBuffer& out) {
        CErrorList* error = out.writeString(CString("B"));
        return error ? error : out.writeInt(1000);
    });
    hostile.assign(stream.data(), int(stream.size()));
    // Wrapping the bad stream with writeCompressedData gives it a valid header and zlib stream.
    // The block check therefore passes and the failure comes from reading the content.
    Result r = run(writeFile("hostile.cbf", written([&](CMemoryWriteBuffer& out) {
                                 return out.writeCompressedData(hostile, fourCC("abnk"));
                             })));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("check: ok\ncontent: FAILED\n"), std::string::npos) << r.out;
    // Calling rfind with position 0 can match at the start of the text and nowhere else, so a
    // result of 0 means "begins with". Whatever follows the message is left open.
    EXPECT_EQ(r.err.rfind("Invalid preset count 1000 (0 bytes left).", 0), 0u) << r.err;

    // An entry whose stored values are damaged is listed as such.
    CAudioPreset preset;
    // The 21 bytes below are the 4-byte number 1, the letter x, and the 4-byte numbers 1, 1, 0 and
    // 5, lowest byte first: 4 + 1 + 16. The 5 is read as a group count with nothing behind it. The
    // length is passed explicitly because the data contains zeros.
    preset.name = "zz99:P";
    preset.entries.findOrInsert(CString("cut"))
        ->value()
        .assign("\1\0\0\0x\1\0\0\0\1\0\0\0\0\0\0\0\5\0\0\0", 21);
    r = run(
        writeFile("damaged.cpf", written([&](CMemoryWriteBuffer& out) { return preset.saveBlock(out); })));
    // One damaged entry does not fail the run: the exit code stays 0, whereas the damaged bank
    // stream above gave 1.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  entry cut: 21 bytes, damaged: Invalid group count 5 (0 bytes left).\n"),
              std::string::npos)
        << r.out;
}

TEST_F(OrlanBlockTool, ReportsAGoodBlock) {
    const Bytes good = block(fourCC("dstr"), 1000);
    const Result r = run(writeFile("item", good));
    EXPECT_EQ(r.status, 0) << r.err;
    // The number shows the byte order of the identifier: the first letter, d (0x64), is in the
    // lowest byte and the last, r (0x72), in the highest.
    EXPECT_NE(r.out.find("identifier: dstr (0x72747364)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("uncompressed size: 1000\n"), std::string::npos) << r.out;
    // The header takes 12 bytes and the rest of the block is the zlib stream, so the size is
    // derived from the block instead of being fixed to what one zlib release produces.
    EXPECT_NE(r.out.find("compressed size: " + std::to_string(good.size() - 12) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("header checksum: ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("check: ok\n"), std::string::npos) << r.out;
    // The line about following bytes must be absent when there are none, not printed with a count
    // of 0.
    EXPECT_EQ(r.out.find("after the zlib stream"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(OrlanBlockTool, TheCompressedSizeIsTheZlibStreamsOwn) {
    // Bytes after the zlib stream are not part of it: the block still reads, and they are counted
    // apart.
    const Bytes good = block(fourCC("dstr"), 5000);
    Bytes followed = good;
    followed.insert(followed.end(), 300, 0xAA);
    Result r = run(writeFile("followed", followed));
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected size comes from the block before the 300 bytes were added. A tool that took
    // everything after the header would print 300 more.
    EXPECT_NE(r.out.find("compressed size: " + std::to_string(good.size() - 12) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("bytes after the zlib stream: 300\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("check: ok\n"), std::string::npos) << r.out;

    // A stream without its end has no size of its own.
    const Bytes cut(good.begin(), good.end() - 3);
    // A zlib stream ends with a 4-byte checksum, so cutting 3 bytes leaves it unfinished. The tool
    // then has to state how many bytes follow the header instead of giving a size.
    r = run(writeFile("cut", cut));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("compressed size: unknown (the " + std::to_string(cut.size() - 12) +
                         " bytes after the header hold no complete zlib stream)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(OrlanBlockTool, FileErrorsExitWithTwoAndTheErrorText) {
    // The first case opens a directory and the second a name that does not exist; 21 and 2 are the
    // Linux error numbers for these. The table uses m_dir, so it is built anew in the test body.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {m_dir, "orlan-block: Unable to open file '" + m_dir + "' for reading (error 21, flags 0).\n"},
        {m_dir + "/missing",
         "orlan-block: Unable to open file '" + m_dir + "/missing' for reading (error 2, flags 0).\n"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.path);
        // Exit code 2 keeps a file that cannot be read apart from a damaged one, which gives 1.
        // Here the error text is compared whole and standard output must be empty.
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_EQ(r.err, c.error) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
    }
}

TEST_F(OrlanBlockTool, FailsOnDamagedBlocks) {
    const Bytes good = block(fourCC("abnk"), 1000);
    Bytes flipped = good;
    // The middle of the block is meant to fall behind the 12-byte header, so that the damage is
    // met while inflating.
    flipped[good.size() / 2] ^= 0x08;
    Bytes header = good;
    // Byte 5 lies within the 12-byte header, so the checksum error is expected before anything is
    // inflated.
    header[5] ^= 0x01;
    const struct {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"flipped.cbf", flipped, "zlib inflate error"},
        {"truncated.cbf", Bytes(good.begin(), good.end() - 3), "Premature end of file."},
        {"header.cpf", header, "Invalid CRC encountered when reading compressed data"},
        {"short.cpf", Bytes{'a', 'b'},
         "Premature end of memory resource while reading (pos 0, count 4, size 2)."},
    };
    for (const auto& c : cases) {
        // The short case holds 2 bytes, so the very first read of 4 fails at position 0, as its
        // message says. In every case the failed check is also noted on standard output.
        const Result r = run(writeFile(c.name, c.bytes));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.out.find("check: FAILED"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << c.name << ": " << r.err;
    }
}
