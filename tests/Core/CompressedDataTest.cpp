/*
 * Checks the compressed data block and the zip streams that carry its contents. A block is a
 * 4-byte identifier, the data size, an Adler-32 of the four size bytes and then a zlib stream,
 * with the three numbers stored little-endian. The helpers write and read blocks in memory and can
 * put one together by hand, so a test can state a size that its data does not have. The later
 * tests use COutputZipStream and CInputZipStream directly, whose calls run from open through write
 * or read to close.
 */
#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputZipStream.h"
#include "Core/FourCC.h"
#include "Core/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

using namespace tml;
using namespace tml::test;

namespace {

constexpr uint32_t kBank = fourCC("abnk");
constexpr uint32_t kPreset = fourCC("aprs");

Bytes writeBlock(const Bytes& data, uint32_t identifier) {
    CMemoryBlock block;
    block.assign(data.data(), int(data.size()));
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(buffer.writeCompressedData(block, identifier), nullptr);
    return contentOf(buffer);
}

// The message of reading a block from the bytes, empty on success (then out holds the data).
std::string readBlock(const Bytes& stream, uint32_t identifier, Bytes* out = nullptr) {
    CMemoryReader in(stream.data(), int(stream.size()));
    CMemoryBlock block;
    std::string message = takeErrorText(in.readCompressedData(block, identifier));
    // The copy is made after a failure too, so a caller can check that a failed read left the
    // block empty.
    if (out) out->assign(block.data(), block.data() + block.size());
    return message;
}

// Least significant byte first, whatever the byte order of the machine: 100 becomes 64 00 00 00 in
// hex.
Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes zlibCompress(const Bytes& data) {
    // compressBound gives the worst case for the buffer; compress2 then puts the real length into
    // size, and the resize cuts off the rest.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// A block put together by hand: a correct header for n and whatever zlib data is given.
Bytes handMadeBlock(uint32_t identifier, int32_t n, const Bytes& zlibData) {
    Bytes header = le32(uint32_t(n));
    Bytes out = le32(identifier);
    out.insert(out.end(), header.begin(), header.end());
    // The checksum covers the size field alone, so a size that does not fit the data still passes
    // the header check and the failure has to come from a later step.
    Bytes check = le32(uint32_t(adler32(1, header.data(), 4)));
    out.insert(out.end(), check.begin(), check.end());
    out.insert(out.end(), zlibData.begin(), zlibData.end());
    return out;
}

Bytes compressible(size_t n) {
    Bytes out(n);
    const char* text = "Orlan threshold ratio attack release knee makeup ";
    // 49 is the length of the text. The factor 7 / 5 skips letters (i = 3 takes index 4), and the
    // sequence repeats every 35 bytes, which gives zlib plenty to match.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(text[(i * 7 / 5) % 49]);
    return out;
}

} // namespace

TEST(CompressedData, RoundTrips) {
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"inline size", compressible(32)},
        {"just past inline", compressible(33)},
        {"text", compressible(5000)},
        {"incompressible, over 64 KiB", noise(70000)},
    };
    for (const auto& c : cases) {
        Bytes stream = writeBlock(c.data, kBank);
        // 12 bytes of header and at least 8 of zlib data, the length of an empty zlib stream: 2
        // header, 2 deflate and 4 checksum bytes.
        ASSERT_GE(stream.size(), 12u + 8u);
        EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), (Bytes{'a', 'b', 'n', 'k'})) << c.what;
        Bytes header = le32(uint32_t(c.data.size()));
        EXPECT_EQ(Bytes(stream.begin() + 4, stream.begin() + 8), header) << c.what;
        EXPECT_EQ(Bytes(stream.begin() + 8, stream.begin() + 12),
                  le32(uint32_t(adler32(1, header.data(), 4))));
        Bytes back;
        EXPECT_EQ(readBlock(stream, kBank, &back), "") << c.what;
        EXPECT_EQ(back, c.data) << c.what;
    }

    // The empty block: the header for 0 bytes and zlib's stream of no data.
    Bytes empty = writeBlock({}, kPreset);
    // The header checksum of four zero bytes is 0x00040001.
    const Bytes expected = {'a',  'p',  'r',  's',  0,    0,    0,    0,    0x01, 0x00,
                            0x04, 0x00, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(empty, expected);
}

