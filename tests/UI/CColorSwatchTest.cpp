// Colour swatches: the table their children describe (the later of two entries of one index, no
// entry without "is-color", negative and far indices, an index that is not a number).
#include "UI/CColorSwatch.h"

#include "ListsTestSupport.h"

using namespace tml;
using namespace tml::liststest;

namespace swatchtest {

class ColorSwatchTest : public ListsTest {};

TEST_F(ColorSwatchTest, TheChildrenThatAreColoursFillTheTableByIndex) {
    CObject* ui = loadLists();
    auto* swatch = find<CColorSwatch>(ui, "swatch");
    ASSERT_NE(swatch, nullptr);
    struct Case {
        int32_t index;
        const char* name;
    };
    const Case cases[] = {
        {0, "CSPointOff"},                      // the later child of index 0
        {1, "Custom2"},    {2, ""},             // "is-color" missing
        {3, ""},                                // "is-color" false
        {-3, "Negative"},  {7, "Far"}, {5, ""}, // no child names it
        {4, ""},                                // "four" is no index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(utf8(swatch->colorName(c.index)), c.name);
    }
    EXPECT_EQ(swatch->colorTable.count(), 4);

    // The child that is skipped is named, with its swatch, in one line.
    int lines = 0;
    for (const std::string& line : log.lines) {
        if (line.find("Color swatch") == std::string::npos) continue;
        ++lines;
        EXPECT_NE(line.find(utf8(swatch->fullName())), std::string::npos) << line;
        EXPECT_NE(line.find("'four'"), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 1);
}

} // namespace swatchtest
