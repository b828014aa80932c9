// Colour ramps, brushes and the brush set: ramps and masks referenced in place or copied, the
// variant nearest the user-interface scale, and the checks that reading makes.
#include "Other/CBrushSet.h"
#include "Core/CFileReader.h"
#include "Core/FileTestSupport.h"
#include "Other/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace tml;
using namespace tml::drawtest;

namespace {

// A colour as it is stored: the eight bytes of the opacity as they lie in memory, then the ramp's
// 768, which makes 776.
Bytes colorRecord(double opacity) {
    Bytes out(8);
    std::memcpy(out.data(), &opacity, 8);
    const Bytes ramp = testRamp();
    out.insert(out.end(), ramp.begin(), ramp.end());
    return out;
}

// The skin's brush set: sizes 0, 1.48, 2.5 and 4.5 at four sub-pixel bits, scales 0.8, 1.0, 1.25.
void makeSkinBrushes(CBrushSet& set) {
    for (double size : {0.0, 1.48, 2.5, 4.5}) makeDiscBrush(*set.addBrush(), size, 4, {0.8, 1.0, 1.25});
}

} // namespace

TEST(CColor, RampsAreReferencedInPlaceOrCopied) {
    const Bytes record = colorRecord(0.75);
    const Bytes ramp = testRamp();

    // Read without asking for a copy, the colour points into the record, so the record has to
    // outlive it. The reader may go first: it is gone before the ramp is looked at.
    CColor inPlace;
    {
        CMemoryReader in(record.data(), int(record.size()));
        ASSERT_EQ(takeErrorText(inPlace.read(in, false)), "");
    }
    EXPECT_TRUE(inPlace.isInPlace());
    // The ramp follows the eight bytes of the opacity, so in place means this very address.
    EXPECT_EQ(inPlace.ramp(), record.data() + 8);
    EXPECT_EQ(inPlace.opacity, 0.75);
    EXPECT_EQ(written(inPlace), record) << "776 bytes, as read";

    CColor copied;
    {
        CMemoryReader in(record.data(), int(record.size()));
        ASSERT_EQ(takeErrorText(copied.read(in, true)), "");
    }
    EXPECT_FALSE(copied.isInPlace());
    EXPECT_NE(copied.ramp(), record.data() + 8);
    EXPECT_EQ(Bytes(copied.ramp(), copied.ramp() + CColor::kRampBytes), ramp);
    EXPECT_EQ(copied.red(10), 10);
    EXPECT_EQ(copied.green(10), 245);
    EXPECT_EQ(copied.blue(10), 30);

    filetest::ScratchFolder folder;
    filetest::writeFile(folder / "color.bin", std::string(record.begin(), record.end()));
    CFileReader file;
    ASSERT_EQ(takeErrorText(file.open(CString((folder / "color.bin").c_str()), 0)), "");
    CColor fromFile;
    // The flag asks for no copy here either, but a ramp read from a file does not count as in
    // place.
    ASSERT_EQ(takeErrorText(fromFile.read(file, false)), "");
    EXPECT_FALSE(fromFile.isInPlace());
    EXPECT_EQ(written(fromFile), record);

    // A colour read in place and then copied from a short stream has no ramp left to point at.
    const Bytes shortRecord(record.begin(), record.begin() + 100);
    // The 100 bytes hold the opacity and 92 bytes of the ramp, so the read fails at position 8,
    // where it wants 768.
    CMemoryReader in(shortRecord.data(), int(shortRecord.size()));
    EXPECT_EQ(takeErrorText(inPlace.read(in, false)),
              "Premature end of memory resource while consuming (pos 8, count 768, size 100).");
    EXPECT_EQ(inPlace.ramp(), nullptr);
}