TEST(CompressedData, HeaderFailures) {
    Bytes stream = writeBlock(compressible(300), kPreset);
    // The identifier is printed as a little-endian number: "abnk" is 61 62 6E 6B in hex, so
    // 0x6B6E6261 or 1802396257.
    EXPECT_EQ(readBlock(stream, kBank),
              "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");

    const uint32_t stored = uint32_t(adler32(1, stream.data() + 4, 4));
    for (int i = 4; i < 8; ++i) {
        Bytes damaged = stream;
        // The size 300 is 0x12C, so the flip in its top byte gives 268435756, far above the
        // largest size. The message is still about the checksum, so the checksum has to be tested
        // before the size.
        damaged[size_t(i)] ^= 0x10;
        const uint32_t computed = uint32_t(adler32(1, damaged.data() + 4, 4));
        EXPECT_EQ(readBlock(damaged, kPreset),
                  "Invalid CRC encountered when reading compressed data (expected " +
                      std::to_string(int32_t(stored)) + ", read " + std::to_string(int32_t(computed)) + ").");
    }
    Bytes badCheck = stream;
    badCheck[11] ^= 0x80;
    EXPECT_EQ(readBlock(badCheck, kPreset).rfind("Invalid CRC encountered", 0), 0u);
}

TEST(CompressedData, SizesNoWriterProducesAreRefused) {
    const Bytes zlibData = zlibCompress(compressible(10));
    const struct {
        int32_t n;
        std::string message;
    } cases[] = {
        {-1, "Invalid data size -1 encountered when reading compressed data."},
        {INT32_MIN, "Invalid data size -2147483648 encountered when reading compressed data."},
        {CInputStream::kMaxDataBytes + 1,
         "Invalid data size 67108865 encountered when reading compressed data."},
        {INT32_MAX, "Invalid data size 2147483647 encountered when reading compressed data."},
    };
    for (const auto& c : cases) EXPECT_EQ(readBlock(handMadeBlock(kBank, c.n, zlibData), kBank), c.message);

    CMemoryBlock huge;
    huge.setSize(CInputStream::kMaxDataBytes + 1);
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(takeErrorText(buffer.writeCompressedData(huge, kBank)),
              "Data size 67108865 too large for a compressed data block.");
    // The size is refused before the identifier goes out, so the stream is not left with the start
    // of a block.
    EXPECT_EQ(buffer.size(), 0);
}

namespace {

// A reader over bytes that notes, each time the zip stream asks it for more compressed data, how
// large the block being filled has grown.
class WatchingReader : public CMemoryReader {
public:
    WatchingReader(const Bytes& bytes, const CMemoryBlock& watched)
        : CMemoryReader(bytes.data(), int(bytes.size())), m_watched(watched) {}
    int largestSeen = 0;
    CErrorList* readStreamed(void* buffer, int* count) override {
        // The size is noted before the base class delivers the bytes, so growth after the last
        // request is not seen.
        largestSeen = std::max(largestSeen, m_watched.size());
        return CMemoryReader::readStreamed(buffer, count);
    }

private:
    // Held by reference to follow the growth. The block must outlive the reader, so the tests
    // declare it first.
    const CMemoryBlock& m_watched;
};

} // namespace

TEST(CompressedData, TheBlockGrowsWithTheDataNotWithTheStatedSize) {
    // Blocks that state the largest size but hold far less: the memory taken while the data is
    // inflated follows what the data really inflates to, and the read still fails at its end.
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"a few bytes", compressible(20)},
        {"text", compressible(3000)},
        {"incompressible, several source pieces", noise(300000)},
    };
    for (const auto& c : cases) {
        const Bytes stream = handMadeBlock(kBank, CInputStream::kMaxDataBytes, zlibCompress(c.data));
        CMemoryBlock block;
        WatchingReader in(stream, block);
        EXPECT_EQ(takeErrorText(in.readCompressedData(block, kBank)), "Premature end of file.") << c.what;
        EXPECT_EQ(block.size(), 0) << c.what;
        EXPECT_GT(in.largestSeen, 0) << c.what;
        // The limit is twice the real data but at least 64 KiB: 3000 bytes may take 65536, and
        // 300000 bytes may take 600000. Reserving the stated 64 MiB up front would exceed it at
        // the first request.
        EXPECT_LE(size_t(in.largestSeen), std::max(size_t(64 * 1024), 2 * c.data.size())) << c.what;
    }
    // The 23-byte block of a few zero bytes that claims 64 MiB.
    const Bytes tiny = handMadeBlock(kBank, CInputStream::kMaxDataBytes, zlibCompress(Bytes(3, 0)));
    EXPECT_EQ(tiny.size(), 23u);
    CMemoryBlock block;
    WatchingReader in(tiny, block);
    EXPECT_EQ(takeErrorText(in.readCompressedData(block, kBank)), "Premature end of file.");
    EXPECT_LE(in.largestSeen, 64 * 1024);

    // Data that fills the block as it grows ends in a block of exactly the stated size.
    for (size_t size : {size_t(4095), size_t(4096), size_t(4097), size_t(8192), size_t(1 << 20) + 3}) {
        const Bytes data = noise(size, uint32_t(size));
        Bytes back;
        EXPECT_EQ(readBlock(writeBlock(data, kBank), kBank, &back), "") << size;
        EXPECT_EQ(back, data) << size;
    }
}

