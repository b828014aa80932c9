// Preset banks: the stream form byte by byte, resizing on load and copy, a bank cut short,
// hostile counts, the outer forms and preset lists.
#include "Audio/CAudioPresetBank.h"
#include "AudioTestSupport.h"

#include <algorithm>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Returns the error text of the load, or an empty string on success. The reader covers exactly the
// given bytes, so the "bytes left" and "size" numbers in the expected messages follow from the
// length of the vector.
std::string loadBytes(CAudioPresetBank& bank, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    return takeMessage(bank.load(in));
}

// A bank of count presets "zz99:P<i>", each with i + 1 entries of a few bytes.
void fill(CAudioPresetBank& bank, const char* name, int count) {
    bank.name = name;
    bank.presets.clear();
    for (int i = 0; i < count; ++i) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = ("zz99:P" + std::to_string(i)).c_str();
        // Entry e holds 10 * e copies of one letter, so the first entry is empty. Preset 2, for
        // example, gets "entry0" with 0 bytes, "entry1" with 10 and "entry2" with 20, all of the
        // letter 'c'. The cut test computes its offsets from these sizes.
        for (int e = 0; e <= i; ++e) {
            const std::string data(size_t(10 * e), char('a' + i));
            preset->entries.findOrInsert(CString(("entry" + std::to_string(e)).c_str()))
                ->value()
                .assign(data.data(), int(data.size()));
        }
    }
}

// The bank as text: name, then each preset's name and entry count.
std::string describe(const CAudioPresetBank& bank) {
    // A bank "Old" filled with two presets reads "Old | zz99:P0 1 | zz99:P1 2". Entry data are
    // left out, so tests that care about them compare streams as well.
    std::string out = utf8(bank.name);
    for (const CAudioPreset* preset : bank.presets)
        out += " | " + utf8(preset->name) + " " + std::to_string(preset->entries.count());
    return out;
}

} // namespace

TEST(CAudioPresetBank, StreamFormByteByByte) {
    CAudioPresetBank bank;
    bank.name = "Session Bank";
    bank.addPreset()->name = "zz99:A";
    CAudioPreset* second = bank.addPreset();
    // The second preset stays unnamed, so the expected bytes also cover an empty string, which is
    // a zero length and nothing after it.
    second->entries.findOrInsert(CString("x"))->value().assign("\x07", 1);
    const Bytes expected = ByteWriter()
                               .str("Session Bank")
                               .i32(2)
                               .str("zz99:A")
                               .i32(0)
                               .str("")
                               .i32(1)
                               .str("x")
                               .i32(1)
                               .bytes({7});
    EXPECT_EQ(streamOf(bank), expected);
    CAudioPresetBank back;
    EXPECT_EQ(loadBytes(back, expected), "");
    EXPECT_EQ(streamOf(back), expected);
    // An empty bank is two zero int32 values, the length of its name and its preset count.
    EXPECT_EQ(streamOf(CAudioPresetBank()), Bytes(8, 0));
}

TEST(CAudioPresetBank, LoadResizesTheListAndKeepsStayingPresets) {
    // The pairs cover shrinking, growing, emptying the list and filling an empty one.
    for (const auto& [from, to] : {std::pair{5, 2}, std::pair{2, 5}, std::pair{3, 0}, std::pair{0, 3}}) {
        CAudioPresetBank source;
        fill(source, "Source", to);
        CAudioPresetBank bank;
        fill(bank, "Old", from);
        // Keeps the addresses of the old presets, to show below that loading reuses the objects at
        // positions present in both lists instead of replacing them. For 5 to 2 these are
        // positions 0 and 1.
        std::vector<CAudioPreset*> before(bank.presets.begin(), bank.presets.end());
        EXPECT_EQ(loadBytes(bank, streamOf(source)), "") << from << "->" << to;
        EXPECT_EQ(describe(bank), describe(source));
        EXPECT_EQ(streamOf(bank), streamOf(source));
        for (int i = 0; i < std::min(from, to); ++i) EXPECT_EQ(bank.preset(i), before[size_t(i)]);

        // Copying resizes the same way and shares nothing.
        CAudioPresetBank copy;
        fill(copy, "Old", from);
        copy.copyFrom(source);
        EXPECT_EQ(streamOf(copy), streamOf(source));
        for (int i = 0; i < to; ++i) EXPECT_NE(copy.preset(i), source.preset(i));
        // Changing the source must not reach the copy. The bank was loaded from the earlier bytes
        // of the source, so it still holds the state that the copy is compared with.
        fill(source, "Changed", 1);
        EXPECT_EQ(streamOf(copy), streamOf(bank));
    }
}

