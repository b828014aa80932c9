// Presets: the stream form byte by byte, loading (duplicates, counts, hostile sizes), copying, the
// outer forms (preset file block, state chunk, resources) and the routing-compatibility test.
#include "Audio/CAudioPreset.h"
#include "AudioTestSupport.h"

#include <limits>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Returns the error text of the load, or an empty string on success, so tests can check the
// message and then look at what the preset kept.
std::string loadBytes(CAudioPreset& preset, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    return takeMessage(preset.load(in));
}

// Entry names with their bytes, in map order.
std::vector<std::pair<std::string, std::string>> entriesOf(const CAudioPreset& preset) {
    // The data are taken as a pointer range, not as a C string, so zero bytes inside an entry are
    // compared too.
    std::vector<std::pair<std::string, std::string>> out;
    for (auto* entry : preset.entries)
        out.emplace_back(utf8(entry->key()),
                         std::string(entry->value().data(), entry->value().data() + entry->value().size()));
    return out;
}

// Setting a name that already exists replaces its data and adds no second entry.
void setEntry(CAudioPreset& preset, const char* name, const std::string& data) {
    preset.entries.findOrInsert(CString(name))->value().assign(data.data(), int(data.size()));
}

// An entry as a run-time parameter stores it: definition name, then version 1 stored values of
// element size 1, real, one group.
std::string realEntry(std::initializer_list<double> values, int32_t elementSize = 1) {
    // The five integers are the version, the element size, the value type (0 for real), the number
    // of groups and the number of elements in that group. Elements are counted, not values: {1, 1}
    // with element size 2 is one element. The entry for {0, 2} takes 4 + 13 bytes for the name, 20
    // for the integers and 16 for the doubles.
    ByteWriter w;
    w.str("audio.routing").i32s({1, elementSize, 0, 1, int32_t(values.size()) / elementSize}).f64s(values);
    return std::string(w.get().begin(), w.get().end());
}

} // namespace

TEST(CAudioPreset, StreamFormByteByByte) {
    CAudioPreset empty;
    EXPECT_EQ(streamOf(empty), Bytes(8, 0));
    CAudioPreset back;
    // The old entry must be gone after loading an empty stream, because a load replaces the
    // entries and does not add to them.
    setEntry(back, "old", "x");
    EXPECT_EQ(loadBytes(back, Bytes(8, 0)), "");
    EXPECT_TRUE(back.entries.isEmpty());
    EXPECT_EQ(utf8(back.name), "");

    // Entries go out in name order, whatever order they were made in.
    CAudioPreset preset;
    preset.name = "zz99:Drums";
    // "ratio" is set before "attack" but is expected after it, which shows that the stream follows
    // the order of the map and not the order of insertion.
    setEntry(preset, "ratio", std::string("\x01\x02", 2));
    setEntry(preset, "attack", "");
    const Bytes expected =
        ByteWriter().str("zz99:Drums").i32(2).str("attack").i32(0).str("ratio").i32(2).bytes({0x01, 0x02});
    EXPECT_EQ(streamOf(preset), expected);
}