TEST(CompressedData, ZlibStreamMustHoldExactlyTheStatedSize) {
    const Bytes data = compressible(105);
    // More data than the header promises.
    EXPECT_EQ(readBlock(handMadeBlock(kBank, 100, zlibCompress(data)), kBank),
              "Compressed data is damaged (it holds more than 100 bytes).");
    // Less data than promised, even with further bytes after the zlib stream.
    Bytes shortStream = zlibCompress(Bytes(data.begin(), data.begin() + 100));
    Bytes followed = shortStream;
    followed.insert(followed.end(), 200, 0x55);
    EXPECT_EQ(readBlock(handMadeBlock(kBank, 105, shortStream), kBank), "Premature end of file.");
    // The 200 bytes of 0x55 must not be taken for the five that are missing: the zlib stream ends
    // after 100 bytes of data and nothing behind it counts.
    EXPECT_EQ(readBlock(handMadeBlock(kBank, 105, followed), kBank), "Premature end of file.");
    // Bytes after a complete zlib stream belong to whatever follows the block.
    Bytes back;
    EXPECT_EQ(readBlock(handMadeBlock(kBank, 100, followed), kBank, &back), "");
    EXPECT_EQ(back, Bytes(data.begin(), data.begin() + 100));
}

TEST(CompressedData, TruncatedBlocksFail) {
    for (const Bytes& data : {compressible(400), noise(300)}) {
        const Bytes stream = writeBlock(data, kBank);
        // Cuts 0 to 11 fall into the header, the later ones into the zlib data. The last cut loses
        // only a byte of the zlib checksum, so the read has to go on to the end of the stream even
        // when it has all the data.
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            Bytes truncated(stream.begin(), stream.begin() + cut);
            EXPECT_NE(readBlock(truncated, kBank), "") << "cut at " << cut;
        }
    }
}

TEST(CompressedData, DamagedZlibDataNeverYieldsDifferentData) {
    for (const Bytes& data : {compressible(400), noise(60)}) {
        const Bytes stream = writeBlock(data, kBank);
        // Starts behind the 12 header bytes, whose damage HeaderFailures covers. Flipping a whole
        // byte has to fail every time; its single bits are tried one by one afterwards.
        for (size_t i = 12; i < stream.size(); ++i) {
            Bytes damaged = stream;
            damaged[i] ^= 0xFF;
            Bytes partial;
            EXPECT_NE(readBlock(damaged, kBank, &partial), "") << "byte " << i << " of " << stream.size();
            EXPECT_TRUE(partial.empty()) << "a failed read leaves nothing in the block, byte " << i;
            // A single bit may fall into the padding after the last deflate block; then the data
            // is still the same. Any other flip must fail.
            for (int bit = 0; bit < 8; ++bit) {
                damaged = stream;
                damaged[i] ^= uint8_t(1 << bit);
                Bytes back;
                if (readBlock(damaged, kBank, &back).empty()) {
                    EXPECT_EQ(back, data) << "byte " << i << " bit " << bit;
                }
            }
        }
    }
    // The inflate message carries zlib's code and text.
    Bytes stream = writeBlock(compressible(400), kBank);
    stream[stream.size() - 1] ^= 0x01; // the last byte of the zlib checksum
    EXPECT_EQ(readBlock(stream, kBank), "zlib inflate error -3 (incorrect data check).");
}

