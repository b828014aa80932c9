// The resources the plug-in library embeds: exactly the 52 names its readers open, each blob
// framed by its byte count and starting as its format does.
#include "Core/CResourceTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace embeddedresourcestest {

// Builds the list from 8 whole names and from name parts: 5 fonts with two files each, 29 image
// sets and 5 palettes, so 8 + 10 + 29 + 5 = 52. A resource added to or dropped from the library
// needs the same change here and in both counts of 52 in the test.
std::set<std::string> expectedNames() {
    std::set<std::string> names = {"../../../Gfx/Brushes/brushes.bs",
                                   "AppDataLocal_eq-presets",
                                   "AppDataLocal_triode-presets",
                                   "AppDataLocal_corvane-presets",
                                   "FactoryROM.cbf",
                                   "SharedData.xml",
                                   "UserInterface.xml",
                                   "AppDataGlobal_routing-presets"};
    for (const char* font : {"base", "micro", "micro-sm", "small", "title"}) {
        names.insert(std::string("../../../Gfx/Fonts/") + font + "_b.fnt");
        names.insert(std::string("../../../Gfx/Fonts/") + font + ".fnt");
    }
    for (const char* set :
         {"autoscroll", "button",       "buttonab",  "buttonreal", "checkbox",    "close",
          "csurface",   "csurfacebg",   "editbox",   "frame",      "globallight", "groupcaption",
          "history",    "instancename", "knob",      "levelmeter", "listoutline", "multichange",
          "palicon",    "popup2",       "popup",     "ruler",      "scroller",    "shadow",
          "shadowhard", "shadowknob",   "statusbar", "texture",    "tarmilo"})
        names.insert(std::string("../../../Gfx/Imagesets/") + set + ".is");
    for (const char* palette : {"Blue", "Default", "Green", "Military", "Red"})
        names.insert(std::string("../../../Gfx/Palettes/") + palette + ".pal");
    return names;
}

// Joins four bytes, lowest first, so the result depends neither on the machine's byte order nor on
// the pointer's alignment: 1, 2, 0, 0 gives 1 + 2 * 256 = 513. Each byte is widened to unsigned
// before its shift, since a plain int could overflow at << 24. The caller must have four readable
// bytes.
uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The length test has to come first: for a text shorter than the suffix, size() - n would wrap
    // round to a huge position and compare would throw.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

TEST(EmbeddedResources, TheLibraryEmbedsExactlyTheResourcesItsReadersOpen) {
    const std::set<std::string> expected = expectedNames();
    ASSERT_EQ(expected.size(), 52u);
    std::set<std::string> embedded;
    int rows = 0;
    // The row with a null blob ends the table. rows counts the ones before it and outlives the
    // loop, for the checks below.
    for (const tml::CResourceTableEntry* row = tml_resource_table; row->blob; ++row, ++rows) {
        const std::string name = row->name;
        SCOPED_TRACE(name);
        embedded.insert(name);
        const uint32_t size = le32(row->blob);
        // A smaller byte count ends the test here, before the format checks read four bytes of
        // content.
        ASSERT_GE(size, 4u);
        const uint8_t* content = row->blob + 4;
        if (endsWith(name, ".bs") || endsWith(name, ".fnt") || endsWith(name, ".is") ||
            endsWith(name, ".pal"))
            EXPECT_EQ(le32(content), 1u); // the skin formats' version
        else if (name.rfind("AppData", 0) == 0)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(content), 4), "alst");
        else if (name == "FactoryROM.cbf")
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(content), 4), "abnk");
        else
            EXPECT_GT(le32(content), 0u); // a description's string count
    }
    // The set drops repeated names, so it takes this count to show a resource embedded twice.
    EXPECT_EQ(rows, 52);
    EXPECT_EQ(embedded, expected);
    EXPECT_STREQ(tml_resource_table[rows].name, "");
}

} // namespace embeddedresourcestest