TEST(CAudioPresetBank, ABankCutInsideItsThirdPresetKeepsWhatWasRead) {
    CAudioPresetBank source;
    fill(source, "Five", 5);
    const Bytes whole = streamOf(source);
    // The third preset starts after the bank's name and count and the first two presets; the cut
    // lies inside the name of its third entry ("zz99:P2", count 3, "entry0" of 0 bytes, "entry1"
    // of 10 bytes, then 3 bytes into the name "entry2").
    const size_t third = 4 + 4 + 4 + streamOf(*source.preset(0)).size() + streamOf(*source.preset(1)).size();
    // Adds up the sizes inside the third preset: 11 for its name (4 length bytes and 7
    // characters), 4 for the entry count, 14 for "entry0" with its size, 24 for "entry1" with size
    // and data, then 4 length bytes and 3 of the 6 characters of "entry2". The first two presets
    // take 29 and 53 bytes, so third is 94 and the cut lies at 154.
    const size_t at = third + 11 + 4 + (10 + 4) + (10 + 4 + 10) + 4 + 3;
    const Bytes cut(whole.begin(), whole.begin() + long(at));

    CAudioPresetBank bank;
    // Six old presets against five in the stream, so the load also has to shrink the list before
    // it fails.
    fill(bank, "Old", 6);
    const Bytes fourthBefore = streamOf(*bank.preset(3));
    const Bytes fifthBefore = streamOf(*bank.preset(4));
    CAudioPreset* fifth = bank.preset(4);
    // The reported position is where the failed read began, not the end of the data: the name's
    // length was read, its 6 characters start 3 bytes before the cut, and the message gives 151, 6
    // and 154.
    EXPECT_EQ(loadBytes(bank, cut), "Premature end of memory resource while reading (pos " +
                                        std::to_string(at - 3) + ", count 6, size " + std::to_string(at) +
                                        ").");
    EXPECT_EQ(utf8(bank.name), "Five");
    // The list takes its new size as soon as the count is accepted, before the presets are read,
    // so it stays at five although only two were read whole.
    ASSERT_EQ(bank.count(), 5);
    EXPECT_EQ(streamOf(*bank.preset(0)), streamOf(*source.preset(0)));
    EXPECT_EQ(streamOf(*bank.preset(1)), streamOf(*source.preset(1)));
    // The third preset has its name and its first two entries; the rest are untouched.
    EXPECT_EQ(utf8(bank.preset(2)->name), "zz99:P2");
    // The old preset here had three entries, so a count of 2 shows that they were cleared before
    // the new ones were read.
    EXPECT_EQ(bank.preset(2)->entries.count(), 2);
    EXPECT_EQ(streamOf(*bank.preset(3)), fourthBefore);
    EXPECT_EQ(bank.preset(4), fifth);
    EXPECT_EQ(streamOf(*bank.preset(4)), fifthBefore);
}

// A preset takes at least 8 bytes, 4 for the length of its name and 4 for its entry count, so a
// count is refused when the bytes left cannot hold that many. Three presets need 24 bytes: 23 left
// are refused, 24 are accepted.
TEST(CAudioPresetBank, HostileCountsAreRefusedBeforeTheListIsResized) {
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"negative", ByteWriter().str("B").i32(-1), "Invalid preset count -1 (0 bytes left)."},
        {"huge", ByteWriter().str("B").i32(INT32_MAX).bytes(Bytes(100, 0)),
         "Invalid preset count 2147483647 (100 bytes left)."},
        {"one beyond", ByteWriter().str("B").i32(3).bytes(Bytes(23, 0)),
         "Invalid preset count 3 (23 bytes left)."},
    };
    for (const auto& c : cases) {
        CAudioPresetBank bank;
        fill(bank, "Old", 2);
        const std::string before = describe(bank);
        // An unchanged capacity shows that a refused count did not make the list allocate, which
        // matters most for the count of 2147483647.
        const int capacity = bank.presets.capacity();
        EXPECT_EQ(loadBytes(bank, c.bytes), c.error) << c.what;
        EXPECT_EQ(utf8(bank.name), "B");
        // The name comes before the count in the stream, so it is already replaced when the count
        // is refused. substr(3) drops "Old" from the earlier text; the presets after it must be as
        // they were.
        EXPECT_EQ(describe(bank), "B" + before.substr(3)) << c.what;
        EXPECT_EQ(bank.presets.capacity(), capacity) << c.what;
    }
    // Exactly as many presets as the bytes can hold (8 each, all empty) is fine.
    CAudioPresetBank bank;
    EXPECT_EQ(loadBytes(bank, ByteWriter().str("B").i32(3).bytes(Bytes(24, 0))), "");
    // The two spaces after each "|" come from the empty preset name between them.
    EXPECT_EQ(describe(bank), "B |  0 |  0 |  0");
}