TEST(CompressedData, ReaderPositionAfterABlock) {
    Bytes stream = writeBlock(compressible(1000), kBank);
    const size_t blockSize = stream.size();
    for (size_t extra : {size_t(10), size_t(40000)}) {
        Bytes followed = stream;
        followed.insert(followed.end(), extra, 0xAA);
        CMemoryReader in(followed.data(), int(followed.size()));
        CMemoryBlock block;
        ASSERT_EQ(in.readCompressedData(block, kBank), nullptr);
        int64_t position;
        ASSERT_EQ(in.getPosition(position), nullptr);
        // Source bytes are fetched in pieces of up to 32768, so the reader ends behind the last
        // piece and not behind the block. With 10 extra bytes everything is taken; with 40000 it
        // stops at 12 + 32768 = 32780.
        EXPECT_EQ(position, int64_t(std::min(followed.size(), size_t(12 + 32768))))
            << blockSize << " + " << extra;
    }
}

TEST(CompressedData, WriteErrorsArePassedOn) {
    CMemoryBlock block;
    const Bytes data = noise(100000);
    block.assign(data.data(), int(data.size()));
    // The limits lie at the very start, inside the 12-byte header, right behind it, and in the
    // second piece of 32768 bytes. The noise hardly compresses, so even 40000 is too little for
    // it.
    for (int capacity : {0, 6, 12, 40000}) {
        FailingOutputStream target(capacity);
        EXPECT_EQ(takeErrorText(target.writeCompressedData(block, kBank)), "Disk full.") << capacity;
    }
}

TEST(ZipStreams, LargeRoundTripInPieces) {
    Bytes data = noise(300000);
    const Bytes text = compressible(700000);
    data.insert(data.end(), text.begin(), text.end());

    CMemoryWriteBuffer compressed;
    {
        COutputZipStream zip;
        ASSERT_EQ(zip.open(compressed, -1), nullptr);
        // Steps of 1, 4, 13, 40 and so on cross the internal buffer limits at uneven places. The
        // comma order matters: at moves by the old step before step grows.
        for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 + 1) {
            const size_t n = std::min(step, data.size() - at);
            ASSERT_EQ(zip.write(data.data() + at, int(n)), nullptr);
        }
        ASSERT_EQ(zip.close(), nullptr);
        EXPECT_EQ(zip.close(), nullptr) << "closing twice";
    }
    Bytes bytes = contentOf(compressed);
    uLongf size = uLongf(data.size());
    Bytes check(data.size());
    ASSERT_EQ(uncompress(check.data(), &size, bytes.data(), uLong(bytes.size())), Z_OK)
        << "a plain zlib stream";
    EXPECT_EQ(check, data);

    CMemoryReader source(bytes.data(), int(bytes.size()));
    CInputZipStream zip;
    ASSERT_EQ(zip.open(source), nullptr);
    Bytes back(data.size());
    for (size_t at = 0, step = 1; at < back.size(); at += step, step = step * 2 + 1) {
        const size_t n = std::min(step, back.size() - at);
        ASSERT_EQ(zip.read(back.data() + at, int(n)), nullptr);
    }
    EXPECT_EQ(back, data);
    bool atEnd = false;
    ASSERT_EQ(zip.readEnd(atEnd), nullptr);
    EXPECT_TRUE(atEnd);
    uint8_t more;
    // An open stream that is used up and a closed one fail with different messages, so a caller
    // can tell the two apart.
    EXPECT_EQ(takeErrorText(zip.read(&more, 1)), "Premature end of file.");
    EXPECT_EQ(zip.close(), nullptr);
    EXPECT_EQ(zip.close(), nullptr);
    EXPECT_EQ(takeErrorText(zip.read(&more, 1)), "Input stream not specified.");
}

TEST(ZipStreams, OutputReachesTheTargetIn32KPieces) {
    const Bytes data = noise(100000);
    RecordingStream target;
    COutputZipStream zip;
    ASSERT_EQ(zip.open(target, -1), nullptr);
    ASSERT_EQ(zip.write(data.data(), int(data.size())), nullptr);
    const size_t whileWriting = target.pieces.size();
    // Noise of 100000 bytes stays about that long, which makes three full pieces (98304 bytes) and
    // a rest that is sent by close.
    EXPECT_EQ(whileWriting, 3u);
    ASSERT_EQ(zip.close(), nullptr);
    std::vector<size_t> sizes = target.sizes();
    ASSERT_EQ(sizes.size(), 4u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 32768u);
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LT(sizes.back(), 32768u);
}

