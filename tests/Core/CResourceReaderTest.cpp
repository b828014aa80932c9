/*
 * Checks how named resources are found in the table linked into the program, read through
 * CResourceReader and turned into data sets. A name found in CResourceMap is read in place from
 * memory, and other names are opened as files, relative ones in the fall-back folder if one is
 * set. The map and that folder are static state shared by the whole process, so the fixture resets
 * both around each test. CIntegerSet is a small data set that runs the load and write paths of
 * CDataSet, and le() builds the bytes it is expected to read or write.
 */
#include "Core/CResourceReader.h"
#include "Core/CDataSet.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceMap.h"
#include "Core/FourCC.h"
#include "Core/Log.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace tml;
using namespace tml::filetest;

namespace {

// What the test program's own table holds (tests/CMakeLists.txt packs it from fixtures).
const std::string kGreeting = "Hello, embedded world!\n";

// Each test starts from the linked table alone and leaves the map and the fall-back as it found
// them.
class ResourceTest : public ::testing::Test {
protected:
    // Clearing first matters because one test fills the map with rows of its own, and those must
    // not mix with the linked ones.
    void SetUp() override {
        CResourceMap::clear();
        CResourceMap::fillFromLinkedTable();
    }
    // The folder that a test sets here is a local of its body, so the setting must not outlive the
    // test.
    void TearDown() override {
        CResourceMap::clear();
        CResourceReader::setFallbackFolder(CString());
    }
};

// Asks for the whole size in a single read, so the stream must still stand at its start; after a
// partial read the request would run past the end.
std::string readAll(CPosInputStream& in) {
    int64_t size = 0;
    EXPECT_EQ(takeMessage(in.getSize(size)), "");
    std::string bytes(size_t(size), '\0');
    EXPECT_EQ(takeMessage(in.read(bytes.data(), int(size))), "");
    return bytes;
}

// Keeps the log lines as UTF-8 so that they compare with plain literals. It lives on the stack of
// a test, so it has to be unregistered before that test returns.
class CapturingListener : public CLogListener {
public:
    std::vector<std::string> lines;
    void onLogLine(const CString& line) override { lines.push_back(utf8(line)); }
};

// A data set of the tests: version 1, a count, then that many integers.
class CIntegerSet : public CDataSet {
public:
    std::vector<int32_t> values;

    uint32_t getTypeId() const override { return fourCC("ints"); }
    // Clears the old values first, so a set that is loaded twice holds just the second content.
    // When reading fails part way, the values read so far stay in the set.
    CErrorList* read(CInputStream& in) override {
        values.clear();
        int32_t version = 0, count = 0;
        TML_CHECK(in.readInt(version));
        if (version != 1)
            return TML_ERROR(CString::empty(), "@tmlstr_CIntegerSet_read_Version Unknown version %1.",
                             CString::fromInt(version));
        TML_CHECK(in.readInt(count));
        // The count comes from the input, so it is checked against the bytes left, at 4 per
        // integer, before memory is reserved for it. A count of 0x7FFFFFFF would otherwise ask for
        // about 8 GB.
        TML_CHECK(checkCount(in, count, 4));
        values.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            TML_CHECK(in.readInt(v));
            values.push_back(v);
        }
        return nullptr;
    }
    // Must keep the order that read() expects: version, count, then the values.
    CErrorList* write(COutputStream& out) const override {
        TML_CHECK(out.writeInt(1));
        TML_CHECK(out.writeInt(int32_t(values.size())));
        for (int32_t v : values) TML_CHECK(out.writeInt(v));
        return nullptr;
    }
};

// Builds little-endian bytes by shifting, whatever the byte order of the host. The cast to
// unsigned keeps the bit pattern of negative numbers: -20 becomes EC FF FF FF.
std::string le(std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8) out += char((uint32_t(v) >> shift) & 0xFF);
    return out;
}

// The length is passed along because the texts from le() contain zero bytes, which would end a C
// string early.
CMemoryBlock bytesBlock(const std::string& bytes) {
    CMemoryBlock block;
    block.assign(bytes.data(), int(bytes.size()));
    return block;
}

} // namespace

