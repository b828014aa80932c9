// Palettes: colours by name, group entries by position, the default colour that every other name
// gets (built in until a stream names "Default"), and reading that replaces the colours.
#include "Other/CPalette.h"
#include "Core/FileTestSupport.h"
#include "Core/LogTestSupport.h"
#include "Other/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

namespace tml::palettetest {

using namespace drawtest;
using filetest::takeMessage;

// A colour whose every entry is the grey level g at the given opacity.
CColor solid(uint8_t g, double opacity = 1.0) {
    CColor color;
    color.assignSolid(g, g, g);
    color.opacity = opacity;
    return color;
}

// The skin's groups "Alarm" (32) and "LevelMeterZoneGradient" (64), entry k grey k, and "Default"
// grey 200 at opacity 0.75.
void makePalette(CPalette& palette) {
    palette.setColor(CString("Default"), solid(200, 0.75));
    palette.setColor(CString("Panel"), solid(40));
    for (auto [group, count] : {std::pair<const char*, int>{"Alarm", 32}, {"LevelMeterZoneGradient", 64}}) {
        for (int k = 0; k < count; ++k) {
            CString name(group);
            name.append("|");
            name.append(CString::fromInt(k));
            palette.setColor(name, solid(uint8_t(k)));
        }
        palette.setGroup(CString(group), count);
    }
}

bool sameColor(const CColor& a, const CColor& b) {
    return a.opacity == b.opacity && a.ramp() && b.ramp() &&
           std::memcmp(a.ramp(), b.ramp(), CColor::kRampBytes) == 0;
}

TEST(CPalette, FindsColoursGroupEntriesAndTheDefault) {
    CPalette source;
    makePalette(source);
    const Bytes bytes = written(source);
    CPalette palette;
    readBack(palette, bytes);
    const CColor* fallback = palette.findColor(CString("Default"), 0.0);

    const struct {
        const char* name;
        double position;
        int grey; // -1: the default colour
        const char* logged;
    } cases[] = {
        {"Panel", 0.7, 40, nullptr},
        {"LevelMeterZoneGradient", 0.5, 32, nullptr}, // 0.5 x 63 = 31.5, rounded up
        {"Alarm", 1.0, 31, nullptr},
        {"Alarm", 0.0, 0, nullptr},
        {"Alarm", 1.5, -1, "Color not found: 'Alarm|47'"},
        {"Alarm", -0.02, -1, "Color not found: 'Alarm|-1'"},
        {"Alarm", std::nan(""), -1, "Color not found: 'Alarm'"},
        {"Alarm", 1e300, -1, "Color not found: 'Alarm'"},
        {"Nothing", 0.0, -1, "Color not found: 'Nothing'"},
        {"Alarm|3", 0.9, 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
        logtest::LogRecorder log;
        const CColor* color = palette.findColor(CString(c.name), c.position);
        ASSERT_NE(color, nullptr);
        if (c.grey < 0) {
            EXPECT_EQ(color, &palette.defaultColor());
            EXPECT_TRUE(sameColor(*color, *fallback)) << "the default colour is a copy of \"Default\"";
        } else {
            EXPECT_EQ(color->red(17), c.grey);
        }
        EXPECT_EQ(log.lines(), c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
    EXPECT_EQ(palette.defaultColor().opacity, 0.75);
    EXPECT_TRUE(palette.findColor(CString("Panel"), 0)->isInPlace()) << "ramps stay in the stream's memory";
    EXPECT_EQ(written(palette), bytes);
}

TEST(CPalette, HasABuiltInDefaultUntilAStreamNamesOne) {
    // Never read: a grey ramp at full opacity.
    CPalette palette;
    const CColor* color = palette.findColor(CString("Panel"), 0.0);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->opacity, 1.0);
    for (int i : {0, 77, 255})
        EXPECT_EQ((std::vector<int>{color->red(i), color->green(i), color->blue(i)}),
                  (std::vector<int>{i, i, i}));

    // A stream without "Default" keeps it; one with "Default" gives a copy of it, which from a file
    // owns its ramp and outlives the colour it copied.
    CPalette withoutDefault;
    withoutDefault.setColor(CString("Panel"), solid(40));
    readBack(palette, written(withoutDefault));
    EXPECT_EQ(palette.findColor(CString("Nothing"), 0)->red(77), 77);

    CPalette withDefault;
    makePalette(withDefault);
    filetest::ScratchFolder folder;
    const Bytes bytes = written(withDefault);
    filetest::writeFile(folder / "Default.pal", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(takeMessage(palette.load(CString((folder / "Default.pal").c_str()))), "");
    const CColor& fallback = palette.defaultColor();
    const CColor* named = palette.findColor(CString("Default"), 0);
    EXPECT_FALSE(fallback.isInPlace());
    EXPECT_NE(fallback.ramp(), named->ramp()) << "an owned ramp is copied, not shared";
    EXPECT_TRUE(sameColor(fallback, *named));

    // Another version: no colours, the built-in default again.
    Bytes version2 = bytes;
    version2[0] = 2;
    readBack(palette, version2);
    EXPECT_EQ(palette.colors().count(), 0);
    EXPECT_EQ(palette.defaultColor().red(77), 77);
    EXPECT_EQ(palette.defaultColor().opacity, 1.0);
}

TEST(CPalette, ReadingAgainKeepsOnlyTheSecondStreamsColours) {
    CPalette first;
    makePalette(first);
    CPalette second;
    second.setColor(CString("Panel"), solid(90));
    second.setColor(CString("Knob"), solid(91));

    CPalette palette;
    const Bytes firstBytes = written(first);
    const Bytes secondBytes = written(second);
    readBack(palette, firstBytes);
    readBack(palette, secondBytes);
    EXPECT_EQ(palette.colors().count(), 2);
    EXPECT_EQ(palette.findColor(CString("Panel"), 0)->red(0), 90);
    EXPECT_EQ(palette.findColor(CString("Knob"), 0)->red(0), 91);
    logtest::LogRecorder log;
    EXPECT_EQ(palette.findColor(CString("Alarm|3"), 0), &palette.defaultColor());
    EXPECT_EQ(palette.defaultColor().red(200), 200) << "the second stream has no \"Default\"";
}

TEST(CPalette, StopsAtCountsTheStreamCannotHold) {
    for (bool colours : {true, false}) {
        SCOPED_TRACE(colours ? "colours" : "groups");
        Bytes stream = {1, 0, 0, 0};
        if (!colours) stream.insert(stream.end(), {0, 0, 0, 0});
        stream.insert(stream.end(), {0xFF, 0xFF, 0xFF, 0x0F});
        CPalette palette;
        CMemoryReader in(stream.data(), int(stream.size()));
        EXPECT_EQ(takeMessage(palette.read(in)), "Invalid item count 268435455 in data set (0 bytes left).");
    }
}

TEST(CPalette, RefusesGroupsWithMoreEntriesThanColoursOrFewerThanNone) {
    CPalette source;
    makePalette(source);
    const Bytes bytes = written(source);
    // The last four bytes are the entry count of the last group, "LevelMeterZoneGradient"; the
    // palette holds 98 colours.
    const struct {
        int64_t count;
        bool accepted;
    } cases[] = {{64, true}, {0, true}, {98, true}, {99, false}, {-1, false}, {0x80000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Bytes stream = bytes;
        for (int i = 0; i < 4; ++i)
            stream[stream.size() - 4 + size_t(i)] = uint8_t(uint64_t(c.count) >> (8 * i));
        CPalette palette;
        CMemoryReader in(stream.data(), int(stream.size()));
        const std::string error = takeMessage(palette.read(in));
        EXPECT_EQ(error.empty(), c.accepted) << error;
        EXPECT_EQ(palette.groups().find(CString("LevelMeterZoneGradient")) != nullptr, c.accepted);
        // Whatever was read, a group name finds a colour.
        for (double position : {0.0, 0.5, 1.0})
            EXPECT_NE(palette.findColor(CString("LevelMeterZoneGradient"), position), nullptr);
    }
}

TEST(CPalette, CountsAGroupsEntriesAgainstTheColoursItHolds) {
    // Two colours of one name are one colour: a group of two entries is refused, so that what a
    // palette holds always writes and reads back.
    CPalette source;
    source.setColor(CString("Aa"), solid(10));
    source.setColor(CString("Ab"), solid(20));
    source.setGroup(CString("G"), 2);
    Bytes stream = written(source);
    const std::string text(stream.begin(), stream.end());
    const size_t second = text.find("Ab");
    ASSERT_NE(second, std::string::npos);
    stream[second + 1] = 'a';
    CPalette palette;
    CMemoryReader in(stream.data(), int(stream.size()));
    EXPECT_FALSE(takeMessage(palette.read(in)).empty());
    EXPECT_EQ(palette.colors().count(), 1);
    EXPECT_EQ(palette.groups().find(CString("G")), nullptr);
}

} // namespace tml::palettetest
