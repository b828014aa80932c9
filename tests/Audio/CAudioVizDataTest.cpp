/*
 * Checks the byte layout in which visualisation items are stored, and how reading copes with
 * unknown types, short input and impossible counts. A framed item is an int32 type, an int32 body
 * size and then the body, which starts with 24 bytes that every kind shares. The expected bytes
 * are put together by hand with ByteWriter, so an error made alike in saving and loading still
 * shows. Framed bytes go through framedOf and readOne, while streamOf and load work on the bare
 * body.
 */
#include "VizTestSupport.h"

#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataRGB.h"
#include "Audio/CAudioVizDataSpectrum.h"

#include <gtest/gtest.h>

namespace tml::audiotest {
namespace {

Bytes framedOf(const CAudioVizData& item) {
    CMemoryWriteBuffer out;
    CMemoryWriteBuffer staging;
    EXPECT_EQ(takeMessage(CAudioVizData::writeFramed(out, item, staging)), "");
    return contentOf(out);
}

// Reads one framed item from bytes into item; the message of a failure and the bytes consumed.
std::string readOne(const Bytes& bytes, CAudioVizData*& item, int64_t* consumed = nullptr) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    std::string message = takeMessage(CAudioVizData::readObject(in, item));
    if (consumed) {
        // The position is taken after a failed read too; getPosition itself reports success as
        // null.
        EXPECT_EQ(in.getPosition(*consumed), nullptr);
    }
    return message;
}

TEST(VizData, MeterFramesAs48BytesAndReadsBack) {
    // The group, 2, is the third argument but the second field of the body, so 2, 1, 3 here appear
    // as 1, 2, 3 below. The helper sets the peak to twice the value, hence -0.5.
    std::unique_ptr<CAudioVizDataMeter> meter(makeMeter(1.5, -0.25, 2, 1, 3));
    meter->exportSlot = 7;
    // The size counts the body only: 24 shared bytes plus two doubles make 40, and the 8 bytes of
    // type and size bring the frame to 48.
    const Bytes expected = ByteWriter().i32s({0, 40}).bytes(commonBody(1, 2, 3, 1.5, 7)).f64s({-0.25, -0.5});
    EXPECT_EQ(framedOf(*meter), expected);

    CAudioVizData* item = nullptr;
    ASSERT_EQ(readOne(expected, item), "");
    // After a successful read the caller owns the item.
    std::unique_ptr<CAudioVizData> owned(item);
    ASSERT_EQ(item->type, CAudioVizData::kMeter);
    EXPECT_EQ(framedOf(*item), expected);
}

TEST(VizData, EveryKindSavesItsLayout) {
    CAudioVizDataRGB rgb;
    rgb.red = 0.1;
    rgb.green = 0.2;
    rgb.blue = 0.3;
    EXPECT_EQ(streamOf(rgb), Bytes(ByteWriter().bytes(commonBody(0, 0, 0, 0.0, -1)).f64s({0.1, 0.2, 0.3})));

    CAudioVizDataInfo info;
    info.text.makeWide();
    // The text is made wide first because 0x20AC does not fit in an 8-bit unit. Saved as UTF-8,
    // the five units become 9 bytes.
    for (unsigned unit : {0xE9u, unsigned('t'), 0xE9u, unsigned(' '), 0x20ACu}) info.text.appendUnit(unit);
    info.value = -9;
    const Bytes infoBody =
        ByteWriter().bytes(commonBody(0, 0, 0, 0.0, -1)).str("\xc3\xa9t\xc3\xa9 \xe2\x82\xac").i32(-9);
    EXPECT_EQ(streamOf(info), infoBody);
    CAudioVizDataInfo back;
    CMemoryReader in(infoBody.data(), int(infoBody.size()));
    ASSERT_EQ(takeMessage(back.load(in)), "");
    EXPECT_EQ(back.text, info.text);
    EXPECT_EQ(back.value, -9);

    CAudioVizDataInfo empty;
    // 24 shared bytes, 4 for the text's length of zero and 4 for the value.
    EXPECT_EQ(streamOf(empty).size(), 32u);
    CAudioVizData plain;
    EXPECT_EQ(plain.type, CAudioVizData::kPlain);
    EXPECT_EQ(streamOf(plain).size(), 24u);
}

TEST(VizData, SpectrumKeepsFewValuesInsideAndManyOnTheHeap) {
    CAudioVizDataSpectrum spectrum;
    spectrum.sampleRate = 48000.0;
    spectrum.fftSize = 64;
    spectrum.mode = 3;
    spectrum.averagingTime = 0.5;
    EXPECT_EQ(
        streamOf(spectrum),
        Bytes(ByteWriter().bytes(commonBody(0, 0, 0, 0.0, -1)).i32(0).f64(48000.0).i32s({64, 3}).f64(0.5)));
    EXPECT_EQ(streamOf(spectrum).size(), size_t(CAudioVizDataSpectrum::kEmptyBodyBytes));

    const double four[] = {1, 2, 3, 4};
    // Four values still fit inside the record; the fifth, set below, moves them to the heap.
    spectrum.setValues(four, 4);
    EXPECT_TRUE(spectrum.holdsValuesInside());
    std::vector<double> many(1000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = double(i) * 0.5;
    spectrum.setValues(many.data(), 5);
    EXPECT_FALSE(spectrum.holdsValuesInside());
    spectrum.setValues(many.data(), 1000);
    const Bytes thousand = streamOf(spectrum);
    // 52 bytes are the body without values (24 + 4 + 8 + 8 + 8), and each value adds 8.
    EXPECT_EQ(thousand.size(), size_t(52 + 8 * 1000));

    // Two values loaded over a thousand go back into the record.
    CAudioVizDataSpectrum small;
    small.setValues(four, 2);
    const Bytes two = streamOf(small);
    CMemoryReader in(two.data(), int(two.size()));
    ASSERT_EQ(takeMessage(spectrum.load(in)), "");
    EXPECT_TRUE(spectrum.holdsValuesInside());
    EXPECT_EQ(spectrum.count(), 2);
    // Equal streams also show that load replaced the sample rate, FFT size, mode and averaging
    // time set above, not just the values.
    EXPECT_EQ(streamOf(spectrum), two);

    CAudioVizDataSpectrum big;
    CMemoryReader bigIn(thousand.data(), int(thousand.size()));
    ASSERT_EQ(takeMessage(big.load(bigIn)), "");
    EXPECT_EQ(big.values()[999], 499.5);
}

TEST(VizData, UnknownTypesAreSkippedBySize) {
    for (int32_t type : {2, 7, -4}) {
        // The body is only the shared 24 bytes. The trailing 99 stands for whatever follows and
        // must stay unread, so 8 + 24 = 32 bytes are consumed.
        const Bytes bytes = ByteWriter().i32s({type, 24}).bytes(commonBody(0, 0, 0, 1.0, -1)).i32(99);
        CAudioVizData* item = makeMeter(0.0, 1.0); // destroyed by the read
        int64_t consumed = 0;
        EXPECT_EQ(readOne(bytes, item, &consumed), "") << type;
        // A skipped item counts as a successful read, so the item passed in is gone and null takes
        // its place. Callers have to expect null without an error.
        EXPECT_EQ(item, nullptr);
        EXPECT_EQ(consumed, 32);
    }
}

TEST(VizData, KnownTypesReadTheirOwnLayoutWhateverTheSize) {
    // The stated size of 3 is wrong on purpose. A meter takes its 8 + 24 + 16 = 48 bytes
    // regardless and leaves the final int32 alone.
    const Bytes bytes =
        ByteWriter().i32s({0, 3}).bytes(commonBody(0, 0, 0, 1.0, -1)).f64s({0.5, 0.75}).i32(1);
    CAudioVizData* item = nullptr;
    int64_t consumed = 0;
    ASSERT_EQ(readOne(bytes, item, &consumed), "");
    std::unique_ptr<CAudioVizData> owned(item);
    EXPECT_EQ(consumed, 48);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(item)->peak, 0.75);
}

TEST(VizData, AFailedReadLeavesThePreviousItem) {
    CAudioVizDataMeter* previous = makeMeter(2.0, 0.5);
    CAudioVizData* item = previous;
    // The frame promises 40 body bytes but holds 32, so the input ends where the peak should be,
    // after the value has been read.
    const Bytes cut = ByteWriter().i32s({0, 40}).bytes(commonBody(0, 0, 0, 1.0, -1)).f64(0.5);
    EXPECT_NE(readOne(cut, item).find("Premature end of memory resource while reading"), std::string::npos);
    EXPECT_EQ(item, previous);
    EXPECT_EQ(previous->value, 0.5);
    // The failed read neither destroyed nor replaced the item, so it still belongs to the caller.
    delete item;
}

// Counts and sizes from outside never make a read, a write or an allocation beyond the bytes given.
TEST(VizData, HostileCountsAndSizesFailWithinBounds) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Bytes common = commonBody(0, 0, 0, 0.0, -1);
    // Each frame is sound up to the one bad number. Two values need 16 bytes, one more than the 15
    // left, and 0x7fffffff values of 8 bytes would overflow a 32-bit byte count. The last case
    // fails at position 8, right after the type and size, in a resource of 8 + 24 = 32 bytes. The
    // texts are compared whole, so the numbers in them are checked as well.
    const Case cases[] = {
        {"negative spectrum count", ByteWriter().i32s({3, 52}).bytes(common).i32(-1).bytes(Bytes(24, 0)),
         "Invalid spectrum value count -1 (24 bytes left)."},
        {"huge spectrum count", ByteWriter().i32s({3, 52}).bytes(common).i32(0x7fffffff).bytes(Bytes(24, 0)),
         "Invalid spectrum value count 2147483647 (24 bytes left)."},
        {"count beyond the bytes", ByteWriter().i32s({3, 60}).bytes(common).i32(2).bytes(Bytes(15, 0)),
         "Invalid spectrum value count 2 (15 bytes left)."},
        {"negative size", ByteWriter().i32s({9, -8}).bytes(common),
         "Invalid size -8 of a visualisation item of type 9."},
        {"size beyond the bytes", ByteWriter().i32s({9, 0x7ffffff0}).bytes(common),
         "Premature end of memory resource while consuming (pos 8, count 2147483632, size 32)."},
    };
    for (const Case& c : cases) {
        CAudioVizData* item = nullptr;
        EXPECT_EQ(readOne(c.bytes, item), c.message) << c.what;
        EXPECT_EQ(item, nullptr) << c.what;
    }
    // A spectrum that holds values keeps them when a count is refused.
    CAudioVizDataSpectrum spectrum;
    // Six values are more than the record holds inside, so this covers the heap block. The refused
    // count must leave both the count and the contents as they were.
    const double values[] = {1, 2, 3, 4, 5, 6};
    spectrum.setValues(values, 6);
    // No type and size here, because load starts at the body.
    const Bytes negative = ByteWriter().bytes(common).i32(-3).bytes(Bytes(24, 0));
    CMemoryReader in(negative.data(), int(negative.size()));
    EXPECT_NE(takeMessage(spectrum.load(in)), "");
    EXPECT_EQ(spectrum.count(), 6);
    EXPECT_EQ(spectrum.values()[5], 6.0);
}

