// Image sets and fonts: images by number with gaps, named ranges, variants that reading drops, other
// versions read as empty, and the bounds that a stream's counts and image numbers must keep.
#include "Core/CFileReader.h"
#include "Core/FileTestSupport.h"
#include "Other/CFont.h"
#include "Other/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tml::imagesettest {

using namespace drawtest;
using filetest::takeMessage;

void appendU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void appendString(Bytes& out, const std::string& text) {
    appendU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Gives the image one layer of width x 2 opaque pixels of ramp index tag at the skin's three scales.
void addLayer(CImage& image, int width, uint8_t tag, int colorSlot = 0) {
    CImageLayer* layer = image.addLayer();
    for (double scale : {0.8, 1.0, 1.25}) {
        std::vector<Pixel32> pixels(size_t(width) * 2, Pixel32{tag, tag, tag, 255});
        layer->encodePixels(scale, colorSlot, reinterpret_cast<const uint8_t*>(pixels.data()), width, 2, 32,
                            1, -2, 1, 0, 0.0, 2, true);
    }
}

// groupcaption.is's shape: images only at 4, 7 and 8, ranges "" and "Pushed" over 1-8.
void makeCaptionSet(CImageSet& set) {
    set.setRange(CString(""), 1, 8);
    set.setRange(CString("Pushed"), 1, 8);
    for (int number : {4, 7, 8}) addLayer(*set.addImage(number), number, uint8_t(10 * number));
}

std::vector<int> presentNumbers(const CImageSet& set) {
    std::vector<int> numbers;
    for (int i = 0; i < set.images().count(); ++i)
        if (set.image(i)) numbers.push_back(i);
    return numbers;
}

std::vector<std::pair<std::string, std::pair<int, int>>> rangesOf(const CImageSet& set) {
    std::vector<std::pair<std::string, std::pair<int, int>>> out;
    for (auto it = set.ranges().begin(); it; ++it)
        out.push_back({filetest::utf8(it->key()), {it->value().first, it->value().last}});
    return out;
}

// A set stream: version 1, the ranges, then the images given as (number, image record bytes).
Bytes setStream(const std::vector<std::pair<std::string, std::pair<int, int>>>& ranges,
                const std::vector<std::pair<int32_t, Bytes>>& images, int32_t imageCount = -1) {
    Bytes out;
    appendU32(out, 1);
    appendU32(out, uint32_t(ranges.size()));
    for (const auto& [name, range] : ranges) {
        appendString(out, name);
        appendU32(out, uint32_t(range.first));
        appendU32(out, uint32_t(range.second));
    }
    appendU32(out, uint32_t(imageCount >= 0 ? imageCount : int32_t(images.size())));
    for (const auto& [number, record] : images) {
        appendU32(out, uint32_t(number));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes imageRecord(int width, uint8_t tag) {
    CImage image;
    addLayer(image, width, tag);
    return written(image);
}

TEST(CImageSet, KeepsNumbersWithGapsAndRangesButNotVariants) {
    CImageSet source;
    makeCaptionSet(source);
    const Bytes bytes = written(source);

    ScaleGuard scale(1.0);
    CImageSet set;
    readBack(set, bytes);
    EXPECT_EQ(set.images().count(), 9);
    EXPECT_EQ(presentNumbers(set), (std::vector<int>{4, 7, 8}));
    const auto ranges = rangesOf(set);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (std::pair<std::string, std::pair<int, int>>{"", {1, 8}}))
        << "the empty name is a range";
    EXPECT_EQ(ranges[1], (std::pair<std::string, std::pair<int, int>>{"Pushed", {1, 8}}));
    ASSERT_NE(set.findRange(CString("")), nullptr);
    EXPECT_EQ(set.findRange(CString("Active")), nullptr);

    // The 1.0 variant, referenced where the stream lies.
    const CImageLayer& layer = *set.image(7)->layers()[0];
    EXPECT_TRUE(layer.isInPlace());
    EXPECT_EQ(layer.dataWidth(), 7);
    EXPECT_EQ(layer.fullWidth(), 8);
    EXPECT_EQ(layer.dataY(), -2);
    EXPECT_EQ(layer.rampPosition(), 70);

    // Written again: the same ranges and numbers, but each layer without variants.
    CImageSet again;
    readBack(again, written(set));
    EXPECT_EQ(presentNumbers(again), (std::vector<int>{4, 7, 8}));
    EXPECT_EQ(rangesOf(again), ranges);
    EXPECT_EQ(again.image(7)->layers().count(), 1);
    EXPECT_EQ(again.image(7)->layers()[0]->encodedData(), nullptr);

    // From a file the pixels are copied.
    filetest::ScratchFolder folder;
    filetest::writeFile(folder / "caption.is", std::string(bytes.begin(), bytes.end()));
    CImageSet fromFile;
    ASSERT_EQ(takeMessage(fromFile.load(CString((folder / "caption.is").c_str()))), "");
    EXPECT_FALSE(fromFile.image(4)->layers()[0]->isInPlace());
    EXPECT_EQ(written(fromFile), written(set));
}

TEST(CImageSet, ReadingReplacesTheWholeSet) {
    // Read twice: the second stream's content only; a name or a number given twice keeps the later.
    CImageSet set;
    readBack(set, setStream({{"A", {1, 2}}}, {{5, imageRecord(3, 1)}}));
    readBack(set,
             setStream({{"B", {0, 0}}, {"B", {3, 4}}}, {{2, imageRecord(3, 20)}, {2, imageRecord(4, 30)}}));
    EXPECT_EQ(rangesOf(set), (std::vector<std::pair<std::string, std::pair<int, int>>>{{"B", {3, 4}}}));
    EXPECT_EQ(presentNumbers(set), std::vector<int>{2});
    EXPECT_EQ(set.image(2)->layers()[0]->rampPosition(), 30);

    // Another version: empty, no error.
    Bytes version2 = setStream({{"A", {1, 2}}}, {{5, imageRecord(3, 1)}});
    version2[0] = 2;
    readBack(set, version2);
    EXPECT_EQ(set.images().count(), 0);
    EXPECT_EQ(set.ranges().count(), 0);
}

TEST(CImageSet, RefusesImageNumbersThatAreNoUtf16Unit) {
    // A number is checked before anything is allocated for it: 2^31 - 1 would otherwise grow the
    // table to 2^31 entries. The ranges and images read before stay.
    const struct {
        int32_t number;
        const char* message;
    } cases[] = {
        {-1, "Invalid image number -1."},
        {65536, "Invalid image number 65536."},
        {70000, "Invalid image number 70000."},
        {2147483647, "Invalid image number 2147483647."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // A short stream: the bad number is followed by a valid image.
        const Bytes stream =
            setStream({{"", {3, 3}}}, {{3, imageRecord(2, 9)}, {c.number, imageRecord(2, 9)}});
        CImageSet set;
        CMemoryReader in(stream.data(), int(stream.size()));
        EXPECT_EQ(takeMessage(set.read(in)), c.message);
        EXPECT_EQ(presentNumbers(set), std::vector<int>{3});
        EXPECT_EQ(set.images().count(), 4);
        EXPECT_EQ(set.ranges().count(), 1);
    }

    // The largest unit is a number like any other.
    CImageSet set;
    readBack(set, setStream({}, {{65535, imageRecord(2, 9)}}));
    EXPECT_EQ(set.images().count(), 65536);
    EXPECT_NE(set.image(65535), nullptr);
}

TEST(CImageSet, StopsAtCountsAndImagesTheStreamCannotHold) {
    CImageSet set;
    {
        // More ranges than bytes left.
        Bytes stream;
        appendU32(stream, 1);
        appendU32(stream, 0x40000000);
        CMemoryReader in(stream.data(), int(stream.size()));
        EXPECT_EQ(takeMessage(set.read(in)), "Invalid item count 1073741824 in data set (0 bytes left).");
    }
    {
        // More images than bytes left.
        Bytes stream = setStream({}, {}, 0x7FFFFFFF);
        CMemoryReader in(stream.data(), int(stream.size()));
        EXPECT_EQ(takeMessage(set.read(in)), "Invalid item count 2147483647 in data set (0 bytes left).");
    }
    {
        // An image cut short is dropped; the one before it stays.
        Bytes cut = imageRecord(4, 50);
        cut.resize(cut.size() - 3);
        Bytes stream = setStream({}, {{2, imageRecord(2, 40)}, {6, cut}});
        CMemoryReader in(stream.data(), int(stream.size()));
        EXPECT_NE(takeMessage(set.read(in)), "");
        EXPECT_EQ(presentNumbers(set), std::vector<int>{2});
    }
}

TEST(CFont, KeepsItsGlyphsAndMetricsOrNothing) {
    CFont source;
    source.lineHeight = 14;
    source.lineGap = 3;
    source.descent = 3;
    source.setRange(CString("unused"), 0, 0);
    addLayer(*source.addImage('A'), 5, 255);
    addLayer(*source.addImage(8710), 6, 255);
    const Bytes bytes = written(source);

    ScaleGuard scale(1.0);
    CFont font;
    readBack(font, bytes);
    EXPECT_EQ(font.getTypeId(), fourCC("font"));
    EXPECT_EQ((std::vector<int>{font.lineHeight, font.lineGap, font.descent}), (std::vector<int>{14, 3, 3}));
    EXPECT_EQ(presentNumbers(font), (std::vector<int>{'A', 8710}));
    EXPECT_LT(written(font).size(), bytes.size()) << "the variants are not written again";

    // Another font version: no glyphs and zero metrics, also after a font was read.
    Bytes version2 = bytes;
    version2[0] = 2;
    readBack(font, version2);
    EXPECT_EQ(font.images().count(), 0);
    EXPECT_EQ(font.ranges().count(), 0);
    EXPECT_EQ((std::vector<int>{font.lineHeight, font.lineGap, font.descent}), (std::vector<int>{0, 0, 0}));
}

} // namespace tml::imagesettest