TEST(CAudioPreset, SaveAndLoadKeepNamesAndBytesExactly) {
    CAudioPreset preset;
    // The bytes are UTF-8 for an o with diaeresis and the euro sign, so the round trip covers
    // characters of two and of three bytes.
    preset.name.assignUTF8("zz99:Sm\xC3\xB6oth \xE2\x82\xAC");
    // Besides an empty entry and ones of ordinary text there is one of 5000 zero bytes, which
    // survives only if data are handled by length and not up to a terminator.
    const std::string sizes[] = {"", std::string(32, 'a'), std::string(33, 'b'), std::string(5000, '\0')};
    const char* names[] = {"oversampling", "io-params.ms-pairs", "modOrlanCompressor.eq-params.freq", "a"};
    for (int i = 0; i < 4; ++i) setEntry(preset, names[i], sizes[i]);
    CAudioPreset back;
    setEntry(back, "stale", "gone");
    EXPECT_EQ(loadBytes(back, streamOf(preset)), "");
    EXPECT_EQ(utf8(back.name), utf8(preset.name));
    EXPECT_EQ(entriesOf(back), entriesOf(preset));
    EXPECT_EQ(streamOf(back), streamOf(preset));

    // A stream in another order and with a name twice: one entry each, the later data win.
    const Bytes shuffled = ByteWriter()
                               .str("p")
                               .i32(3)
                               .str("z")
                               .i32(1)
                               .bytes({'1'})
                               .str("a")
                               .i32(1)
                               .bytes({'2'})
                               .str("z")
                               .i32(2)
                               .bytes({'3', '4'});
    // The stream announces three entries but names "z" twice. The second one overwrites "1" with
    // "34", so two entries remain, listed in name order.
    EXPECT_EQ(loadBytes(back, shuffled), "");
    EXPECT_EQ(entriesOf(back), (std::vector<std::pair<std::string, std::string>>{{"a", "2"}, {"z", "34"}}));

    // A count of 0 or below reads nothing further.
    for (int32_t count : {0, -1, INT32_MIN}) {
        // The bytes after the count would fail with a data size of -5 if they were read. The load
        // has to stop at position 9: 4 length bytes and 1 character for the name, then 4 bytes for
        // the count.
        const Bytes bytes = ByteWriter().str("n").i32(count).str("never").i32(-5);
        CMemoryReader in(bytes.data(), int(bytes.size()));
        EXPECT_EQ(takeMessage(back.load(in)), "") << count;
        int64_t position = 0;
        EXPECT_EQ(takeMessage(in.getPosition(position)), "");
        EXPECT_EQ(position, 9);
        EXPECT_TRUE(back.entries.isEmpty());
    }
}

// An entry takes at least 8 bytes, the length of its name and its data size. Three entries need 24
// bytes, so 18 left are refused at the count. In the case cut in a name, the preset's name and
// count take 9 bytes, entry "a" another 9 and the next length 4, which gives position 22 of 26.
TEST(CAudioPreset, HostileCountsAndSizesAreRefused) {
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
        std::vector<std::pair<std::string, std::string>> kept;
    } cases[] = {
        {"count beyond the bytes",
         ByteWriter().str("p").i32(3).str("a").i32(0).str("b").i32(0),
         "Invalid entry count 3 (18 bytes left).",
         {}},
        {"huge count",
         ByteWriter().str("p").i32(INT32_MAX).str("a").i32(0),
         "Invalid entry count 2147483647 (9 bytes left).",
         {}},
        {"negative size",
         ByteWriter().str("p").i32(2).str("a").i32(1).bytes({'x'}).str("b").i32(-1),
         "Invalid data size -1 of entry 'b' (0 bytes left).",
         {{"a", "x"}}},
        {"size beyond the bytes",
         ByteWriter().str("p").i32(1).str("a").i32(0x7FFFFFF0).bytes(Bytes(8, 0)),
         "Invalid data size 2147483632 of entry 'a' (8 bytes left).",
         {}},
        {"cut in an entry name",
         ByteWriter().str("p").i32(2).str("a").i32(0).i32(40).bytes({'b', 'c', 'd', 'e'}),
         "Premature end of memory resource while reading (pos 22, count 40, size 26).",
         {{"a", ""}}},
        {"huge name",
         ByteWriter().str("p").i32(1).i32(0x7FFFFFFF).i32(0),
         "String length 2147483647 too long in readString().",
         {}},
    };
    for (const auto& c : cases) {
        CAudioPreset preset;
        // This entry is in none of the kept lists: the old entries are dropped even when the count
        // itself is refused. What remains are the entries read whole before the failure, and an
        // entry whose size is refused is not added.
        setEntry(preset, "before", "x");
        EXPECT_EQ(loadBytes(preset, c.bytes), c.error) << c.what;
        EXPECT_EQ(utf8(preset.name), "p") << c.what;
        EXPECT_EQ(entriesOf(preset), c.kept) << c.what;
    }
}