TEST_F(ResourceTest, TheLinkedTableIsTheProgramsOwn) {
    // The rows as the build packed them, ended by the end row; every row is in the map.
    EXPECT_STREQ(tml_resource_table[0].name, "Fixtures/Greeting.txt");
    // The end row is recognised by its null blob, not by its empty name.
    int rows = 0;
    while (tml_resource_table[rows].blob) ++rows;
    EXPECT_STREQ(tml_resource_table[rows].name, "");
    EXPECT_GE(rows, 3);
    // Equal numbers also mean that no name occurs twice and no row was refused, since either would
    // leave fewer entries in the map than rows in the table.
    EXPECT_EQ(CResourceMap::count(), rows);
    CResourceData data;
    ASSERT_TRUE(CResourceMap::find("Fixtures/Greeting.txt", data));
    // A blob starts with its size in 4 bytes, and the map hands out the address just behind them.
    EXPECT_EQ(data.data, tml_resource_table[0].blob + 4);
    EXPECT_EQ(data.size, int32_t(kGreeting.size()));
}

TEST_F(ResourceTest, EmbeddedResourcesAreReadInPlace) {
    CResourceReader reader;
    ASSERT_EQ(takeMessage(reader.open("Fixtures/Greeting.txt")), "");
    CResourceData data;
    ASSERT_TRUE(CResourceMap::find("Fixtures/Greeting.txt", data));
    // The same address as in the map shows that the reader did not copy the bytes. It is compared
    // before reading, since the pointer is null once all is read.
    EXPECT_EQ(reader.getDataPointer(), data.data);
    EXPECT_EQ(readAll(reader), kGreeting);
    EXPECT_EQ(reader.getDataPointer(), nullptr);

    // Names are taken as written, "../../../" included.
    ASSERT_EQ(takeMessage(reader.open("../../../Fixtures/values.set")), "");
    EXPECT_EQ(readAll(reader), le({1, 3, 10, -20, 30}));

    ASSERT_EQ(takeMessage(reader.open("Fixtures/Empty.bin")), "");
    // Starts at -1 so that the 0 below must have been written by getSize().
    int64_t size = -1;
    ASSERT_EQ(takeMessage(reader.getSize(size)), "");
    EXPECT_EQ(size, 0);
    // An empty resource is at its end as soon as it is opened, so it gives null like one that was
    // read through.
    EXPECT_EQ(reader.getDataPointer(), nullptr);
}

TEST_F(ResourceTest, ReadingPastAnEmbeddedEndFailsWithTheMemoryReadersMessage) {
    CResourceReader reader;
    ASSERT_EQ(takeMessage(reader.open("Fixtures/Greeting.txt")), "");
    const int size = int(kGreeting.size());
    // Two bytes are left and four are asked for. The text has 23 bytes, so the message names
    // position 21, count 4 and size 23.
    ASSERT_EQ(takeMessage(reader.setPosition(size - 2)), "");
    char buffer[8];
    CErrorList* error = reader.read(buffer, 4);
    ASSERT_NE(error, nullptr);
    std::vector<std::string> entries = takeEntries(error);
    EXPECT_EQ(entries[0], "Premature end of memory resource while reading (pos " + std::to_string(size - 2) +
                              ", count 4, size " + std::to_string(size) + ").");
    // The reader adds its own location to the memory reader's.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[2].find("CResourceReader.cpp( "), std::string::npos) << entries[2];
    // A read that fails takes nothing: the position is still where setPosition() put it, not at
    // the end.
    int64_t position = 0;
    ASSERT_EQ(takeMessage(reader.getPosition(position)), "");
    EXPECT_EQ(position, size - 2);
}