TEST(CAudioPresetBank, OuterFormsAndPresetLists) {
    CAudioPresetBank bank;
    fill(bank, "Factory ROM", 3);

    // A bank file is one "abnk" block; a state chunk puts 16 zero bytes before it.
    CMemoryWriteBuffer file;
    ASSERT_EQ(takeMessage(bank.saveBlock(file)), "");
    const Bytes fileBytes = contentOf(file);
    EXPECT_EQ(Bytes(fileBytes.begin(), fileBytes.begin() + 4), (Bytes{'a', 'b', 'n', 'k'}));
    CMemoryWriteBuffer chunk;
    ASSERT_EQ(takeMessage(bank.saveStateChunk(chunk)), "");
    Bytes chunkBytes = contentOf(chunk);
    // The chunk repeats the bytes of the file block unchanged after its 16 zero bytes, so both
    // forms can be compared directly.
    EXPECT_EQ(chunkBytes, ByteWriter().i32s({0, 0, 0, 0}).bytes(fileBytes).get());
    CAudioPresetBank back;
    bool loaded = false;
    EXPECT_EQ(takeMessage(back.loadStateChunk(chunkBytes.data(), int(chunkBytes.size()), loaded)), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(streamOf(back), streamOf(bank));
    // With 16 bytes there is only the zero header and no block. That is not an error, and loaded
    // tells the caller that nothing was read.
    EXPECT_EQ(takeMessage(back.loadStateChunk(chunkBytes.data(), 16, loaded)), "");
    EXPECT_FALSE(loaded);

    // A preset file read as a bank fails with the identifier message.
    CMemoryWriteBuffer presetFile;
    ASSERT_EQ(takeMessage(bank.preset(0)->saveBlock(presetFile)), "");
    filetest::ScratchFolder dir;
    const Bytes presetBytes = contentOf(presetFile);
    filetest::writeFile(dir / "P.cpf", std::string(presetBytes.begin(), presetBytes.end()));
    filetest::writeFile(dir / "B.cbf", std::string(fileBytes.begin(), fileBytes.end()));
    // The message shows the identifiers as signed int32 numbers, so the expected text converts the
    // four-character codes the same way.
    EXPECT_EQ(takeMessage(back.loadResource(CString((dir / "P.cpf").c_str()))),
              "Invalid ID encountered when reading compressed data (expected " +
                  std::to_string(int32_t(fourCC("abnk"))) + ", read " +
                  std::to_string(int32_t(fourCC("aprs"))) + ").");
    EXPECT_EQ(takeMessage(back.loadResource(CString((dir / "missing.cbf").c_str()))),
              "Unable to open file '" + (dir / "missing.cbf") + "' for reading (error 2, flags 0).");
    CAudioPresetBank fromFile;
    EXPECT_EQ(takeMessage(fromFile.loadResource(CString((dir / "B.cbf").c_str()))), "");
    EXPECT_EQ(describe(fromFile), describe(bank));

    // A preset list: an int32 bank count and the bank streams, in an "alst" block.
    COwnedArray<CAudioPresetBank> banks;
    fill(*banks.addNew(), "EQ", 2);
    fill(*banks.addNew(), "Routing", 1);
    CMemoryWriteBuffer list;
    ASSERT_EQ(takeMessage(CAudioPresetBank::saveList(list, banks)), "");
    // The plain list has no name or header of its own: the count is followed directly by the bank
    // streams.
    EXPECT_EQ(contentOf(list),
              ByteWriter().i32(2).bytes(streamOf(*banks[0])).bytes(streamOf(*banks[1])).get());
    CMemoryWriteBuffer listBlock;
    ASSERT_EQ(takeMessage(CAudioPresetBank::saveListBlock(listBlock, banks)), "");
    const Bytes listBytes = contentOf(listBlock);
    COwnedArray<CAudioPresetBank> read;
    // Three old banks against two in the list, so loading also has to remove one.
    fill(*read.addNew(), "a", 0);
    fill(*read.addNew(), "b", 0);
    fill(*read.addNew(), "c", 0);
    CMemoryReader listReader(listBytes.data(), int(listBytes.size()));
    EXPECT_EQ(takeMessage(CAudioPresetBank::loadListBlock(listReader, read)), "");
    ASSERT_EQ(read.count(), 2);
    EXPECT_EQ(describe(*read[0]), describe(*banks[0]));
    EXPECT_EQ(describe(*read[1]), describe(*banks[1]));

    // A bank also takes at least 8 bytes, for the length of its name and its preset count. Two
    // banks need 16, so with 15 bytes left even a count of 2 is refused, and the two banks read
    // before stay in the list.
    for (int32_t count : {-1, 2, INT32_MAX}) {
        const Bytes hostile = ByteWriter().i32(count).bytes(Bytes(15, 0));
        CMemoryReader in(hostile.data(), int(hostile.size()));
        EXPECT_EQ(takeMessage(CAudioPresetBank::loadList(in, read)),
                  "Invalid bank count " + std::to_string(count) + " (15 bytes left).");
        EXPECT_EQ(read.count(), 2);
    }
}