TEST(CAudioPreset, CopyIsIndependent) {
    CAudioPreset source;
    source.name.assignUTF8("zz99:\xE2\x82\xAC");
    // The names are inserted out of order, so the copy has to come out equal in map order whatever
    // the history of the source was.
    for (const char* name : {"e", "b", "a", "d", "c", "f", "g"})
        setEntry(source, name, std::string(40, name[0]));
    CAudioPreset copy;
    setEntry(copy, "old", "o");
    copy.copyFrom(source);
    EXPECT_EQ(utf8(copy.name), utf8(source.name));
    // The width of the string is compared as well as its text, since a copy could match in UTF-8
    // and still store its characters differently.
    EXPECT_EQ(copy.name.isWide(), source.name.isWide());
    EXPECT_EQ(entriesOf(copy), entriesOf(source));
    EXPECT_EQ(copy.entries.count(), 7);
    // The source is first changed and then emptied. The copy must keep its own 40 bytes for "a"
    // and all seven entries, while the source keeps its name, because clearEntries drops only
    // entries.
    setEntry(source, "a", "changed");
    source.clearEntries();
    EXPECT_EQ(utf8(source.name), "zz99:\xE2\x82\xAC");
    EXPECT_EQ(copy.entries.find(CString("a"))->value().size(), 40);
    EXPECT_EQ(copy.entries.count(), 7);
}

