/*
 * Pins down the byte layout, limits and error texts of the stream classes. Tests typically write
 * to a RecordingStream or a CMemoryWriteBuffer and compare the bytes, or read given bytes through
 * a CMemoryReader, which points into the caller's array, so that array must outlive it. Calls
 * return a CErrorList pointer that is null on success; takeErrorText turns it into text, empty
 * when there was no error. Strings and memory blocks share one framing, a four-byte count and then
 * the payload, which withCount builds independently of the code under test. The later tests cover
 * the reader's bounds and the buffer's chunks.
 */
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <zlib.h>

using namespace tml;
using namespace tml::test;

namespace {

// Builds a string from raw unit values, including zeros and unpaired surrogates that a literal
// could not carry. Widening comes before the units are set, because values above 0xFF do not fit
// in 8-bit units, and the length is fixed first so that a zero unit does not end the string.
CString makeString(std::initializer_list<unsigned> units, bool wide) {
    CString s;
    if (wide) s.makeWide();
    s.setLength(int(units.size()), false);
    int i = 0;
    for (unsigned u : units) s.setUnitAt(i++, u);
    return s;
}

// Gives the units as plain numbers, so strings of different widths compare equal here; tests that
// care about the width check isWide() separately.
std::vector<unsigned> unitsOf(const CString& s) {
    std::vector<unsigned> out;
    for (int i = 0; i < s.length(); ++i) out.push_back(s.unitAt(i));
    return out;
}

Bytes withCount(const Bytes& payload) {
    Bytes out(payload.size() + 4);
    // The least significant byte goes first: a payload of 300 bytes, 0x12C, gets the count 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(payload.size() >> (8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

} // namespace

TEST(StreamEncoding, IntegersLeastSignificantFirst) {
    const struct {
        int32_t value;
        Bytes bytes;
    } cases[] = {
        {1, {0x01, 0x00, 0x00, 0x00}},          {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}}, {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
        {INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        RecordingStream out;
        ASSERT_EQ(out.writeInt(c.value), nullptr);
        // The four bytes must go out in a single call, not one at a time.
        EXPECT_EQ(out.pieces.size(), 1u) << "one write per integer";
        EXPECT_EQ(out.all(), c.bytes) << c.value;
        CMemoryReader in(c.bytes.data(), 4);
        int32_t back = 0;
        ASSERT_EQ(in.readInt(back), nullptr);
        EXPECT_EQ(back, c.value);
    }
}

TEST(StreamEncoding, DoublesAsRawIeeeBytes) {
    // As an example, -2.5 is -1.25 * 2^1: sign and exponent make 0xC00, the fraction .25 makes the
    // next digit 4, and the resulting C0 04 stands at the end because the lowest byte comes first.
    const struct {
        double value;
        Bytes bytes;
    } cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
        {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
        {std::numeric_limits<double>::denorm_min(), {1, 0, 0, 0, 0, 0, 0, 0}},
        {0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
    };
    for (const auto& c : cases) {
        RecordingStream out;
        ASSERT_EQ(out.writeDouble(c.value), nullptr);
        EXPECT_EQ(out.all(), c.bytes) << c.value;
        CMemoryReader in(c.bytes.data(), 8);
        double back = 0;
        ASSERT_EQ(in.readDouble(back), nullptr);
        // The bits are compared because == would take -0.0 for 0.0 and would reject a NaN even
        // against itself.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.value));
    }
    // A NaN keeps its payload bits.
    const uint64_t nanBits = 0x7FF8000000000123ull;
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(buffer.writeDouble(std::bit_cast<double>(nanBits)), nullptr);
    Bytes bytes = contentOf(buffer);
    CMemoryReader in(bytes.data(), int(bytes.size()));
    double back;
    ASSERT_EQ(in.readDouble(back), nullptr);
    EXPECT_EQ(std::bit_cast<uint64_t>(back), nanBits);
}

TEST(StreamEncoding, ShortReadsFailAndLeaveTheValue) {
    const Bytes three = {1, 2, 3};
    CMemoryReader in(three.data(), 3);
    int32_t i = 77;
    double d = 7.5;
    EXPECT_EQ(takeErrorText(in.readInt(i)),
              "Premature end of memory resource while reading (pos 0, count 4, size 3).");
    // The failed readInt has left the position at 0, so this read also meets three bytes, too few
    // for its eight.
    EXPECT_NE(takeErrorText(in.readDouble(d)), "");
    EXPECT_EQ(i, 77);
    EXPECT_EQ(d, 7.5);
}

TEST(StreamEncoding, StringsAreCountedUtf8) {
    // Unit 0x20AC splits into the bits 0010, 000010 and 101100, giving E2 82 AC. The pair D83D
    // DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which takes four bytes. A surrogate
    // without its partner is written as U+FFFD, EF BF BD, and the unit after it is still encoded
    // by itself.
    const struct {
        const char* what;
        CString text;
        Bytes utf8;
    } cases[] = {
        {"empty", CString(""), {}},
        {"8-bit e-acute", makeString({0xE9}, false), {0xC3, 0xA9}},
        {"euro sign", makeString({0x20AC}, true), {0xE2, 0x82, 0xAC}},
        {"two-byte limits",
         makeString({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, true),
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
        {"surrogate pair", makeString({0xD83D, 0xDE00}, true), {0xF0, 0x9F, 0x98, 0x80}},
        {"highest pair", makeString({0xDBFF, 0xDFFF}, true), {0xF4, 0x8F, 0xBF, 0xBF}},
        {"lone high surrogate", makeString({0xD800, 'A'}, true), {0xEF, 0xBF, 0xBD, 'A'}},
        {"lone low surrogate", makeString({0xDC00}, true), {0xEF, 0xBF, 0xBD}},
        {"high surrogate last", makeString({'x', 0xDBFF}, true), {'x', 0xEF, 0xBF, 0xBD}},
        {"swapped pair", makeString({0xDE00, 0xD83D}, true), {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
        {"stops at a zero unit", makeString({'A', 0, 'B'}, false), {'A'}},
    };
    for (const auto& c : cases) {
        RecordingStream out;
        ASSERT_EQ(out.writeString(c.text), nullptr) << c.what;
        // The count is in encoded bytes, not units: the single euro sign is preceded by 3.
        EXPECT_EQ(out.all(), withCount(c.utf8)) << c.what;

        RecordingStream text;
        // writeText produces the same encoding without the count; its flag decides whether a zero
        // byte follows.
        ASSERT_EQ(text.writeText(c.text, true), nullptr);
        Bytes terminated = c.utf8;
        terminated.push_back(0);
        EXPECT_EQ(text.all(), terminated) << c.what;
        RecordingStream bare;
        ASSERT_EQ(bare.writeText(c.text, false), nullptr);
        EXPECT_EQ(bare.all(), c.utf8) << c.what;
    }
}

TEST(StreamEncoding, StringsDecode) {
    // An incomplete sequence at the end is dropped, while a complete one that encodes a surrogate
    // or lies beyond the range becomes U+FFFD. Nothing checks for overlong forms or continuation
    // bits: C1 81 gives (1 << 6) + 1 = 0x41, and C3 29 gives (3 << 6) + 0x29 = 0xE9. The result
    // turns 16-bit when a unit above 0xFF arrives, and a string that was already wide stays so.
    const struct {
        const char* what;
        Bytes stream;
        bool startWide;
        std::vector<unsigned> units;
        bool wide;
    } cases[] = {
        {"empty", {0, 0, 0, 0}, false, {}, false},
        {"negative count", {0xFB, 0xFF, 0xFF, 0xFF}, false, {}, false},
        {"stops at zero", {4, 0, 0, 0, 'A', 0, 'B', 'C'}, false, {'A'}, false},
        {"stays 8-bit", {2, 0, 0, 0, 0xC3, 0xA9}, false, {0xE9}, false},
        {"widens", {4, 0, 0, 0, 'a', 0xE2, 0x82, 0xAC}, false, {'a', 0x20AC}, true},
        {"16-bit stays 16-bit", {1, 0, 0, 0, 'A'}, true, {'A'}, true},
        {"cut sequence", {2, 0, 0, 0, 'A', 0xC3}, false, {'A'}, false},
        {"cut four-byte sequence", {4, 0, 0, 0, 'A', 0xF0, 0x9F, 0x98}, false, {'A'}, false},
        {"four bytes to a pair", {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}, false, {0xD83D, 0xDE00}, true},
        {"beyond U+10FFFF", {4, 0, 0, 0, 0xF4, 0x90, 0x80, 0x80}, false, {0xFFFD}, true},
        {"encoded surrogate", {3, 0, 0, 0, 0xED, 0xA0, 0x80}, false, {0xFFFD}, true},
        {"stray bytes skipped", {5, 0, 0, 0, 0x80, 'A', 0xFF, 0xF8, 'B'}, false, {'A', 'B'}, false},
        {"overlong accepted", {2, 0, 0, 0, 0xC1, 0x81}, false, {'A'}, false},
        {"continuation pattern unchecked", {2, 0, 0, 0, 0xC3, 0x29}, false, {0xE9}, false},
    };
    for (const auto& c : cases) {
        Bytes stream = c.stream;
        stream.push_back(0x5A); // a marker after the string
        CMemoryReader in(stream.data(), int(stream.size()));
        CString out(c.startWide ? "" : "stale");
        if (c.startWide) out.makeWide();
        ASSERT_EQ(in.readString(out), nullptr) << c.what;
        EXPECT_EQ(unitsOf(out), c.units) << c.what;
        EXPECT_EQ(out.isWide(), c.wide) << c.what;
        int64_t position;
        ASSERT_EQ(in.getPosition(position), nullptr);
        // The position depends on the count, not on where decoding stopped: after 'A', 0, 'B', 'C'
        // it is 8 although one unit was kept. A negative count, such as FB FF FF FF for -5,
        // consumes nothing beyond its own four bytes.
        EXPECT_EQ(position, int64_t(c.stream.size())) << c.what << ": the stream passes all n bytes";
    }
}

TEST(StreamEncoding, StringRoundTripsThroughUtf8) {
    // The units need one, two, three and four bytes in UTF-8, and D834 DD1E must come back as the
    // same pair. U+FFFD is included as ordinary text.
    CString text = makeString({'O', 'r', 0xE9, 0x20AC, 0xD834, 0xDD1E, 0xFFFD, 0x7FF}, true);
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(buffer.writeString(text), nullptr);
    // A second string directly behind the first would be misread if the first left the position
    // anywhere but at its own end.
    ASSERT_EQ(buffer.writeString(CString("plain")), nullptr);
    Bytes bytes = contentOf(buffer);
    CMemoryReader in(bytes.data(), int(bytes.size()));
    CString back, plain;
    ASSERT_EQ(in.readString(back), nullptr);
    ASSERT_EQ(in.readString(plain), nullptr);
    EXPECT_EQ(unitsOf(back), unitsOf(text));
    EXPECT_TRUE(plain == "plain");
    EXPECT_FALSE(plain.isWide());
}

TEST(StreamEncoding, StringLengthLimit) {
    const int limit = CInputStream::kMaxStringBytes;
    // The values below rely on this number: it is divisible by 3, so 20480 euro signs fill it
    // exactly.
    ASSERT_EQ(limit, 61440);
    const struct {
        CString text;
        int utf8Bytes;
        bool accepted;
    } cases[] = {
        {CString(std::string(size_t(limit), 'a').c_str()), limit, true},
        {CString(std::string(size_t(limit) + 1, 'a').c_str()), limit + 1, false},
        {[] {
             CString s;
             s.makeWide();
             s.setLength(limit / 3, false);
             for (int i = 0; i < s.length(); ++i) s.setUnitAt(i, 0x20AC);
             return s;
         }(),
         limit, true},
        {[] {
             CString s;
             s.makeWide();
             // One more euro sign makes 20481 units but 61443 bytes. The string is refused
             // although its unit count is far below the limit, because the limit applies to the
             // encoded length.
             s.setLength(limit / 3 + 1, false);
             for (int i = 0; i < s.length(); ++i) s.setUnitAt(i, 0x20AC);
             return s;
         }(),
         limit + 3, false},
    };
    for (const auto& c : cases) {
        CMemoryWriteBuffer buffer;
        CErrorList* error = buffer.writeString(c.text);
        if (!c.accepted) {
            EXPECT_EQ(takeErrorText(error),
                      "String length " + std::to_string(c.utf8Bytes) + " too long in writeString().");
            // The length has to be known before the count is written, otherwise four bytes would
            // already be in the buffer.
            EXPECT_EQ(buffer.size(), 0) << "nothing is written for a refused string";
            continue;
        }
        ASSERT_EQ(error, nullptr);
        EXPECT_EQ(buffer.size(), 4 + c.utf8Bytes);
        Bytes bytes = contentOf(buffer);
        CMemoryReader in(bytes.data(), int(bytes.size()));
        CString back;
        ASSERT_EQ(in.readString(back), nullptr);
        EXPECT_EQ(unitsOf(back), unitsOf(c.text));
    }

    // A count one above the limit is refused before its bytes are read; the output is left empty.
    Bytes stream = withCount(Bytes(size_t(limit) + 1, 'a'));
    CMemoryReader in(stream.data(), int(stream.size()));
    CString out("stale");
    EXPECT_EQ(takeErrorText(in.readString(out)), "String length 61441 too long in readString().");
    EXPECT_TRUE(out.isEmpty());
}

TEST(StreamEncoding, ReadStringPassesOnAShortRead) {
    const Bytes stream = {10, 0, 0, 0, 'a', 'b'};
    CMemoryReader in(stream.data(), int(stream.size()));
    CString out("stale");
    CErrorList* error = in.readString(out);
    ASSERT_NE(error, nullptr);
    EXPECT_GE(error->count(), 3) << "the reader's and readString's locations";
    // The position is 4 because the count itself was read successfully; the failing read is the
    // one for the 10 announced bytes.
    EXPECT_EQ(takeErrorText(error),
              "Premature end of memory resource while reading (pos 4, count 10, size 6).");
    // Unlike readInt, which leaves its output alone on failure, readString empties it, so a caller
    // cannot mistake the old text for new.
    EXPECT_TRUE(out.isEmpty());
}

TEST(StreamEncoding, EncoderStagesIn128ByteRuns) {
    auto repeat = [](unsigned unit, int n, CString s) {
        // Appends n copies of a unit to a copy of s, widening it first if the unit does not fit in
        // 8 bits.
        if (unit > 0xFF && !s.isWide()) s.makeWide();
        const int start = s.length();
        // The units already in s must survive the lengthening, since the loop below fills in just
        // the new ones.
        s.setLength(start + n, true);
        for (int i = 0; i < n; ++i) s.setUnitAt(start + i, unit);
        return s;
    };
    // Output is staged in an area of 128 bytes, so 300 letters leave as 128, 128 and 44, and a
    // terminator that finds the area full goes out alone. Before a multi-byte unit the area is
    // flushed unless four bytes are free: after 125 letters three are left, and the euro sign is
    // put off although it needs just three. After 124 it still fits, making one write of 127.
    const struct {
        const char* what;
        CString text;
        bool terminator;
        std::vector<size_t> writes;
    } cases[] = {
        {"ascii", repeat('a', 300, CString()), false, {128, 128, 44}},
        {"ascii filling the area", repeat('a', 128, CString()), true, {128, 1}},
        {"too little room for a multi-byte unit",
         repeat(0x20AC, 1, repeat('a', 125, CString())),
         false,
         {125, 3}},
        {"just enough room", repeat(0x20AC, 1, repeat('a', 124, CString())), false, {127}},
    };
    for (const auto& c : cases) {
        RecordingStream out;
        ASSERT_EQ(out.writeText(c.text, c.terminator), nullptr);
        EXPECT_EQ(out.sizes(), c.writes) << c.what;
    }
}

TEST(StreamEncoding, WriteErrorsArePassedOn) {
    // Six bytes are room for the first integer but not for the second, which would end at 8.
    FailingOutputStream full(6);
    EXPECT_EQ(full.writeInt(1), nullptr);
    CErrorList* error = full.writeInt(2);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->count(), 3) << "message, the stream's location and writeInt's";
    EXPECT_EQ(takeErrorText(error), "Disk full.");

    FailingOutputStream none(0);
    EXPECT_EQ(takeErrorText(none.writeString(CString("abc"))), "Disk full.");
    // Four bytes take the string's count and nothing of its text, so the failure comes from the
    // second write.
    FailingOutputStream countOnly(4);
    EXPECT_EQ(takeErrorText(countOnly.writeString(CString("abc"))), "Disk full.");
    EXPECT_EQ(countOnly.written, 4) << "what was written before the failure stays written";
    // The first staged run of 128 letters fits exactly; the remaining 72 are refused.
    FailingOutputStream partial(128);
    EXPECT_EQ(takeErrorText(partial.writeText(CString(std::string(200, 'x').c_str()), false)), "Disk full.");
    EXPECT_EQ(partial.written, 128);
    EXPECT_EQ(takeErrorText(none.writeDouble(1.0)), "Disk full.");
}

TEST(StreamEncoding, MemoryBlocks) {
    CMemoryBlock block;
    Bytes payload = noise(100);
    block.assign(payload.data(), int(payload.size()));
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(buffer.writeMemoryBlock(block), nullptr);
    Bytes bytes = contentOf(buffer);
    EXPECT_EQ(bytes, withCount(payload));

    // The count 01 00 00 04 is 0x04000001, or 67108865, one more than 64 MiB. Its message speaks
    // of the size and not of a premature end, so the count is judged before the payload is read,
    // as it is for -1.
    const struct {
        Bytes stream;
        std::string message;
    } cases[] = {
        {bytes, ""},
        {{0, 0, 0, 0}, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "Invalid block size -1."},
        {{0x01, 0x00, 0x00, 0x04}, "Invalid block size 67108865."},
        {{8, 0, 0, 0, 1, 2}, "Premature end of memory resource while reading (pos 4, count 8, size 6)."},
    };
    for (const auto& c : cases) {
        CMemoryReader in(c.stream.data(), int(c.stream.size()));
        CMemoryBlock back;
        EXPECT_EQ(takeErrorText(in.readMemoryBlock(back)), c.message);
        if (c.message.empty()) {
            // The four count bytes are left out of the comparison; for a zero count both sides are
            // empty.
            EXPECT_EQ(Bytes(back.data(), back.data() + back.size()),
                      Bytes(c.stream.begin() + 4, c.stream.end()));
        }
    }
}

TEST(StreamEncoding, SkippedMemoryBlocksLeaveTheStreamAfterTheBlock) {
    // The 9 behind the complete blocks is a marker that must be the next byte read. The failures
    // show the two stages: a cut count is reported as reading, a cut payload as consuming, since
    // the skipped bytes are passed over without being copied.
    const struct {
        Bytes stream;
        std::string message;
    } cases[] = {
        {{3, 0, 0, 0, 1, 2, 3, 9}, ""},
        {{0, 0, 0, 0, 9}, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 9}, "Invalid block size -1."},
        {{8, 0, 0, 0, 1, 2}, "Premature end of memory resource while consuming (pos 4, count 8, size 6)."},
        {{8, 0}, "Premature end of memory resource while reading (pos 0, count 4, size 2)."},
    };
    for (const auto& c : cases) {
        CMemoryReader in(c.stream.data(), int(c.stream.size()));
        EXPECT_EQ(takeMessage(in.skipMemoryBlock()), c.message);
        if (c.message.empty()) {
            uint8_t next = 0;
            ASSERT_EQ(in.read(&next, 1), nullptr);
            EXPECT_EQ(next, 9);
        }
    }
}

TEST(CMemoryReader, ReadsConsumesAndSeeksWithinItsBytes) {
    const Bytes data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemoryReader in(data.data(), 10);
    int64_t value;
    ASSERT_EQ(in.getSize(value), nullptr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(in.getDataPointer(), data.data());

    ASSERT_EQ(in.setPosition(8), nullptr);
    EXPECT_EQ(in.getDataPointer(), data.data() + 8);
    uint8_t buffer[8] = {};
    EXPECT_EQ(takeErrorText(in.read(buffer, 3)),
              "Premature end of memory resource while reading (pos 8, count 3, size 10).");
    EXPECT_EQ(takeErrorText(in.consume(3)),
              "Premature end of memory resource while consuming (pos 8, count 3, size 10).");
    ASSERT_EQ(in.getPosition(value), nullptr);
    EXPECT_EQ(value, 8) << "a failed read or consume leaves the position";
    int count = 5;
    // The count is passed in as the number wanted and comes back as the number delivered: 5 are
    // asked for at position 8 of 10, and 2 arrive. In contrast to read, a short result is no
    // error.
    ASSERT_EQ(in.readStreamed(buffer, &count), nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 9);
    // At the end there is no byte to point at, so the result is null rather than the address one
    // past the data.
    EXPECT_EQ(in.getDataPointer(), nullptr);
    count = 5;
    ASSERT_EQ(in.readStreamed(buffer, &count), nullptr);
    EXPECT_EQ(count, 0) << "the end is not an error";

    ASSERT_EQ(in.setPosition(8), nullptr);
    ASSERT_EQ(in.read(buffer, 2), nullptr);
    ASSERT_EQ(in.read(buffer, 0), nullptr) << "a read of nothing at the end succeeds";
    ASSERT_EQ(in.consume(0), nullptr);
    ASSERT_EQ(in.setPosition(2), nullptr);
    // Starting at 2, consuming 8 lands exactly on the size of 10, which is still allowed.
    ASSERT_EQ(in.consume(8), nullptr);
    ASSERT_EQ(in.getPosition(value), nullptr);
    EXPECT_EQ(value, 10);
}

TEST(CMemoryReader, RefusesNegativeAndOverflowingCounts) {
    const Bytes data(10, 0);
    CMemoryReader in(data.data(), 10);
    // A position other than 0 matters here: 4 + INT32_MAX does not fit in 32 bits, and a wrapped
    // negative sum would look as if it lay within the size.
    ASSERT_EQ(in.setPosition(4), nullptr);
    uint8_t buffer[4];
    // The calls run in order while this table is being built, and each refused one must leave the
    // position at 4 for the next message to be right. The position 1 << 32 would become 0, a valid
    // one, if it were cut to 32 bits before the check.
    const struct {
        std::string got;
        std::string message;
    } cases[] = {
        {takeErrorText(in.read(buffer, -1)),
         "Premature end of memory resource while reading (pos 4, count -1, size 10)."},
        {takeErrorText(in.consume(-4)),
         "Premature end of memory resource while consuming (pos 4, count -4, size 10)."},
        {takeErrorText(in.consume(INT32_MAX)),
         "Premature end of memory resource while consuming (pos 4, count 2147483647, size 10)."},
        {takeErrorText(in.read(buffer, INT32_MAX)),
         "Premature end of memory resource while reading (pos 4, count 2147483647, size 10)."},
        {takeErrorText(in.setPosition(11)), "Positioning beyond memory resource end (newpos 11, size 10)."},
        {takeErrorText(in.setPosition(-1)), "Positioning beyond memory resource end (newpos -1, size 10)."},
        {takeErrorText(in.setPosition(int64_t(1) << 32)),
         "Positioning beyond memory resource end (newpos 4294967296, size 10)."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.message);
    int64_t position;
    ASSERT_EQ(in.getPosition(position), nullptr);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(in.setPosition(10), nullptr) << "the end itself is a valid position";
}

TEST(CMemoryWriteBuffer, GrowsByChunks) {
    const Bytes big = noise(5000);
    CMemoryWriteBuffer one;
    ASSERT_EQ(one.write(big.data(), 5000), nullptr);
    ASSERT_NE(one.firstChunk(), nullptr);
    // A write larger than the usual chunk gets one chunk of its full length instead of being
    // split, and chunkSize() rises with it.
    EXPECT_EQ(one.firstChunk()->length, 5000);
    EXPECT_EQ(one.firstChunk()->next, nullptr);
    EXPECT_EQ(one.chunkSize(), 4096);

    CMemoryWriteBuffer many;
    for (int i = 0; i < 3000; ++i) {
        const uint8_t b = uint8_t(i * 7);
        ASSERT_EQ(many.write(&b, 1), nullptr);
    }
    const CMemoryWriteBuffer::Chunk* first = many.firstChunk();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    // A chunk's length is its capacity, not its fill: 3000 single bytes take two chunks of 2048,
    // the second holding 952.
    EXPECT_EQ(first->length, 2048);
    EXPECT_EQ(first->next->start, 2048);
    EXPECT_EQ(first->next->length, 2048);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(many.chunkSize(), 2048);

    // Overwriting across the chunk boundary keeps the size.
    ASSERT_EQ(many.setPosition(2040), nullptr);
    ASSERT_EQ(many.write(big.data(), 16), nullptr);
    int64_t size, position;
    ASSERT_EQ(many.getSize(size), nullptr);
    ASSERT_EQ(many.getPosition(position), nullptr);
    EXPECT_EQ(size, 3000);
    EXPECT_EQ(position, 2056);

    RecordingStream target;
    ASSERT_EQ(many.writeTo(target), nullptr);
    // Each chunk is passed on in one write, and the last is cut to the bytes in use, 3000 - 2048 =
    // 952.
    EXPECT_EQ(target.sizes(), (std::vector<size_t>{2048, 952}));
    Bytes expected(3000);
    for (int i = 0; i < 3000; ++i) expected[size_t(i)] = uint8_t(i * 7);
    std::memcpy(expected.data() + 2040, big.data(), 16);
    EXPECT_EQ(target.all(), expected);
    // The checksum has to carry over from chunk to chunk to match zlib's result over the
    // contiguous copy, which starts from 1.
    EXPECT_EQ(many.computeAdler32(), uint32_t(adler32(1, expected.data(), 3000)));
}

TEST(CMemoryWriteBuffer, PositionPastTheEnd) {
    CMemoryWriteBuffer buffer;
    // Moving past the end is accepted and changes nothing by itself; it is the write that extends
    // the content to 104 bytes and makes the gap part of it.
    ASSERT_EQ(buffer.setPosition(100), nullptr);
    ASSERT_EQ(buffer.write("abcd", 4), nullptr);
    EXPECT_EQ(buffer.size(), 104);
    Bytes bytes = contentOf(buffer);
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 100), Bytes(100, 0)) << "the skipped bytes read as zero";
    EXPECT_EQ(std::memcmp(bytes.data() + 100, "abcd", 4), 0);

    // A write that would pass 2 GiB, or one at a negative position, is refused.
    CMemoryWriteBuffer far;
    // The write buffer takes positions that the reader would refuse and leaves the check to write:
    // 2147483646 + 4 is more than INT32_MAX.
    ASSERT_EQ(far.setPosition(INT32_MAX - 1), nullptr);
    EXPECT_EQ(takeErrorText(far.write("abcd", 4)),
              "Invalid write to memory buffer (pos 2147483646, count 4).");
    ASSERT_EQ(far.setPosition(-8), nullptr);
    EXPECT_EQ(takeErrorText(far.write("abcd", 4)), "Invalid write to memory buffer (pos -8, count 4).");
    ASSERT_EQ(far.setPosition(0), nullptr);
    EXPECT_EQ(takeErrorText(far.write("abcd", -1)), "Invalid write to memory buffer (pos 0, count -1).");
    // None of the refused writes may have extended the content, not even the one placed far past
    // the end.
    EXPECT_EQ(far.size(), 0);
}

TEST(CMemoryWriteBuffer, GetDataHandsTheContentOver) {
    // Ten bytes with reset: inline in the block, the buffer empty and writable from 0.
    CMemoryWriteBuffer small;
    ASSERT_EQ(small.write("0123456789", 10), nullptr);
    CMemoryBlock block;
    small.getData(block, true);
    EXPECT_TRUE(block.isInline());
    ASSERT_EQ(block.size(), 10);
    EXPECT_EQ(std::memcmp(block.data(), "0123456789", 10), 0);
    EXPECT_EQ(small.size(), 0);
    ASSERT_EQ(small.write("xy", 2), nullptr);
    small.getData(block, true);
    ASSERT_EQ(block.size(), 2);
    EXPECT_EQ(std::memcmp(block.data(), "xy", 2), 0);

    // A content in the first chunk moves into the block without a copy.
    const Bytes hundred = noise(100);
    CMemoryWriteBuffer single;
    ASSERT_EQ(single.write(hundred.data(), 100), nullptr);
    // The address is taken before the hand-over; finding it again in the block proves that the
    // chunk's memory itself changed hands.
    const uint8_t* chunkData = single.firstChunk()->data;
    single.getData(block, false);
    EXPECT_EQ(block.data(), chunkData);
    EXPECT_EQ(Bytes(block.data(), block.data() + 100), hundred);
    // The content is gone although reset was false, because the memory now belongs to the block. A
    // caller that wants to keep the content cannot rely on that flag alone.
    EXPECT_EQ(single.size(), 0) << "the content has left the buffer";

    // A content over several chunks is copied; without reset it stays.
    const Bytes spread = noise(3000, 99);
    CMemoryWriteBuffer several;
    // Two writes are needed to spread the content: a single large write to an empty buffer gets
    // one chunk big enough for all of it.
    ASSERT_EQ(several.write(spread.data(), 1000), nullptr);
    ASSERT_EQ(several.write(spread.data() + 1000, 2000), nullptr);
    several.getData(block, false);
    EXPECT_EQ(Bytes(block.data(), block.data() + block.size()), spread);
    EXPECT_EQ(several.size(), 3000);
    CMemoryBlock again;
    several.getData(again, true);
    // The first call copied the content and left it in place, so a second one with reset must
    // deliver the same bytes again.
    EXPECT_EQ(again, block);
    EXPECT_EQ(several.size(), 0);
    ASSERT_NE(several.firstChunk(), nullptr) << "reset keeps the chunks for reuse";
    ASSERT_EQ(several.write("abc", 3), nullptr);
    several.getData(block, true);
    EXPECT_EQ(Bytes(block.data(), block.data() + block.size()), (Bytes{'a', 'b', 'c'}));

    CMemoryWriteBuffer empty;
    // The block starts with old bytes to show that an empty buffer still replaces what the block
    // held.
    block.assign("stale", 5);
    empty.getData(block, true);
    EXPECT_EQ(block.size(), 0);
}

TEST(CMemoryWriteBuffer, Adler32) {
    CMemoryWriteBuffer buffer;
    // With no data the checksum is its starting value: the low half begins at 1 and the high half
    // at 0.
    EXPECT_EQ(buffer.computeAdler32(), 1u);
    ASSERT_EQ(buffer.write("Wikipedia", 9), nullptr);
    // The low half is 1 plus the nine character codes, 920 or 0x398; the high half adds up the
    // running low sums, 4582 or 0x11E6.
    EXPECT_EQ(buffer.computeAdler32(), 0x11E60398u);
}