TEST(ZipStreams, ReopeningFinishesThePreviousStream) {
    const Bytes first = compressible(3000), second = noise(500);
    CMemoryWriteBuffer a, b;
    {
        // Declared after both buffers and in an inner scope, so its destructor can still write to
        // b and has run before the results are read.
        COutputZipStream zip;
        ASSERT_EQ(zip.open(a, -1), nullptr);
        ASSERT_EQ(zip.write(first.data(), int(first.size())), nullptr);
        // Opening on b first finishes the stream to a, so a gets its end without a call to close.
        ASSERT_EQ(zip.open(b, 9), nullptr);
        ASSERT_EQ(zip.write(second.data(), int(second.size())), nullptr);
        // The destructor finishes the second stream.
    }

    for (auto [buffer, expected] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
        Bytes bytes = contentOf(*buffer);
        CMemoryReader source(bytes.data(), int(bytes.size()));
        CInputZipStream in;
        ASSERT_EQ(in.open(source), nullptr);
        Bytes back(expected->size());
        ASSERT_EQ(in.read(back.data(), int(back.size())), nullptr);
        EXPECT_EQ(back, *expected);
        bool atEnd;
        ASSERT_EQ(in.readEnd(atEnd), nullptr);
        EXPECT_TRUE(atEnd);
    }
}

TEST(ZipStreams, Failures) {
    CInputZipStream in;
    uint8_t buffer[16];
    EXPECT_EQ(takeErrorText(in.consume(0)), "Consuming is not supported in zip streams.");
    EXPECT_EQ(takeErrorText(in.read(buffer, 1)), "Input stream not specified.");
    EXPECT_EQ(in.close(), nullptr);

    // A source without bytes: the read fails instead of waiting for data.
    CMemoryReader empty(nullptr, 0);
    ASSERT_EQ(in.open(empty), nullptr);
    EXPECT_EQ(takeErrorText(in.read(buffer, 1)), "Premature end of file.");
    // Asking for no bytes succeeds even here, right after a failed read on a source with nothing
    // in it.
    EXPECT_EQ(in.read(buffer, 0), nullptr);

    // Half a zlib stream.
    const Bytes data = noise(5000);
    Bytes half = zlibCompress(data);
    half.resize(half.size() / 2);
    CMemoryReader cut(half.data(), int(half.size()));
    // The same object is opened again after a failed read, without a close in between; open starts
    // it afresh.
    ASSERT_EQ(in.open(cut), nullptr);
    Bytes back(data.size());
    EXPECT_EQ(takeErrorText(in.read(back.data(), int(back.size()))), "Premature end of file.");

    // Not a zlib stream at all.
    const Bytes garbage(100, 0xFF);
    CMemoryReader wrong(garbage.data(), int(garbage.size()));
    ASSERT_EQ(in.open(wrong), nullptr);
    EXPECT_EQ(takeErrorText(in.read(buffer, 1)), "zlib inflate error -3 (incorrect header check).");

    // A failing source: the open fails and leaves the stream closed.
    FailingInputStream broken;
    EXPECT_EQ(takeErrorText(in.open(broken)), "Broken.");
    EXPECT_EQ(takeErrorText(in.read(buffer, 1)), "Input stream not specified.");

    COutputZipStream out;
    EXPECT_EQ(takeErrorText(out.write("abc", 3)), "Output stream not specified.");
    EXPECT_EQ(out.close(), nullptr);
    RecordingStream target;
    // 42 is outside zlib's levels of -1 to 9. Error -2 is Z_STREAM_ERROR, which comes without a
    // text here, so the brackets are empty. The failed open leaves the stream closed, as the next
    // write shows.
    EXPECT_EQ(takeErrorText(out.open(target, 42)), "zlib deflateInit error -2 ().");
    EXPECT_EQ(takeErrorText(out.write("abc", 3)), "Output stream not specified.");

    // A target that refuses: the error comes from the close that writes the buffered bytes.
    FailingOutputStream full(0);
    ASSERT_EQ(out.open(full, -1), nullptr);
    // 100 bytes stay well below a full piece of 32768, so nothing reaches the target yet and the
    // write succeeds.
    ASSERT_EQ(out.write(data.data(), 100), nullptr);
    EXPECT_EQ(takeErrorText(out.close()), "Disk full.");
    // The error is reported once: the failed close has closed the stream all the same.
    EXPECT_EQ(out.close(), nullptr);
}