TEST_F(ResourceTest, NamesThatAreNotEmbeddedOpenFiles) {
    ScratchFolder dir;
    writeFile(dir / "fixtures/greeting.txt", "from the file");
    writeFile(dir / "plain.txt", "plain");

    CResourceReader reader;
    // Case counts: the lower-case name is a file in the fall-back folder.
    CResourceReader::setFallbackFolder(dir.path().c_str());
    ASSERT_EQ(takeMessage(reader.open("fixtures/greeting.txt")), "");
    // A null pointer right after opening tells a file from a non-empty embedded resource.
    EXPECT_EQ(reader.getDataPointer(), nullptr);
    EXPECT_EQ(readAll(reader), "from the file");
    // An absolute name is taken as it stands.
    ASSERT_EQ(takeMessage(reader.open((dir / "plain.txt").c_str())), "");
    EXPECT_EQ(readAll(reader), "plain");

    // Without a fall-back folder, a relative name is relative to the working directory.
    CResourceReader::setFallbackFolder(CString());
    // With a null buffer getcwd() allocates the text itself, hence the free() below.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The error is kept and checked only after the working directory is restored. An ASSERT at
    // this point would leave the test with the process still inside the scratch folder.
    CErrorList* error = reader.open("plain.txt");
    std::string content = error ? "" : readAll(reader);
    ASSERT_EQ(::chdir(cwd), 0);
    std::free(cwd);
    EXPECT_EQ(takeMessage(error), "");
    EXPECT_EQ(content, "plain");
}