TEST(VizData, CloneCopiesKindAndFieldsButNotTimeOrExportSlot) {
    std::unique_ptr<CAudioVizDataMeter> meter(makeMeter(3.0, 0.25, 1, 2, 3));
    meter->exportSlot = 5;
    CAudioVizDataInfo info;
    info.text = CString("level");
    info.value = 4;
    CAudioVizDataSpectrum spectrum;
    const double values[] = {1, 2, 3, 4, 5};
    spectrum.setValues(values, 5);
    spectrum.fftSize = 128;
    CAudioVizDataRGB rgb;
    rgb.green = 0.5;
    CAudioVizData plain;
    for (const CAudioVizData* source :
         std::initializer_list<const CAudioVizData*>{meter.get(), &info, &spectrum, &rgb, &plain}) {
        std::unique_ptr<CAudioVizData> copy(source->clone());
        EXPECT_EQ(copy->type, source->type);
        EXPECT_EQ(copy->time, 0.0);
        EXPECT_EQ(copy->exportSlot, -1);
        // A clone starts at time 0 and export slot -1. Copying both over lets one comparison of
        // the streams cover every other saved field, whatever the kind.
        copy->time = source->time;
        copy->exportSlot = source->exportSlot;
        EXPECT_EQ(streamOf(*copy), streamOf(*source)) << source->type;
    }
    std::unique_ptr<CAudioVizData> copy(meter->clone());
    EXPECT_EQ(copy->band, 3);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(copy.get())->peak, 0.5);
}

} // namespace
} // namespace tml::audiotest
