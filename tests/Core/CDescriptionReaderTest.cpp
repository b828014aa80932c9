/*
 * Checks the reader of compiled descriptions, mostly on byte sequences put together by hand. Small
 * builders produce nodes, Description::build puts the string table in front, and the tests then
 * cut, patch or extend the result and look at the error text. parseHeader checks the table and
 * yields a counted CDescriptionStrings plus the position of the top node; a CDescriptionReader
 * starts there and uses those strings to resolve indices. check does the whole job in one call. A
 * table obtained from parseHeader has to be released by the test, after the last reader that uses
 * it.
 */
#include "Core/CDescriptionReader.h"
#include "Core/CDescriptionStrings.h"
#include "Core/CErrorList.h"
#include "Core/CResourceMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace tml;

namespace {

using Bytes = std::vector<uint8_t>;

// No error gives an empty string, so a test can compare with "" for success as well as failure.
// The characters are read as 8-bit text with an explicit length.
std::string errorText(CErrorList* error) {
    CString text;
    if (!CErrorList::takeText(error, text, false)) return "";
    return std::string(text.chars8(), size_t(text.length()));
}

// Low byte first: 0x0302 becomes 02 03. The parameter is 32 bits wide so that sizes can be passed,
// but just the low 16 bits are stored.
void u16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Builds descriptions by hand: the string table (in index order), the top node's tag index and the
// given top node bytes.
struct Description {
    // Tests refer to these by position, such as 1 for "name" and 3 for "content". Extra strings
    // must go at the end, where the first added one gets index 7.
    std::vector<std::string> strings = {"", "name", "value", "content", "child", "template", "base"};
    Bytes top;