TEST(CBrushSet, LoadsTheVariantNearestTheScaleInPlace) {
    CBrushSet skin;
    makeSkinBrushes(skin);
    // Must outlive the sets read from it below, since their masks point into these bytes.
    const Bytes bytes = written(skin);

    // Worked for scale 1.25: 4.5 x 1.25 / 2 + 0.5 = 3.3125, and ceil(6.625) + 1 = 8. For 0.8: 1.8
    // + 0.5 = 2.3, and ceil(4.6) + 1 = 6.
    const struct {
        double factor;
        int32_t extent;
        double radius;
    } cases[] = {
        // The largest brush: radius 4.5 x scale / 2 + 0.5, extent ceil(2 x radius) + 1.
        {1.25, 8, 3.3125},
        {1.0, 7, 2.75},
        {1.125, 7, 2.75}, // equally near 1.0 and 1.25: the first wins
        {0.8, 6, 2.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        // Set before the read, because the variant is chosen while reading: the brush holds one
        // set of masks afterwards and no list to choose from later.
        ScaleGuard scale(c.factor);
        CBrushSet set;
        readBack(set, bytes);
        ASSERT_EQ(set.brushes().count(), 4);
        const CBrush& largest = *set.brushes()[3];
        EXPECT_EQ(largest.size(), 4.5);
        EXPECT_EQ(largest.subpixelBits(), 4);
        EXPECT_EQ(largest.extent(), c.extent);
        EXPECT_DOUBLE_EQ(largest.radius(), c.radius);
        // Four sub-pixel bits make 2^4 x 2^4 = 256 masks of extent x extent bytes each. At extent
        // 8 that is 64 x 256 = 16384.
        EXPECT_EQ(largest.maskBytes(), c.extent * c.extent * 256);
        EXPECT_TRUE(largest.isInPlace());
        // No variant is stored under 1.125, so that case is compared with the one for 1.0, which
        // wins the tie.
        const CMemoryBlock& stored =
            skin.brushes()[3]->variants().find(c.factor == 1.125 ? 1.0 : c.factor)->value().data;
        EXPECT_EQ(std::memcmp(largest.masks(), stored.data(), size_t(stored.size())), 0);
        EXPECT_TRUE(largest.variants().isEmpty());
    }
    ScaleGuard scale(1.25);
    CBrushSet set;
    readBack(set, bytes);
    EXPECT_EQ(set.brushes()[3]->maskBytes(), 16384);

    // Brushes that were only read write no variants; such a set reads back as brushes without
    // masks.
    CBrushSet again;
    readBack(again, written(set));
    ASSERT_EQ(again.brushes().count(), 4);
    EXPECT_EQ(again.brushes()[3]->masks(), nullptr);
    EXPECT_EQ(again.brushes()[3]->extent(), 0);

    // Another version is an empty set, not an error.
    const Bytes version0 = {0, 0, 0, 0, 4, 0, 0, 0};
    // The set still holds the four brushes of the read before, so the count of 0 also shows that
    // reading drops the old content.
    readBack(again, version0);
    EXPECT_EQ(again.brushes().count(), 0);
    EXPECT_EQ(again.getTypeId(), 0x68737262u) << "\"brsh\"";
}

TEST(CBrushSet, CopiesMasksFromFiles) {
    CBrushSet skin;
    makeSkinBrushes(skin);
    const Bytes bytes = written(skin);
    filetest::ScratchFolder folder;
    filetest::writeFile(folder / "brushes.bs", std::string(bytes.begin(), bytes.end()));
    // No scale is set in this test: the comparison below relies on the variant for 1.0 being the
    // one that is loaded.
    CBrushSet set;
    ASSERT_EQ(takeErrorText(set.load(CString((folder / "brushes.bs").c_str()))), "");
    ASSERT_EQ(set.brushes().count(), 4);
    const CBrush& brush = *set.brushes()[2];
    EXPECT_FALSE(brush.isInPlace());
    const CMemoryBlock& stored = skin.brushes()[2]->variants().find(1.0)->value().data;
    ASSERT_EQ(brush.maskBytes(), stored.size());
    EXPECT_EQ(std::memcmp(brush.masks(), stored.data(), size_t(stored.size())), 0);
}

TEST(CBrushSet, BrushesThatDoNotFitTogetherAreRefused) {
    // Writes a set of one brush from values that need not agree with each other, so that it is the
    // reading that has to refuse them. The masks are filled with one constant, as their content
    // does not matter here.
    auto brushWith = [](double size, int32_t bits, int32_t extent, double radius, int32_t maskBytes) {
        CBrushSet set;
        CBrush& brush = *set.addBrush();
        brush.setSize(size);
        brush.setSubpixelBits(bits);
        CBrushVariant& v = brush.variant(1.0);
        v.extent = extent;
        v.radius = radius;
        v.data.setSize(maskBytes);
        std::memset(v.data.data(), 0x80, size_t(maskBytes));
        return written(set);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string invalid = "Invalid brush data.";
    // The mask bytes must be extent x extent x 4^bits: 3 x 3 x 4 = 36 fits, 27 is one mask short
    // and 37 one byte over. "largest" takes 6 bits and extent 64 together. The cases with 7 bits
    // and extent 65 have the byte count that matches their values, so only the limit itself can
    // refuse them.
    const struct {
        const char* name;
        Bytes set;
        std::string message;
    } cases[] = {
        {"fits", brushWith(2, 1, 3, 1.5, 36), ""},
        {"largest", brushWith(60, 6, 64, 32, 64 * 64 * 4096), ""},
        {"7 sub-pixel bits", brushWith(2, 7, 1, 0.5, 1 << 14), invalid},
        {"negative sub-pixel bits", brushWith(2, -1, 1, 0.5, 1), invalid},
        {"extent 0", brushWith(2, 0, 0, 0.5, 0), invalid},
        {"extent 65", brushWith(2, 0, 65, 0.5, 65 * 65), invalid},
        {"one mask too few", brushWith(2, 1, 3, 1.5, 27), invalid},
        {"one byte too many", brushWith(2, 1, 3, 1.5, 37), invalid},
        {"size not a number", brushWith(nan, 1, 3, 1.5, 36), invalid},
        {"negative size", brushWith(-1, 1, 3, 1.5, 36), invalid},
        {"radius not a number", brushWith(2, 1, 3, nan, 36), invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBrushSet set;
        CMemoryReader in(c.set.data(), int(c.set.size()));
        // On failure the first entry is the message and the second names the source file that
        // raised it. On success there are no entries at all.
        const std::vector<std::string> entries = filetest::takeEntries(set.read(in));
        EXPECT_EQ(entries.empty() ? "" : entries[0], c.message);
        EXPECT_EQ(set.brushes().count(), c.message.empty() ? 1 : 0);
        if (!c.message.empty()) {
            EXPECT_NE(entries[1].find("Sources/Other/CBrush.cpp( "), std::string::npos) << entries[1];
        }
    }

    // A brush that fails leaves the brush empty; the brushes before it stay in the set.
    CBrushSet skin;
    makeSkinBrushes(skin);
    Bytes bytes = written(skin);
    // Ten bytes off the end cut into the last of the four brushes, which leaves three whole ones
    // in front of it.
    bytes.resize(bytes.size() - 10);
    CBrushSet set;
    CMemoryReader in(bytes.data(), int(bytes.size()));
    EXPECT_NE(takeErrorText(set.read(in)).find("Premature end of memory resource"), std::string::npos);
    EXPECT_EQ(set.brushes().count(), 3);

    CBrush brush;
    // Starts behind the set's eight leading bytes, where the first brush begins, so that the brush
    // is read without a set, and ends after 20 bytes.
    CMemoryReader cut(bytes.data() + 8, 20);
    EXPECT_NE(takeErrorText(brush.read(cut)), "");
    EXPECT_EQ(brush.masks(), nullptr);
    EXPECT_EQ(brush.extent(), 0);
}
