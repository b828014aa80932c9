// The generated skin as the product embeds it, checked against the tables of what it must hold (image
// numbers and ranges, fonts with their metrics and glyphs, the brushes, the palettes' names and
// groups), never against its pixels: every picture layer, glyph and brush carries the three scales,
// and the fragment of the shared description loads it all. The palettes keep text readable on its
// background.
#include "Core/CCoreClassTags.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceMap.h"
#include "Core/ObjectTestSupport.h"
#include "Other/CBrushSet.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CUIClassTags.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tml::generatedskintest {

using namespace objecttest;

// "1-8 11 20-21" as numbers.
std::vector<int> numbers(const std::string& list) {
    std::vector<int> out;
    std::istringstream words(list);
    for (std::string word; words >> word;) {
        const size_t dash = word.find('-');
        const int first = std::stoi(word.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(word.substr(dash + 1));
        for (int n = first; n <= last; ++n) out.push_back(n);
    }
    return out;
}

const char* const kFrameRanges = "\"\" 1-8";

// Per image set: the numbers present and the ranges ("NAME FIRST[-LAST]" separated by ';', "" the
// empty name).
const struct {
    const char* name;
    const char* images;
    const char* ranges;
} kImageSets[] = {
    {"autoscroll", "1-2", "Left 1; Right 2"},
    {"button", "1-8 11-18 21-28 30-37 40-44 50-51 60 70-71 80",
     "\"\" 1-8; Active 21-28; Arrow 32; ArrowLeft 37; ArrowRight 36; ArrowSm 33; ArrowUp 34; ArrowUpDn 35; "
     "Color 80; DynListArrow 70; DynListCircle 71; HR 60; IconCMD 51; IconCTRL 50; IconLMB 40; IconLMBD 41; "
     "IconRMB 42; IconRMBD 43; IconWheel 44; Lamp 30; LampOff 31; Pushed 11-18"},
    {"buttonab", "1-3", "\"\" 1; Active 3; B 2; Pushed 3"},
    {"buttonreal", "1-8 11-18 21-28", "\"\" 1-8; Active 21-28; Pushed 11-18"},
    {"checkbox", "1-3", "\"\" 1; Active 1; Pushed 3; Tick 2"},
    {"close", "1-2", "\"\" 1; Pushed 2"},
    {"csurface", "0-3 10-13 20-23 30-33 40-43 50-53 60-63 70-73 100-105 200-205", ""},
    {"csurfacebg", "1-8", kFrameRanges},
    {"editbox", "1-8", kFrameRanges},
    {"frame", "1-8", kFrameRanges},
    {"globallight", "1", "\"\" 1"},
    {"groupcaption", "4 7-8", "\"\" 1-8; Pushed 1-8"},
    {"history", "1-6", "\"\" 1-3; Active 4-6; Pushed 4-6"},
    {"instancename", "1-8", kFrameRanges},
    {"knob", "0-84 100", "\"\" 0-84; LabelBG 100"},
    {"levelmeter", "1-8", kFrameRanges},
    {"listoutline", "10", "Arrow 10"},
    {"multichange", "1-8", kFrameRanges},
    {"palicon", "0-1", "\"\" 0; Active 1; Pushed 1"},
    {"popup", "1-8", kFrameRanges},
    {"popup2", "1-8", kFrameRanges},
    {"ruler", "0-23", "\"\" 0-23"},
    {"scroller", "0-21",
     "HBar 11-15; HBase 10; HButtonNext 16; HButtonNextPushed 18; HButtonPrev 17; HButtonPrevPushed 19; Pan "
     "20; "
     "PanPushed 21; VBar 1-5; VBase 0; VButtonNext 6; VButtonNextPushed 8; VButtonPrev 7; VButtonPrevPushed "
     "9"},
    {"shadow", "1-8", kFrameRanges},
    {"shadowhard", "1-8", kFrameRanges},
    {"shadowknob", "1", "\"\" 1"},
    {"statusbar", "1-8", kFrameRanges},
    {"texture", "0", ""},
    {"tarmilo", "0-1", "\"\" 0; Small 1"},
};

// The ranges of a table row as "NAME FIRST-LAST" texts, in name order.
std::vector<std::string> expectedRanges(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ';');) {
        std::istringstream words(part);
        std::string name, span;
        words >> name >> span;
        if (name == "\"\"") name.clear();
        const std::vector<int> range = numbers(span);
        out.push_back(name + " " + std::to_string(range.front()) + "-" + std::to_string(range.back()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

const char* const kGlyphs =
    "32-126 161 170 181 183 186 191-214 216-246 248-255 305 321-322 338-339 352-353 376 "
    "381-382 402 731 915 920 931 934 937 945 948-949 956 960 963-964 966 8364 8594 8710";

const struct {
    const char* name;
    int lineHeight, lineGap, descent;
} kFonts[] = {
    {"base", 14, 3, 3},     {"base_b", 14, 3, 3},     {"micro", 14, 3, 2}, {"micro_b", 14, 3, 2},
    {"micro-sm", 11, 3, 2}, {"micro-sm_b", 11, 3, 2}, {"small", 10, 3, 3}, {"small_b", 10, 3, 3},
    {"title", 16, 5, 4},    {"title_b", 17, 5, 5},
};

const char* const kPalettes[] = {"Blue", "Default", "Green", "Military", "Red"};

// The bytes of an embedded resource.
CMemoryReader resource(const std::string& name) {
    CResourceData data;
    EXPECT_TRUE(CResourceMap::find(CString(name.c_str()), data)) << name;
    return CMemoryReader(data.data, data.size);
}

int32_t readInt(CInputStream& in) {
    int32_t value = 0;
    EXPECT_EQ(in.readInt(value), nullptr);
    return value;
}

double readDouble(CInputStream& in) {
    double value = 0;
    EXPECT_EQ(in.readDouble(value), nullptr);
    return value;
}

// What a layer record says about itself: colour slot, bytes per pixel, the scales of its variants
// and their full sizes and data sizes.
struct StoredLayer {
    int colorSlot = 0;
    int bytesPerPixel = 0;
    std::vector<double> scales;
    std::vector<std::pair<int, int>> fullSizes;
    std::vector<std::pair<int, int>> dataSizes;
};

// The images of an image set stream (after its version) as stored: number to layers.
std::map<int, std::vector<StoredLayer>> storedImages(CInputStream& in) {
    std::map<int, std::vector<StoredLayer>> images;
    EXPECT_EQ(readInt(in), 1);
    const int ranges = readInt(in);
    for (int i = 0; i < ranges; ++i) {
        CString name;
        EXPECT_EQ(in.readString(name), nullptr);
        readInt(in);
        readInt(in);
    }
    const int count = readInt(in);
    for (int i = 0; i < count && !::testing::Test::HasFailure(); ++i) {
        const int number = readInt(in);
        std::vector<StoredLayer>& layers = images[number];
        const int layerCount = readInt(in);
        for (int l = 0; l < layerCount; ++l) {
            StoredLayer layer;
            layer.colorSlot = readInt(in);
            layer.bytesPerPixel = readInt(in);
            const int variants = readInt(in);
            for (int v = 0; v < variants; ++v) layer.scales.push_back(readDouble(in));
            for (int v = 0; v < variants; ++v) {
                const int fullWidth = readInt(in);
                const int fullHeight = readInt(in);
                readDouble(in);
                readInt(in);
                readInt(in);
                const int dataWidth = readInt(in);
                const int dataHeight = readInt(in);
                layer.fullSizes.push_back({fullWidth, fullHeight});
                layer.dataSizes.push_back({dataWidth, dataHeight});
                EXPECT_EQ(in.skipMemoryBlock(), nullptr);
            }
            layers.push_back(layer);
        }
    }
    return images;
}

const std::vector<double> kScales = {0.8, 1.0, 1.25};

TEST(GeneratedSkin, ImageSetsHoldTheNumbersAndRangesOfTheirTable) {
    drawtest::ScaleGuard scale(1.0);
    CResourceMap::fillFromLinkedTable();
    ASSERT_EQ(std::size(kImageSets), 29u);
    for (const auto& row : kImageSets) {
        SCOPED_TRACE(row.name);
        const std::string resourceName = std::string("../../../Gfx/Imagesets/") + row.name + ".is";
        CImageSet set;
        ASSERT_EQ(takeEntries(set.load(CString(resourceName.c_str()))), std::vector<std::string>{});
        std::vector<int> present;
        for (int n = 0; n < set.images().count(); ++n)
            if (set.image(n)) present.push_back(n);
        EXPECT_EQ(present, numbers(row.images));
        std::vector<std::string> ranges;
        for (auto it = set.ranges().begin(); it; ++it)
            ranges.push_back(utf8(it->key()) + " " + std::to_string(it->value().first) + "-" +
                             std::to_string(it->value().last));
        EXPECT_EQ(ranges, expectedRanges(row.ranges));

        // Every layer: 2 bytes per pixel (the logo 4), slots 0 to 3, the three scales, the full
        // size of each scale the nominal size (the 1.0 variant's) times the scale, and no picture
        // without pixels at scale 1.0.
        const int bytesPerPixel = std::string(row.name) == "tarmilo" ? 4 : 2;
        CMemoryReader in = resource(resourceName);
        for (const auto& [number, layers] : storedImages(in)) {
            SCOPED_TRACE(number);
            ASSERT_FALSE(layers.empty());
            bool drawn = false;
            for (const StoredLayer& layer : layers) {
                EXPECT_EQ(layer.bytesPerPixel, bytesPerPixel);
                EXPECT_TRUE(layer.colorSlot >= 0 && layer.colorSlot <= 3) << layer.colorSlot;
                ASSERT_EQ(layer.scales, kScales);
                const auto [width, height] = layer.fullSizes[1];
                EXPECT_GT(width, 0);
                EXPECT_GT(height, 0);
                for (size_t v = 0; v < 3; ++v) {
                    EXPECT_NEAR(layer.fullSizes[v].first, width * kScales[v], 0.5 + 1e-9);
                    EXPECT_NEAR(layer.fullSizes[v].second, height * kScales[v], 0.5 + 1e-9);
                }
                drawn = drawn || layer.dataSizes[1].first > 0;
            }
            EXPECT_TRUE(drawn) << "no layer of the image draws anything";
        }
    }
}

TEST(GeneratedSkin, FontsHoldTheirMetricsAndExactlyTheGlyphList) {
    drawtest::ScaleGuard scale(1.0);
    CResourceMap::fillFromLinkedTable();
    const std::vector<int> glyphs = numbers(kGlyphs);
    ASSERT_EQ(glyphs.size(), 191u);
    for (const auto& row : kFonts) {
        SCOPED_TRACE(row.name);
        const std::string resourceName = std::string("../../../Gfx/Fonts/") + row.name + ".fnt";
        CFont font;
        ASSERT_EQ(takeEntries(font.load(CString(resourceName.c_str()))), std::vector<std::string>{});
        EXPECT_EQ((std::vector<int>{font.lineHeight, font.lineGap, font.descent}),
                  (std::vector<int>{row.lineHeight, row.lineGap, row.descent}));
        std::vector<int> present;
        for (int n = 0; n < font.images().count(); ++n)
            if (font.image(n)) present.push_back(n);
        EXPECT_EQ(present, glyphs);

        CMemoryReader in = resource(resourceName);
        EXPECT_EQ(readInt(in), 1);
        for (const auto& [code, layers] : storedImages(in)) {
            SCOPED_TRACE(code);
            ASSERT_EQ(layers.size(), 1u);
            EXPECT_EQ(layers[0].bytesPerPixel, 1);
            EXPECT_EQ(layers[0].colorSlot, 0);
            ASSERT_EQ(layers[0].scales, kScales);
            for (size_t v = 0; v < 3; ++v)
                EXPECT_EQ(layers[0].fullSizes[v].second, std::lround(row.lineHeight * kScales[v] + 1e-9));
        }
        // A glyph's full width is its pen advance.
        const CImageLayer& a = *font.image('a')->layers()[0];
        EXPECT_EQ(a.fullWidth(), int(a.advance()));
        EXPECT_GT(a.advance(), 0);
    }
}

TEST(GeneratedSkin, GlyphsSitOnTheBaselineLineHeightBelowTheLineTop) {
    // "base" at 1.0: capitals are line height - descent = 11 px high, their top at row 3 of the line
    // and their bottom on the row above the baseline (row 14); descenders stay within the 3 px below.
    drawtest::ScaleGuard scale(1.0);
    CResourceMap::fillFromLinkedTable();
    CFont font;
    ASSERT_EQ(font.load(CString("../../../Gfx/Fonts/base.fnt")), nullptr);
    const int capHeight = font.lineHeight - font.descent;
    for (char capital : std::string("EFHIKLNTZ")) {
        SCOPED_TRACE(capital);
        const CImageLayer& glyph = *font.image(capital)->layers()[0];
        EXPECT_EQ(font.lineHeight + glyph.dataY(), font.lineHeight - capHeight);
        EXPECT_EQ(glyph.dataY() + glyph.dataHeight(), 0);
    }
    for (char descender : std::string("gjpqy,;")) {
        SCOPED_TRACE(descender);
        const CImageLayer& glyph = *font.image(descender)->layers()[0];
        EXPECT_GT(glyph.dataY() + glyph.dataHeight(), 0);
        EXPECT_LE(glyph.dataY() + glyph.dataHeight(), 3);
    }
    // Lines are line height + line gap apart.
    EXPECT_EQ(font.lineHeight + font.lineGap, 17);
}

// The (ramp index, alpha) pairs of a 2-byte layer's data rectangle, row by row; empty when the
// encoding does not cover the rectangle exactly.
std::vector<std::vector<std::pair<int, int>>> decodedPixels(const CImageLayer& layer) {
    std::vector<std::vector<std::pair<int, int>>> rows;
    const uint8_t* data = layer.encodedData();
    if (!data || layer.bytesPerPixel() != 2 || (data[0] | data[1] << 8) != layer.dataHeight()) return {};
    for (int row = 0; row < layer.dataHeight(); ++row) {
        std::vector<std::pair<int, int>>& pixels = rows.emplace_back();
        const uint8_t* at = data + 2 + 4 * row;
        const uint32_t offset = at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24;
        if (offset == 0) {
            pixels.assign(size_t(layer.dataWidth()), {0, 0});
            continue;
        }
        for (const uint8_t* run = data + offset; int(pixels.size()) < layer.dataWidth();) {
            const bool wide = run[0] & 4;
            const int kind = run[0] & 3;
            const int length = wide ? (run[0] | run[1] << 8) >> 3 : run[0] >> 3;
            run += wide ? 2 : 1;
            for (int i = 0; i < length; ++i) {
                if (kind == 0) {
                    pixels.push_back({0, 0});
                } else if (kind == 1) {
                    pixels.push_back({run[0], run[1]});
                    run += 2;
                } else {
                    pixels.push_back({run[0], 255});
                    run += 1;
                }
            }
        }
        if (int(pixels.size()) != layer.dataWidth()) return {};
    }
    return rows;
}

TEST(GeneratedSkin, SliderBarsOfTheControlSurfaceLineUpWithTheirKnob) {
    // The surface draws a slider's knob at the point, the bar's caps at the bar's ends and the body
    // from the start along the bar, all at one x (vertical layers) or y (horizontal layers): each
    // piece is centred across the bar on the point it is drawn at, the caps are centred on the ends
    // too, and the body is whole opaque pixels across, so that repeated along the bar it shows no
    // seams.
    CResourceMap::fillFromLinkedTable();
    for (double uiScale : kScales) {
        SCOPED_TRACE(uiScale);
        drawtest::ScaleGuard scale(uiScale);
        CImageSet set;
        ASSERT_EQ(set.load(CString("../../../Gfx/Imagesets/csurface.is")), nullptr);
        for (const int knob : {100, 200}) {
            SCOPED_TRACE(knob);
            const bool vertical = knob == 100;
            auto layer = [&set](int number) -> const CImageLayer& { return *set.image(number)->layers()[0]; };
            // Twice the centre across the bar and along it, relative to the drawing point.
            auto across2 = [vertical](const CImageLayer& l) {
                return vertical ? 2 * l.dataX() + l.dataWidth() : 2 * l.dataY() + l.dataHeight();
            };
            auto along2 = [vertical](const CImageLayer& l) {
                return vertical ? 2 * l.dataY() + l.dataHeight() : 2 * l.dataX() + l.dataWidth();
            };
            for (int piece : {knob, knob + 2, knob + 3, knob + 4}) {
                SCOPED_TRACE(piece);
                EXPECT_LE(std::abs(across2(layer(piece))), 2);
            }
            for (int cap : {knob + 2, knob + 4}) EXPECT_LE(std::abs(along2(layer(cap))), 2) << cap;
            const CImageLayer& body = layer(knob + 3);
            EXPECT_EQ(vertical ? body.dataHeight() : body.dataWidth(),
                      vertical ? body.fullHeight() : body.fullWidth());
            // Every step along the bar the same pixels: rows of a vertical body, columns of a
            // horizontal one.
            const auto pixels = decodedPixels(body);
            ASSERT_FALSE(pixels.empty());
            for (size_t y = 0; y < pixels.size(); ++y)
                for (size_t x = 0; x < pixels[y].size(); ++x)
                    EXPECT_EQ(pixels[y][x], vertical ? pixels[0][x] : pixels[y][0]) << x << "," << y;
        }
    }
}

TEST(GeneratedSkin, BrushesAreDiscsAtEverySubpixelPosition) {
    CResourceMap::fillFromLinkedTable();
    const double sizes[] = {0, 1.48, 2.5, 4.5};
    CMemoryReader in = resource("../../../Gfx/Brushes/brushes.bs");
    EXPECT_EQ(readInt(in), 1);
    ASSERT_EQ(readInt(in), 4);
    for (double size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(readDouble(in), size);
        EXPECT_EQ(readInt(in), 4) << "sub-pixel bits";
        ASSERT_EQ(readInt(in), 3);
        for (double s : kScales) EXPECT_EQ(readDouble(in), s);
        for (double s : kScales) {
            const int extent = readInt(in);
            const double radius = readDouble(in);
            EXPECT_DOUBLE_EQ(radius, size * s / 2 + 0.5);
            EXPECT_EQ(extent, int(std::ceil(2 * radius)) + 1);
            EXPECT_TRUE(extent >= 2 && extent <= 8) << extent;
            EXPECT_EQ(readInt(in), extent * extent * 256) << "256 masks";
            ASSERT_EQ(in.consume(extent * extent * 256), nullptr);
        }
    }
    // The largest brush at scale 1.25: extent 8, its centred mask full in the middle.
    drawtest::ScaleGuard scale(1.25);
    CBrushSet set;
    ASSERT_EQ(set.load(CString("../../../Gfx/Brushes/brushes.bs")), nullptr);
    const CBrush& largest = *set.brushes()[3];
    EXPECT_EQ(largest.extent(), 8);
    EXPECT_EQ(largest.maskBytes(), 16384);
    EXPECT_EQ(largest.masks()[3 * 8 + 3], 255);
    EXPECT_EQ(largest.masks()[0], 0);
}

// Relative luminance of a ramp entry.
double luminance(const CColor& color, int entry) {
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red(entry)) + 0.7152 * linear(color.green(entry)) +
           0.0722 * linear(color.blue(entry));
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TEST(GeneratedSkin, PalettesHoldTheSkinsNamesAndKeepTextReadable) {
    CResourceMap::fillFromLinkedTable();
    std::set<std::string> firstNames;
    for (const char* scheme : kPalettes) {
        SCOPED_TRACE(scheme);
        CPalette palette;
        ASSERT_EQ(palette.load(CString((std::string("../../../Gfx/Palettes/") + scheme + ".pal").c_str())),
                  nullptr);
        EXPECT_EQ(palette.colors().count(), 849);
        std::map<std::string, int> groups;
        for (auto it = palette.groups().begin(); it; ++it) groups[utf8(it->key())] = it->value();
        EXPECT_EQ(groups, (std::map<std::string, int>{{"Alarm", 32},
                                                      {"Alarm_Active", 32},
                                                      {"Alarm_ActiveHover", 32},
                                                      {"Alarm_Hover", 32},
                                                      {"Bypass_Active", 32},
                                                      {"Bypass_ActiveHover", 32},
                                                      {"LevelMeterZoneGradient", 64},
                                                      {"LevelMeterZoneGradient_Hover", 64},
                                                      {"OfflineRender_Active", 32},
                                                      {"OfflineRender_ActiveHover", 32}}));
        std::set<std::string> names;
        for (auto it = palette.colors().begin(); it; ++it) names.insert(utf8(it->key()));
        if (firstNames.empty()) firstNames = names;
        EXPECT_EQ(names, firstNames) << "every palette defines the same names";
        EXPECT_EQ(palette.findColor(CString("WindowBlocker"), 0)->opacity, 0.5);

        // Every text colour (its lightest entry, which glyphs take) on the face of its background (the
        // middle entry): "XText[_State]" on "X[_State]", or on every entry of the group "X[_State]".
        // Disabled text halves the contrast by design; an inactive label is a step quieter.
        for (const std::string& name : names) {
            const size_t cut = std::min(name.find('_'), name.size());
            std::string head = name.substr(0, cut);
            const std::string suffix = name.substr(cut);
            double required = 4.5;
            if (head == "ButtonABTextInactive") {
                head = "ButtonABText";
                required = 3.0;
            }
            if (head.size() < 4 || head.compare(head.size() - 4, 4, "Text") != 0) continue;
            const std::string background = head.substr(0, head.size() - 4) + suffix;
            if (head == "DisabledText") required = 2.0;
            const double text = luminance(*palette.findColor(CString(name.c_str()), 0), 255);
            std::vector<std::string> faces;
            if (names.count(background))
                faces.push_back(background);
            else if (groups.count(background))
                for (int k = 0; k < groups[background]; ++k)
                    faces.push_back(background + "|" + std::to_string(k));
            EXPECT_FALSE(faces.empty()) << name << " has no background " << background;
            for (const std::string& face : faces) {
                const double ratio =
                    contrast(text, luminance(*palette.findColor(CString(face.c_str()), 0), 128));
                EXPECT_GE(ratio, required) << name << " on " << face;
            }
        }
    }
    EXPECT_EQ(firstNames.size(), 849u);
}

TEST(GeneratedSkin, TheSharedDescriptionsSkinLoadsEverySetAtTheUserInterfaceScale) {
    CResourceMap::fillFromLinkedTable();
    for (double factor : {1.0, 1.25}) {
        SCOPED_TRACE(factor);
        drawtest::ScaleGuard scale(factor);
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::sort(rows);
        ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);
        // Built as the start-up builds the shared tree: before a shared root exists.
        CObject* shared = new CObject();
        shared->initAsRoot();
        ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), true)),
                  std::vector<std::string>{});
        CObject::setSharedRoot(shared);

        // Every object holds its set; the distinct resources they loaded are the skin's 45.
        std::set<std::string> files;
        auto loadedFrom = [&](const CObject* object, const CDataSet* set) {
            EXPECT_NE(set, nullptr) << utf8(object->fullName());
            if (set) files.insert(utf8(object->getAttrString(CString("file"))));
        };
        auto* brushes = dynamic_cast<CBrushSetObject*>(shared->findObject(CString("bs.brushes")));
        ASSERT_NE(brushes, nullptr);
        loadedFrom(brushes, brushes->brushSet());
        for (const char* scheme : kPalettes) {
            auto* palette = dynamic_cast<CPaletteObject*>(
                shared->findObject(CString((std::string("pal.") + scheme).c_str())));
            ASSERT_NE(palette, nullptr) << scheme;
            loadedFrom(palette, palette->palette());
        }
        for (const char* name : {"base", "micro", "micro-sm", "small", "title"}) {
            auto* font = dynamic_cast<CFontObject*>(
                shared->findObject(CString((std::string("font.") + name).c_str())));
            ASSERT_NE(font, nullptr) << name;
            for (const char* style : {"regular", "bold", "superscript"}) {
                const CObject* child = font->findChild(CString(style));
                ASSERT_NE(child, nullptr) << name << " " << style;
                loadedFrom(child, font->font(CFontObject::styleIndex(CString(style))));
            }
            EXPECT_EQ(font->font(CFontObject::kItalic), nullptr);
            EXPECT_EQ(font->font(CFontObject::kSuperscript)->lineHeight, 10) << "the small font";
        }
        for (const auto& row : kImageSets) {
            auto* object = dynamic_cast<CImageSetObject*>(
                shared->findObject(CString((std::string("is.") + row.name).c_str())));
            ASSERT_NE(object, nullptr) << row.name;
            loadedFrom(object, object->imageSet());
        }
        EXPECT_EQ(files.size(), 45u);

        // The variant of the user-interface scale: the knob is 70 x 74 at 1.0.
        const CImage* knob = CImageSetObject::findImage(CString("is.knob"), CString(""), false);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->layers()[0]->fullWidth(), std::lround(70 * factor + 1e-9));
        EXPECT_EQ(knob->layers()[0]->fullHeight(), std::lround(74 * factor + 1e-9));

        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(shared);
        CClassRegistry::clear();
    }
}

} // namespace tml::generatedskintest