    Bytes build() const {
        Bytes area;
        std::vector<uint32_t> offsets;
        for (const std::string& s : strings) {
            // Offsets count from the start of the offset table, at byte 8 of the result, not from
            // the start of the data. With the seven default strings the offsets take 28 bytes, so
            // "" lies at 28, "name" at 29 and "value" at 34.
            offsets.push_back(uint32_t(4 * strings.size() + area.size()));
            area.insert(area.end(), s.begin(), s.end());
            area.push_back(0);
        }
        Bytes b;
        u32(b, uint32_t(strings.size()));
        // The size covers the offsets and the characters with their ending zeros: 28 + 40 = 68 for
        // the default strings. The header adds 8 bytes, so the tag index of the top node is at
        // byte 76 and the node itself at 80.
        u32(b, uint32_t(4 * strings.size() + area.size()));
        for (uint32_t offset : offsets) u32(b, offset);
        b.insert(b.end(), area.begin(), area.end());
        // The tag index of the top node, which must be 0.
        u32(b, 0);
        b.insert(b.end(), top.begin(), top.end());
        return b;
    }
};

// Element node with pairs of string indices and already built children (tag, name, node).
struct Child {
    // Indices into the string table, written in front of the node in this order.
    uint16_t tag, name;
    Bytes node;
};

// Writes kind 0, the pair count, the pairs, the child count and the children, without padding or a
// total length. An element's end is therefore known only by walking it; the smallest one is five
// zero bytes. Indices are not checked, so that tests can write bad ones.
Bytes element(const std::vector<std::pair<uint16_t, uint16_t>>& pairs, const std::vector<Child>& children) {
    Bytes b = {0};
    u16(b, uint32_t(pairs.size()));
    for (auto [n, v] : pairs) {
        u16(b, n);
        u16(b, v);
    }
    u16(b, uint32_t(children.size()));
    for (const Child& c : children) {
        u16(b, c.tag);
        u16(b, c.name);
        b.insert(b.end(), c.node.begin(), c.node.end());
    }
    return b;
}

// Template node: kind 1, base, length, body (the body tag and the content).
Bytes templateNode(uint16_t base, const Bytes& content, uint32_t bodyTag, int lengthDelta = 0) {
    // The body tag takes 32 bits, unlike the 16-bit base, and counts towards the length.
    // lengthDelta alters just the stored length and leaves the bytes alone, which lets a test
    // declare a body that is too long or too short.
    Bytes body;
    u32(body, bodyTag);
    body.insert(body.end(), content.begin(), content.end());
    Bytes b = {1};
    u16(b, base);
    u32(b, uint32_t(int64_t(body.size()) + lengthDelta));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A description using every kind of node: pairs, children, a template with a nested child.
Description goodDescription() {
    Description d;
    const Bytes content = element({{1, 2}}, {{3, 4, element({}, {})}});
    d.top = element({{1, 2}, {2, 1}}, {{3, 4, element({{1, 0}}, {})}, {5, 6, templateNode(3, content, 3)}});
    return d;
}

// An element node with a chain of levels nested single children below it.
Bytes chain(int levels) {
    // Nine bytes that end right where the child's node begins, so repeating them nests one level
    // deeper each time. The leaf closes the chain. Built flat, 100000 levels cost 900005 bytes and
    // no repeated copying of inner nodes.
    const Bytes head = {0, 0, 0, 1, 0, 3, 0, 4, 0}; // no pairs, one child "content" "child"
    Bytes node;
    node.reserve(head.size() * size_t(levels) + 5);
    for (int i = 0; i < levels; ++i) node.insert(node.end(), head.begin(), head.end());
    const Bytes leaf = element({}, {});
    node.insert(node.end(), leaf.begin(), leaf.end());
    return node;
}

uint32_t u32At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Overwrites four bytes in place, so the rest of the layout does not move. The caller makes sure
// that they exist.
void putU32At(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The resource map is shared by the whole process. Each test starts from the linked table alone
// and leaves the map empty for whatever runs next.
class DescriptionResources : public ::testing::Test {
protected:
    void SetUp() override {
        CResourceMap::clear();
        CResourceMap::fillFromLinkedTable();
    }
    void TearDown() override { CResourceMap::clear(); }
};

} // namespace

TEST_F(DescriptionResources, CompiledFixtureParsesInPlace) {
    CResourceData resource;
    ASSERT_TRUE(CResourceMap::find(CString("Test/Descriptions/Reader.xml"), resource));
    const size_t size = size_t(resource.size);
    EXPECT_EQ(CDescriptionReader::check(resource.data, size), nullptr);

    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    ASSERT_EQ(CDescriptionReader::parseHeader(resource.data, size, strings, top), nullptr);
    // Strings by first use: "", version, 1, content, a, text, the UTF-8 text, core:object, b,
    // template, t, x, {?1}.
    ASSERT_EQ(strings->count(), 13);
    // By default the table is not copied: the strings point into the resource, which must then
    // outlive them.
    EXPECT_TRUE(strings->isTableInResource());
    EXPECT_EQ(strings->rawTable(), resource.data + 8);
    // The top node follows the table, whose size is the second number of the header.
    EXPECT_EQ(top, 8 + size_t(u32At(Bytes(resource.data, resource.data + 8), 4)));
    EXPECT_EQ(strings->string(0), CString(""));
    EXPECT_EQ(strings->string(3), CString("content"));
    EXPECT_EQ(strings->string(12), CString("{?1}"));
    const CString& text = strings->string(6);
    ASSERT_TRUE(text.isWide());
    ASSERT_EQ(text.length(), 7);
    // ü is the third character and the arrow the seventh, so multi-byte characters count as one
    // unit each here.
    EXPECT_EQ(text.unitAt(2), 0xFCu);
    EXPECT_EQ(text.unitAt(6), 0x2192u);
    // Split after \x9F because the letter e is a hex digit and would be taken into the escape.
    EXPECT_STREQ(strings->rawString(6), "Gr\xC3\xBC\xC3\x9F"
                                        "e \xE2\x86\x92");
    // Index 13 is one past the last string. The raw form answers with null, the decoded form with
    // an empty string.
    EXPECT_EQ(strings->rawString(13), nullptr);
    EXPECT_EQ(strings->string(13), CString(""));

    CDescriptionReader in(resource.data, size, top, strings);
    // Walks the whole top node, and the cursor must then stand exactly at the end of the data.
    EXPECT_EQ(in.checkTop(), nullptr);
    EXPECT_TRUE(in.atEnd());
    strings->release();
}

TEST(CDescriptionReader, ReadsAreLittleEndianAndBounded) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    // Plain numbers can be read without a string table. The reads below start at bytes 0, 1 and 3,
    // so the wider ones are not aligned.
    CDescriptionReader in(bytes, sizeof bytes, 0, nullptr);
    uint8_t b;
    uint16_t h;
    uint32_t w;
    ASSERT_EQ(in.readU8(b), nullptr);
    EXPECT_EQ(b, 0x01);
    ASSERT_EQ(in.readU16(h), nullptr);
    EXPECT_EQ(h, 0x0302);
    ASSERT_EQ(in.readU32(w), nullptr);
    EXPECT_EQ(w, 0x07060504u);
    EXPECT_TRUE(in.atEnd());
    EXPECT_NE(errorText(in.readU8(b)), "");

    CDescriptionReader shortRead(bytes, sizeof bytes, 4, nullptr, CString("Name.xml"));
    EXPECT_EQ(errorText(shortRead.readU32(w)),
              "Compiled description 'Name.xml' is damaged (unexpected end at byte 4).\r\n");
    // A failed read does not move the cursor. Three bytes are still left, which is why skipping 4
    // fails and skipping 3 reaches the end.
    EXPECT_EQ(shortRead.offset(), 4u);
    EXPECT_NE(errorText(shortRead.skip(4)), "");
    EXPECT_EQ(shortRead.skip(3), nullptr);
    EXPECT_TRUE(shortRead.atEnd());
    // A string index needs a table.
    CDescriptionReader noTable(bytes, sizeof bytes, 0, nullptr);
    const CString* s;
    EXPECT_NE(errorText(noTable.readStringIndex(s)), "");
}

// Each shorter length must give an error, whether the cut falls in the header, the strings or the
// nodes. The intact bytes are checked first, so that the failures come from the cut.
TEST(CDescriptionReader, EveryTruncationFails) {
    const Bytes good = goodDescription().build();
    ASSERT_EQ(CDescriptionReader::check(good.data(), good.size()), nullptr);
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_NE(errorText(CDescriptionReader::check(good.data(), size)), "") << size;
    // So do bytes after the top node.
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_NE(errorText(CDescriptionReader::check(longer.data(), longer.size())), "");
}

TEST(CDescriptionReader, HostileHeadersFail) {
    const Bytes good = goodDescription().build();
    // Here n is 7 and s is 68. The cases patch the count at byte 0, the table size at byte 4 or
    // one of the offsets from byte 8 on.
    const uint32_t n = u32At(good, 0), s = u32At(good, 4);
    struct Case {
        const char* label;
        size_t at;
        uint32_t value;
    };
    // The limits are tested right at their edges. Characters start at 4 * 7 = 28, so an offset of
    // 27 points into the offset table and a table size of 27 cannot hold the offsets. An offset of
    // 68 is one past the area, and a table size of 67 cuts off the zero that ends "base".
    const Case cases[] = {
        {"no strings", 0, 0},
        {"count too large", 0, 0xFFFFFFFFu},
        {"count over 65536", 0, 65537},
        {"count beyond the table size", 0, n + 100},
        {"table size beyond the end", 4, 0xFFFFFFF0u},
        {"table size below the offsets", 4, 4 * n - 1},
        {"offset in the offset table", 8, 4 * n - 1},
        {"offset at the end of the area", 8 + 4, s},
        {"offset far out", 8 + 8, 0x80000000u},
        {"last string not terminated", 4, s - 1},
    };
    // A valid table whose pointer is put into the output argument before each failing call, to
    // show that the argument is cleared.
    CDescriptionStrings* goodStrings = nullptr;
    size_t goodTop = 0;
    ASSERT_EQ(CDescriptionReader::parseHeader(good.data(), good.size(), goodStrings, goodTop), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bad = good;
        putU32At(bad, c.at, c.value);
        CDescriptionStrings* strings = goodStrings; // overwritten with null
        // Not 0, so that the check below sees the failing call reset it.
        size_t top = 1;
        EXPECT_NE(errorText(CDescriptionReader::parseHeader(bad.data(), bad.size(), strings, top)), "");
        EXPECT_EQ(strings, nullptr);
        EXPECT_EQ(top, 0u);
    }
    // The failing calls cleared just their own copy of the pointer. The reference from the first
    // parse is still held and ends here.
    goodStrings->release();
    const Bytes empty;
    CDescriptionStrings* strings;
    size_t top;
    EXPECT_EQ(errorText(CDescriptionReader::parseHeader(empty.data(), 0, strings, top)),
              "Compiled description '' is damaged (unexpected end at byte 0).\r\n");
}

// Each case is a whole description with one fault in its nodes, behind a valid header. The
// expected detail shows that the intended check refused it and not some other one.
TEST(CDescriptionReader, HostileNodesFail) {
    const uint16_t outside = 7; // one past the last string
    const Bytes content = element({{1, 2}}, {});
    struct Case {
        const char* label;
        Bytes top;
        const char* expected; // the detail of the message
    };
    // Positions follow from the layout: the node starts at byte 80, so after the kind and the
    // count the first name index is at 83 and its value at 85. The content is 9 bytes and the body
    // tag 4, so a length raised by 1000 reads 1013. The case with six zero bytes holds a five-byte
    // element and one byte too many.
    const Case cases[] = {
        {"pair name index", element({{outside, 2}}, {}), "string index out of range: 7 at byte 83"},
        {"pair value index", element({{1, 0xFFFF}}, {}), "string index out of range: 65535 at byte 85"},
        {"child tag index", element({}, {{outside, 4, element({}, {})}}), "string index out of range: 7"},
        {"child name index", element({}, {{3, outside, element({}, {})}}), "string index out of range: 7"},
        {"pair count too large", Bytes{0, 0xFF, 0xFF, 1, 0, 2, 0, 0, 0}, "unexpected end"},
        {"child count too large", Bytes{0, 0, 0, 0xFF, 0xFF}, "unexpected end"},
        {"top node a template", templateNode(3, content, 3), "not an element node, kind 1"},
        {"template base index", element({}, {{5, 6, templateNode(outside, content, 3)}}),
         "string index out of range: 7"},
        {"template length beyond the end", element({}, {{5, 6, templateNode(3, content, 3, 1000)}}),
         "template body longer than the bytes left: 1013"},
        {"template length short of its content", element({}, {{5, 6, templateNode(3, content, 3, -1)}}),
         "unexpected end"},
        {"template length past its content",
         element({}, {{5, 6, templateNode(3, Bytes{0, 0, 0, 0, 0, 0}, 3, 0)}}),
         "template body longer than its content"},
        {"template body tag", element({}, {{5, 6, templateNode(3, content, 4)}}),
         "template body tag differs from its base tag: 4"},
        {"template body tag out of range", element({}, {{5, 6, templateNode(3, content, 70000)}}),
         "string index out of range: 70000"},
        {"template content a template",
         element({}, {{5, 6, templateNode(3, templateNode(3, content, 3), 3)}}),
         "not an element node, kind 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Description d;
        d.top = c.top;
        const Bytes bad = d.build();
        const std::string text =
            errorText(CDescriptionReader::check(bad.data(), bad.size(), CString("H.xml")));
        // Asking rfind to search from position 0 matches at the very start or not at all, so this
        // is a test for the beginning of the text.
        EXPECT_EQ(text.rfind("Compiled description 'H.xml' is damaged (", 0), 0u) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }

    // The top node's own tag index must be 0.
    Bytes topTag = goodDescription().build();
    // Byte 76: the header's 8 bytes plus the table size of 68. The new value 1 is a valid string
    // index, so it is refused for being nonzero and not for its range.
    const size_t top = 8 + u32At(topTag, 4);
    putU32At(topTag, top, 1);
    EXPECT_NE(errorText(CDescriptionReader::check(topTag.data(), topTag.size()))
                  .find("top node tag index is not 0"),
              std::string::npos);
}

TEST(CDescriptionReader, NestingIsLimited) {
    // The deepest permitted chain, one level more, and one so deep that a walk without a limit
    // could exhaust the stack.
    for (int levels : {CDescriptionReader::kMaxDepth, CDescriptionReader::kMaxDepth + 1, 100000}) {
        Description d;
        d.top = chain(levels);
        const Bytes b = d.build();
        const std::string text = errorText(CDescriptionReader::check(b.data(), b.size()));
        if (levels <= CDescriptionReader::kMaxDepth)
            EXPECT_EQ(text, "") << levels;
        else
            EXPECT_NE(text.find("nesting deeper than 256"), std::string::npos) << levels << ": " << text;
    }
    // A template body counts as one level: the content of a template at the deepest level is one
    // too deep.
    Description d;
    Bytes node = templateNode(3, element({}, {}), 3);
    // Each pass wraps the node in one more element, which leaves the template 256 levels below the
    // top. Its content would be level 257.
    for (int i = 0; i < CDescriptionReader::kMaxDepth; ++i) node = element({}, {{5, 6, node}});
    d.top = node;
    const Bytes b = d.build();
    EXPECT_NE(errorText(CDescriptionReader::check(b.data(), b.size())).find("nesting deeper"),
              std::string::npos);
}

TEST(CDescriptionReader, CheckNodeWalksOneNodeFromTheCursor) {
    Description d = goodDescription();
    const Bytes b = d.build();
    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    ASSERT_EQ(CDescriptionReader::parseHeader(b.data(), b.size(), strings, top), nullptr);
    // Past the top tag index and the top node's head: kind, one pair... read by hand up to the
    // second child, then check that child (a template) alone.
    CDescriptionReader in(b.data(), b.size(), top, strings);
    uint32_t tag;
    uint8_t kind;
    uint16_t count;
    const CString* name;
    const CString* value;
    ASSERT_EQ(in.readU32(tag), nullptr);
    ASSERT_EQ(in.readU8(kind), nullptr);
    ASSERT_EQ(in.readU16(count), nullptr);
    ASSERT_EQ(count, 2);
    uint32_t index;
    // The index is an optional second output. The reads below leave it out.
    ASSERT_EQ(in.readStringIndex(name, &index), nullptr);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(*name, CString("name"));
    ASSERT_EQ(in.readStringIndex(value), nullptr);
    EXPECT_EQ(*value, CString("value"));
    // A name stays readable while its value is read.
    EXPECT_EQ(*name, CString("name"));
    // Passes over the second pair, two indices of two bytes each.
    ASSERT_EQ(in.skip(4), nullptr);
    ASSERT_EQ(in.readU16(count), nullptr);
    ASSERT_EQ(count, 2);
    // The tag and name indices of the first child. checkNode expects the cursor on the kind byte,
    // behind them.
    ASSERT_EQ(in.skip(4), nullptr);
    ASSERT_EQ(in.checkNode(), nullptr); // the first child
    ASSERT_EQ(in.readStringIndex(name), nullptr);
    EXPECT_EQ(*name, CString("template"));
    // The name index of the second child, whose tag was read just above.
    ASSERT_EQ(in.skip(2), nullptr);
    ASSERT_EQ(in.checkNode(), nullptr); // the template, body included
    EXPECT_TRUE(in.atEnd());
    strings->release();
}

TEST(CDescriptionStrings, ACopiedTableOutlivesTheBytesAndCountsReferences) {
    Description d;
    // Becomes index 7, the value in the pair below.
    d.strings.push_back("\xE2\x82\xAC"); // U+20AC
    d.top = element({{1, 7}}, {});
    Bytes* b = new Bytes(d.build());
    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    // The last argument asks for a copy of the table, so the strings no longer depend on the
    // caller's bytes.
    ASSERT_EQ(CDescriptionReader::parseHeader(b->data(), b->size(), strings, top, false), nullptr);
    EXPECT_FALSE(strings->isTableInResource());
    EXPECT_NE(strings->rawTable(), b->data() + 8);
    // The bytes go before any string is read, so the reads below have just the copied table to
    // work from.
    delete b;
    EXPECT_STREQ(strings->rawString(7), "\xE2\x82\xAC");
    EXPECT_EQ(strings->string(7).unitAt(0), 0x20ACu);
    EXPECT_EQ(strings->string(1), CString("name"));

    // parseHeader handed out the first reference. With a second holder the table survives the
    // first release and is deleted by the last.
    strings->addRef(); // a template body
    EXPECT_EQ(strings->refCount(), 2);
    strings->release(); // the loader
    EXPECT_EQ(strings->refCount(), 1);
    EXPECT_EQ(strings->string(2), CString("value"));
    strings->release(); // the body: deleted (a leak or a double free shows in the sanitizer build)
}

TEST(CDescriptionReader, ReadStringsAreDecodedByTurnsWithTheirOwnWidth) {
    // A long wide text, a short 8-bit text and a long 8-bit one, read in turns so that each of the
    // cursor's two strings holds a wide and then an 8-bit text, and a long and then a short one.
    Description d;
    d.strings.push_back("\xE2\x82\xAC and a text too long to be kept inside a string object"); // 7
    d.strings.push_back("an 8-bit text that is also longer than a string object holds");       // 8
    // Read in order, the indices are 7, 1, 8, 7, 2, 8. One of the cursor's strings gets 7, 8, 2
    // and the other 1, 7, 8, so each is reused across a change of width. A returned pointer stays
    // good for one further read; the read after that overwrites its text.
    d.top = element({{7, 1}, {8, 7}, {2, 8}}, {});
    const Bytes b = d.build();
    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    ASSERT_EQ(CDescriptionReader::parseHeader(b.data(), b.size(), strings, top), nullptr);
    CDescriptionReader in(b.data(), b.size(), top + 7, strings); // past the tag index, kind and count
    // Taken from the table itself, in reading order, so entry 2 * pair is the name and the next
    // one the value.
    const CString expected[] = {strings->string(7), CString("name"),  strings->string(8),
                                strings->string(7), CString("value"), strings->string(8)};
    ASSERT_TRUE(expected[0].isWide());
    for (int pair = 0; pair < 3; ++pair) {
        const CString* name = nullptr;
        const CString* value = nullptr;
        ASSERT_EQ(in.readStringIndex(name), nullptr);
        ASSERT_EQ(in.readStringIndex(value), nullptr);
        EXPECT_EQ(*name, expected[2 * pair]) << pair;
        // The width is compared as well: an 8-bit text must not stay wide because the string held
        // a wide one before.
        EXPECT_EQ(name->isWide(), expected[2 * pair].isWide()) << pair;
        EXPECT_EQ(*value, expected[2 * pair + 1]) << pair;
        EXPECT_EQ(value->isWide(), expected[2 * pair + 1].isWide()) << pair;
    }
    // The cursor uses the table without the test handing it a reference, so the release comes
    // after the last read.
    strings->release();
}
