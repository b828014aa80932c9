// Texts of text-typed parameters: values are indices of the pool's string items.
#include "../ParameterTestSupport.h"

#include <limits>

using namespace tml;
using namespace tml::audiotest;

// Checks a converter whose value is an index into a string pool. The pool is filled first, because
// the order of additions fixes the indices that the table then looks up, and parsing ignores its
// text.
TEST_F(ParameterTest, TextShowsTheItemOfTheRoundedIndexAndAlwaysParses) {
    const CAudioParamConverter& text = converter("text");
    const CAudioParamInfo info = rangeInfo({{0.0, 8388608.0}});
    CAudioParamData pool;
    pool.addString(CString("Vocal bus"));
    pool.addString(CString("Drums"));
    // The raw item takes an index too, so "Wide" lands on 4, and index 3 shows as empty.
    const int32_t raw = pool.addRaw();
    CString wide("Wide");
    wide.makeWide();
    pool.addString(wide);

    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {1, "Vocal bus"}, {2, "Drums"},      {1.5, "Drums"},
        {2.4, "Drums"},   {double(raw), ""}, {4, "Wide"},
        {9, ""},          {-1, ""},          {std::numeric_limits<double>::quiet_NaN(), ""},
        {1e12, ""},
    };
    for (const auto& c : cases)
        for (int type = 0; type < 4; ++type)
            EXPECT_EQ(utf8(text.formatText(info, 0, c.value, pool, type)), c.shown) << c.value << " " << type;
    EXPECT_TRUE(text.formatText(info, 0, 4, pool, 0).isWide());

    // The text is not looked up: "Drums" has index 2 but parses to 0.0.
    EXPECT_EQ(parse(text, info, "Drums"), std::make_pair(0.0, true));
    EXPECT_EQ(parseDefinition(text, info, "anything"), std::make_pair(0.0, true));
    // Linear: 0.5 * 8388608 = 4194304.
    EXPECT_EQ(text.fromNormalized(info, 0, 0.5), 4194304.0);
}