TEST(CAudioPreset, OuterForms) {
    CAudioPreset preset;
    preset.name = "zz99:Default";
    setEntry(preset, "oversampling", realEntry({1}));

    // A preset file is one "aprs" block of the stream.
    CMemoryWriteBuffer file;
    ASSERT_EQ(takeMessage(preset.saveBlock(file)), "");
    const Bytes fileBytes = contentOf(file);
    CMemoryReader fileReader(fileBytes.data(), int(fileBytes.size()));
    CMemoryBlock inflated;
    // The block is opened with the general reader and not with the preset's own load, so this
    // checks the identifier and the inflated content independently of the loading code.
    ASSERT_EQ(takeMessage(fileReader.readCompressedData(inflated, fourCC("aprs"))), "");
    EXPECT_EQ(Bytes(inflated.data(), inflated.data() + inflated.size()), streamOf(preset));

    // A state chunk is 16 zero bytes and the same block.
    CMemoryWriteBuffer chunk;
    ASSERT_EQ(takeMessage(preset.saveStateChunk(chunk)), "");
    const Bytes chunkBytes = contentOf(chunk);
    ASSERT_EQ(chunkBytes.size(), fileBytes.size() + 16);
    EXPECT_EQ(Bytes(chunkBytes.begin(), chunkBytes.begin() + 16), Bytes(16, 0));
    EXPECT_EQ(Bytes(chunkBytes.begin() + 16, chunkBytes.end()), fileBytes);

    CAudioPreset back;
    bool loaded = false;
    EXPECT_EQ(takeMessage(back.loadStateChunk(chunkBytes.data(), int(chunkBytes.size()), loaded)), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(entriesOf(back), entriesOf(preset));

    // Chunks of 16 bytes or fewer change nothing.
    for (int size : {0, 5, 16}) {
        // Set to true before each call, so the check below proves that the call itself clears the
        // flag when there is nothing to load.
        loaded = true;
        EXPECT_EQ(takeMessage(back.loadStateChunk(chunkBytes.data(), size, loaded)), "") << size;
        EXPECT_FALSE(loaded);
        EXPECT_EQ(utf8(back.name), "zz99:Default");
    }

    // A bank block where a preset is expected fails with the identifier message.
    Bytes bankChunk = chunkBytes;
    // Overwrites the identifier of the block, which directly follows the 16 zero bytes, and turns
    // "aprs" into "abnk". The rest of the block stays as it was, so the message must come from the
    // identifier check.
    bankChunk[16 + 1] = 'b';
    bankChunk[16 + 2] = 'n';
    bankChunk[16 + 3] = 'k';
    bankChunk[16 + 0] = 'a';
    EXPECT_EQ(takeMessage(back.loadStateChunk(bankChunk.data(), int(bankChunk.size()), loaded)),
              "Invalid ID encountered when reading compressed data (expected " +
                  std::to_string(int32_t(fourCC("aprs"))) + ", read " +
                  std::to_string(int32_t(fourCC("abnk"))) + ").");
    EXPECT_FALSE(loaded);

    // Resources: the file of a name that is not embedded.
    filetest::ScratchFolder dir;
    filetest::writeFile(dir / "Preset.cpf", std::string(fileBytes.begin(), fileBytes.end()));
    CAudioPreset fromFile;
    EXPECT_EQ(takeMessage(fromFile.loadResource(CString((dir / "Preset.cpf").c_str()))), "");
    // Only the entries are compared here; the preset file holds the same block that was inflated
    // and checked above.
    EXPECT_EQ(entriesOf(fromFile), entriesOf(preset));
    EXPECT_EQ(takeMessage(fromFile.loadResource(CString((dir / "none.cpf").c_str()))),
              "Unable to open file '" + (dir / "none.cpf") + "' for reading (error 2, flags 0).");
}

TEST(CAudioPreset, RoutingCompatibility) {
    // The first value is 0 and the second is not a number, so an entry with this data can become
    // active only if NaN counts as a set value.
    const std::string notNumber = realEntry({0, std::numeric_limits<double>::quiet_NaN()});
    // An "ms-pairs" or "sidechain-mute" entry is active if some value is not zero; for "ms-pairs"
    // 0.4 still counts as zero while 0.5 and -0.5 do not. A "sidechain" entry is active if a value
    // differs from its own index: {0, 1, 2, 3} is inactive, {1, 0} is active. Of the "ms-pairs"
    // entries, one with no values, NaN, element size 2 or unreadable data is inactive, and an
    // entry of another name has no influence.
    const struct {
        const char* entry;
        std::string data;
        bool midSide;
        bool sidechain;
    } cases[] = {
        {"ms-pairs", realEntry({0, 0.4, -0.4}), false, false},
        {"ms-pairs", realEntry({0, 0.5}), true, false},
        {"ms-pairs", realEntry({-0.5}), true, false},
        {"ms-pairs", realEntry({1e300}), true, false},
        {"ms-pairs", realEntry({}), false, false},
        {"ms-pairs", notNumber, false, false},
        {"ms-pairs", realEntry({1, 1}, 2), false, false},
        {"ms-pairs", "junk", false, false},
        {"sidechain", realEntry({0, 1, 2, 3}), false, false},
        {"sidechain", realEntry({1, 0}), false, true},
        {"sidechain", realEntry({0, 1, -1e300}), false, true},
        {"sidechain-mute", realEntry({0, 0, 0}), false, false},
        {"sidechain-mute", realEntry({0, 1}), false, true},
        {"other", realEntry({1}), false, false},
    };
    for (const auto& c : cases) {
        CAudioPreset preset;
        setEntry(preset, c.entry, c.data);
        for (bool allowMidSide : {false, true})
            for (bool allowSidechain : {false, true})
                EXPECT_EQ(preset.isCompatible(allowMidSide, allowSidechain),
                          !(c.midSide && !allowMidSide) && !(c.sidechain && !allowSidechain))
                    << c.entry << " " << allowMidSide << allowSidechain;
    }
    // The test of one entry by kind.
    EXPECT_TRUE(CAudioPreset::isEntryActive(blockOf(realEntry({0, 2})), CAudioPreset::kMidSide));
    // The kind decides how the same numbers are read: as a sidechain entry {0, 1} is inactive
    // because each value equals its index, while {0, 2} is active because index 1 holds 2.
    EXPECT_FALSE(CAudioPreset::isEntryActive(blockOf(realEntry({0, 1})), CAudioPreset::kSidechain));
    EXPECT_TRUE(CAudioPreset::isEntryActive(blockOf(realEntry({0, 2})), CAudioPreset::kSidechain));
    EXPECT_FALSE(CAudioPreset::isEntryActive(blockOf(notNumber), CAudioPreset::kSidechainMute));
}