TEST_F(ResourceTest, NamesThatAreNowhereFailWithTheFileReadersMessage) {
    CResourceReader reader;
    // Error 2 is ENOENT. The entries are the message followed by one location for each reader the
    // error passed through.
    std::vector<std::string> entries = takeEntries(reader.open("Fixtures/Nothing.txt"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Unable to open file 'Fixtures/Nothing.txt' for reading (error 2, flags 0).");
    EXPECT_NE(entries[1].find("CFileReader.cpp( "), std::string::npos) << entries[1];
    EXPECT_NE(entries[2].find("CResourceReader.cpp( "), std::string::npos) << entries[2];
    // The failed file stays the inner stream; reading it fails too.
    char byte;
    // Error 9 is EBADF: the file reader has no open file behind it, and its name is empty.
    EXPECT_EQ(takeMessage(reader.read(&byte, 1)), "Unable to read from file '' (error 9).");

    EXPECT_EQ(takeMessage(reader.open("")), "Unable to open file '' for reading (error 2, flags 0).");

    // Looked for in the fall-back folder, a name is still reported as it was asked for.
    ScratchFolder dir;
    CResourceReader::setFallbackFolder(dir.path().c_str());
    EXPECT_EQ(takeMessage(reader.open("Fixtures/Nothing.txt")),
              "Unable to open file 'Fixtures/Nothing.txt' for reading (error 2, flags 0).");
    // A folder is found but cannot be read as a file, which gives error 21, EISDIR, instead of 2.
    std::filesystem::create_directory(dir / "Folder");
    EXPECT_EQ(takeMessage(reader.open("Folder")),
              "Unable to open file 'Folder' for reading (error 21, flags 0).");

    // A reader on which open() was never called has no inner stream at all, so the message is its
    // own and not the file reader's.
    CResourceReader unopened;
    EXPECT_EQ(takeMessage(unopened.read(&byte, 1)), "No resource has been opened for reading.");
    EXPECT_EQ(unopened.getDataPointer(), nullptr);
}

TEST_F(ResourceTest, FillingTakesRowsUpToTheEndRow) {
    // Each blob is a little-endian size followed by that many bytes, here 2 and then 'a', 'b'.
    static const uint8_t first[] = {2, 0, 0, 0, 'a', 'b'};
    static const uint8_t second[] = {1, 0, 0, 0, 'c'};
    // Read as a signed number these four bytes are -1, which is refused.
    static const uint8_t negative[] = {0xFF, 0xFF, 0xFF, 0xFF};
    static const CResourceTableEntry table[] = {
        {first, "x"}, {second, "x"}, {negative, "bad"}, {first, "y"}, {nullptr, ""}, {first, "after"},
    };
    CapturingListener listener;
    setLogListener(&listener);
    CResourceMap::clear();
    CResourceMap::fill(table);
    // Unregistered before the first ASSERT, which could return and leave the log with a pointer to
    // a destroyed listener.
    setLogListener(nullptr);

    // Six rows leave two names: "x" counts once, "bad" is refused, and "after" lies behind the end
    // row.
    EXPECT_EQ(CResourceMap::count(), 2);
    CResourceData data;
    ASSERT_TRUE(CResourceMap::find("x", data));
    EXPECT_EQ(data.data, second + 4); // a name met again takes the later blob
    EXPECT_EQ(data.size, 1);
    ASSERT_TRUE(CResourceMap::find("y", data));
    EXPECT_EQ(data.size, 2);
    EXPECT_FALSE(CResourceMap::find("bad", data));
    EXPECT_FALSE(CResourceMap::find("after", data));
    // Replacing the first "x" is not logged; the only line is about the refused row.
    ASSERT_EQ(listener.lines.size(), 1u);
    EXPECT_EQ(listener.lines[0], "Embedded resource 'bad' has the invalid size -1 and is left out.");

    // A 16-bit name finds the 8-bit one with the same units.
    CString wide("y");
    wide.makeWide();
    EXPECT_TRUE(CResourceMap::find(wide, data));
}

TEST_F(ResourceTest, DataSetsLoadFromResourcesAndFiles) {
    CIntegerSet set;
    // The first letter goes into the lowest byte: 'i' is 0x69, 'n' 0x6E, 't' 0x74 and 's' 0x73.
    EXPECT_EQ(set.getTypeId(), 0x73746E69u);
    ASSERT_EQ(takeMessage(set.load("../../../Fixtures/values.set")), "");
    EXPECT_EQ(set.values, (std::vector<int32_t>{10, -20, 30}));

    ScratchFolder dir;
    writeFile(dir / "two.set", le({1, 2, 7, 8}));
    ASSERT_EQ(takeMessage(set.load((dir / "two.set").c_str())), "");
    EXPECT_EQ(set.values, (std::vector<int32_t>{7, 8}));

    std::vector<std::string> entries = takeEntries(set.load("Fixtures/None.set"));
    // One entry more than from the reader alone, because the data set adds its location behind the
    // reader's.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "Unable to open file 'Fixtures/None.set' for reading (error 2, flags 0).");
    EXPECT_NE(entries[3].find("CDataSet.cpp( "), std::string::npos) << entries[3];
}

TEST_F(ResourceTest, DataSetsRefuseDamagedInput) {
    // The bytes left are counted after version and count are read. For {1, 3, 5, 6} that is 16 - 8
    // = 8, while three integers need 12. The empty input fails earlier, at the version, with the
    // memory reader's own message.
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "Premature end of memory resource while reading (pos 0, count 4, size 0)."},
        {"wrong version", le({2, 0}), "Unknown version 2."},
        {"negative count", le({1, -1}), "Invalid item count -1 in data set (0 bytes left)."},
        {"count beyond the bytes", le({1, 3, 5, 6}), "Invalid item count 3 in data set (8 bytes left)."},
        {"huge count", le({1, 0x7FFFFFFF}), "Invalid item count 2147483647 in data set (0 bytes left)."},
        {"cut item", le({1, 1}) + "ab", "Invalid item count 1 in data set (2 bytes left)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIntegerSet set;
        std::vector<std::string> entries = takeEntries(set.loadFromMemory(bytesBlock(c.bytes)));
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0], c.message);
        EXPECT_NE(entries.back().find("CDataSet.cpp( "), std::string::npos) << entries.back();
    }
    // A stream that does not know its size only refuses negative counts.
    class Unsized : public CInputStream {
    public:
        // Only the two reading methods are overridden, so a question about the size gets the base
        // class's answer.
        CErrorList* consume(int) override { return nullptr; }
        CErrorList* read(void*, int) override { return nullptr; }
    } unsized;
    EXPECT_EQ(takeMessage(CDataSet::checkCount(unsized, 1000, 4)), "");
    EXPECT_EQ(takeMessage(CDataSet::checkCount(unsized, -2, 4)),
              "Invalid item count -2 in data set (unknown bytes left).");
}

TEST_F(ResourceTest, DataSetsRoundTripThroughMemory) {
    CIntegerSet set;
    set.values = {1, -1, 0x12345678};
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(takeMessage(set.write(buffer)), "");
    CMemoryBlock block;
    buffer.getData(block, true);
    // The bytes are compared as well as the round trip, since matching mistakes in write() and
    // read() would cancel each other out.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), size_t(block.size())),
              le({1, 3, 1, -1, 0x12345678}));
    CIntegerSet back;
    ASSERT_EQ(takeMessage(back.loadFromMemory(block)), "");
    EXPECT_EQ(back.values, set.values);
}
