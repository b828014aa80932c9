// Parameter definitions: "audio:param" objects of a compiled description and the infos they build.
#include "ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

using namespace tml;
using namespace tml::audiotest;

namespace {

using Doubles = std::vector<double>;

// Compares the infos that parameter definitions build with values worked out by hand. Ready
// definitions come from the fixture by short name, and their ranges and default rows are copied
// into plain vectors so that a whole row set can be compared at once. Refused definitions are
// created one by one under the shared object from attribute lists, and the error message is
// compared. For string and raw data the rows hold item indices, so those checks go on from the row
// into the info's data pool.
std::vector<Doubles> rowsOf(const CAudioParamInfo& info) {
    std::vector<Doubles> rows;
    for (const CAudioParamValueArray* row : info.defaultRows) rows.emplace_back(row->begin(), row->end());
    return rows;
}

Doubles valuesOf(const CArray<double>& values) {
    return Doubles(values.begin(), values.end());
}

// Turns decibels into the linear factor that gain ranges and defaults hold: 0 gives 1, and
// negative values give factors below 1. It divides by the converter's own constant, so expected
// and parsed values rest on the same scale.
double decibels(double d) {
    return std::exp(d / CAudioParamConverterGain::kDecibelsPerNeper);
}

} // namespace

TEST_F(ParameterTest, DefinitionsBuildTheirInfosFromTheirAttributes) {
    const CAudioParamInfo& release = definition("release");
    // The info stays unmarked as valid even though its format, names, converters and rows are
    // filled in.
    EXPECT_FALSE(release.valid);
    EXPECT_EQ(release.format, formatOf(1, CAudioParamFormat::kReal));
    EXPECT_EQ(utf8(release.name), "audio.release");
    EXPECT_EQ(utf8(release.visualName), "Release");
    EXPECT_TRUE(release.isStorable);
    EXPECT_TRUE(release.isGlobal);
    EXPECT_FALSE(release.isPersistent);
    ASSERT_EQ(release.converters.count(), 1);
    // Addresses are compared: the info points at the shared converter object and has no copy of
    // its own.
    EXPECT_EQ(release.converters[0], &converter("time"));
    EXPECT_EQ(valuesOf(release.minimumValues), (Doubles{0.0}));
    EXPECT_EQ(valuesOf(release.maximumValues), (Doubles{5.0}));
    EXPECT_EQ(rowsOf(release), (std::vector<Doubles>{{0.25}}));

    // Ratio ranges run from 1:1 (0.999) down to 20:1 (0.05); one row per group.
    const CAudioParamInfo& ratio = definition("ratio");
    // The minimum is numerically larger than the maximum here, so code using these ranges must not
    // assume ascending ends. The default rows are 1/4 for 4:1 and 1/2 for 2:1.
    EXPECT_EQ(ratio.converters[0], &converter("ratio2"));
    EXPECT_EQ(valuesOf(ratio.minimumValues), (Doubles{0.999}));
    EXPECT_EQ(valuesOf(ratio.maximumValues), (Doubles{0.05}));
    EXPECT_EQ(rowsOf(ratio), (std::vector<Doubles>{{0.25}, {0.5}}));

    // Three components, each with its converter; blanks doubled in a range and parts beyond the
    // element size do not matter.
    const CAudioParamInfo& band = definition("band");
    EXPECT_EQ(band.format.elementSize, 3);
    EXPECT_TRUE(band.format.isSingleGroup);
    EXPECT_EQ(band.converters[2], &converter("bw"));
    EXPECT_EQ(band.minimumValues.count(), 3);
    EXPECT_DOUBLE_EQ(band.minimumValues[1], decibels(-12));
    EXPECT_EQ(band.minimumValues[2], 0.01);
    EXPECT_EQ(band.maximumValues.count(), 3);
    EXPECT_EQ(band.maximumValues[0], 21000.0);
    ASSERT_EQ(band.defaultRows.count(), 2);
    const Doubles first(band.defaultRows[0]->begin(), band.defaultRows[0]->end());
    // Six values are two elements of three components each, stored one element after the other.
    // Component c of element e is at e * 3 + c, so index 4 is the gain of the second element and
    // index 5 its bandwidth.
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], 100.0);
    EXPECT_EQ(first[1], 1.0);
    EXPECT_EQ(first[3], 1000.0);
    EXPECT_DOUBLE_EQ(first[4], decibels(3));
    EXPECT_EQ(first[5], 0.5);
    // Rows may differ in length: the second group has a single element, hence three values.
    EXPECT_EQ(band.defaultRows[1]->count(), 3);
    EXPECT_EQ((*band.defaultRows[1])[0], 2500.0);

    // An enumeration's texts give state numbers.
    const CAudioParamInfo& mode = definition("mode");
    // The range and the default are given as texts but stored as numbers: the last state is 2 and
    // the default resolves to state 1.
    EXPECT_EQ(valuesOf(mode.maximumValues), (Doubles{2.0}));
    EXPECT_EQ(rowsOf(mode), (std::vector<Doubles>{{1.0}}));
    EXPECT_TRUE(mode.isDiscrete);
    EXPECT_TRUE(mode.isUndoDisabled);
    EXPECT_FALSE(mode.isGlobal);

    const CAudioParamInfo& label = definition("label");
    EXPECT_TRUE(label.format.isSingleElement);
    // With one component per element each number is an element of its own, so the first group has
    // two elements and the second has one.
    EXPECT_EQ(rowsOf(label), (std::vector<Doubles>{{1, 2}, {3}}));

    // Persistence wins over storability and makes the parameter global.
    const CAudioParamInfo& persistent = definition("persistent");
    EXPECT_TRUE(persistent.isPersistent);
    EXPECT_FALSE(persistent.isStorable);
    EXPECT_TRUE(persistent.isGlobal);
    EXPECT_EQ(utf8(persistent.registryName), "audio.registry");
    EXPECT_EQ(rowsOf(persistent), (std::vector<Doubles>{{1.0}}));

    // Only the converters up to the element size are read.
    const CAudioParamInfo& local = definition("local");
    EXPECT_EQ(local.converterNames.count(), 1);
    EXPECT_TRUE(local.isGlobal);
    EXPECT_EQ(rowsOf(local), (std::vector<Doubles>{{0.5}}));

    // 'String' is not a data type name: real data.
    EXPECT_EQ(definition("capitals").format.dataType, CAudioParamFormat::kReal);
}

TEST_F(ParameterTest, StringAndRawDefinitionsHoldItemsAndTheFullIndexRange) {
    const CAudioParamInfo& names = definition("channel-names");
    EXPECT_EQ(names.format, formatOf(1, CAudioParamFormat::kString));
    EXPECT_EQ(valuesOf(names.minimumValues), (Doubles{0.0}));
    EXPECT_EQ(valuesOf(names.maximumValues), (Doubles{8388608.0}));
    // The row holds pool indices, not texts: 1 leads to "L" and 2 to "R" in the info's own data
    // pool.
    EXPECT_EQ(rowsOf(names), (std::vector<Doubles>{{1, 2}}));
    EXPECT_EQ(utf8(names.data.getString(1)), "L");
    EXPECT_EQ(utf8(names.data.getString(2)), "R");

    const CAudioParamInfo& blobs = definition("blobs");
    EXPECT_EQ(blobs.format.dataType, CAudioParamFormat::kRaw);
    EXPECT_EQ(rowsOf(blobs), (std::vector<Doubles>{{1}, {2}}));
    // The item and its type are checked before its size, because getRaw also gives an empty block
    // for an index that holds no raw item.
    ASSERT_NE(blobs.data.getItem(2), nullptr);
    EXPECT_EQ(blobs.data.getItem(2)->getType(), CAudioParamFormat::kRaw);
    EXPECT_EQ(blobs.data.getRaw(2).size(), 0);
}

TEST_F(ParameterTest, DefinitionsRefuseWhatTheyCannotBuild) {
    const char* gain = "audio.paramcvt.gain";
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        const char* message;
    } cases[] = {
        {{{"converter", gain}, {"min-values", "-1"}, {"max-values", "1"}, {"def-values", "0"}},
         "Invalid element size  specified."},
        {{{"element-size", "0"}, {"converter", gain}}, "Invalid element size 0 specified."},
        {{{"element-size", "many"}}, "Invalid element size many specified."},
        {{{"element-size", "2"}, {"data-type", "string"}},
         "Invalid element size 2 for non-float data specified."},
        {{{"element-size", "2"}, {"data-type", "str"}},
         "Invalid element size 2 for non-float data specified."},
        {{{"element-size", "2"}, {"data-type", "1"}}, "Invalid element size 2 for non-float data specified."},
        {{{"element-size", "3"}, {"converter", gain}, {"converter3", gain}},
         "Audio parameter converter '' not found."},
        {{{"element-size", "1"}, {"converter", "audio.release"}},
         "Audio parameter converter 'audio.release' not found."},
        {{{"element-size", "1"}, {"converter", "audio.paramcvt.none"}},
         "Audio parameter converter 'audio.paramcvt.none' not found."},
        {{{"element-size", "1"}, {"converter", gain}, {"max-values", "1"}},
         "Not enough minimum values defined 0 (should be 1)."},
        {{{"element-size", "2"},
          {"converter", gain},
          {"converter2", gain},
          {"min-values", "0 0"},
          {"max-values", "1"}},
         "Not enough maximum values defined 1 (should be 2)."},
        {{{"element-size", "1"}, {"converter", gain}, {"min-values", "0"}, {"max-values", "0"}},
         "Zero default min-max values difference detected in element 0."},
        {{{"element-size", "1"}, {"converter", gain}, {"min-values", "-6"}, {"max-values", "6"}},
         "Default values parsing error."},
        {{{"element-size", "1"}, {"data-type", "string"}, {"converter", "audio.paramcvt.text"}},
         "Default values parsing error."},
    };
    int n = 0;
    // Each row passes the checks that come before the one it is meant to fail. A missing element
    // size is printed as empty text, which explains the two blanks in the first message. With size
    // 3 and no second converter, the name reported is empty. "audio.release" does exist, but as a
    // parameter, so it is refused as a converter.
    for (const auto& c : cases) {
        // The running number gives each child its own name under the shared object and tells in
        // the output which row failed.
        const std::string name = "bad" + std::to_string(n++);
        EXPECT_EQ(create(shared, "audio:param", name.c_str(), c.attributes), c.message) << name;
    }

    // The error names the definition; a minimum above the maximum is accepted.
    CObject* made = nullptr;
    // Built step by step because all entries of the error are needed here, not just its message.
    ASSERT_EQ(shared->addChild(made, CString("audio:param"), CString("located"), false), nullptr);
    ASSERT_EQ(made->setAttribute(CString("element-size"), CString("1"), false), nullptr);
    const std::vector<std::string> entries = filetest::takeEntries(made->init());
    // Entry 0 is the message and the following ones are source positions from the inside out:
    // first the info, then the definition that was building it. Only the path up to the bracket is
    // compared, so the tests do not depend on line numbers.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Audio parameter converter '' not found.");
    EXPECT_EQ(entries[1].find("Sources/Audio/CAudioParamInfo.cpp("), 0u) << entries[1];
    EXPECT_EQ(entries[2].find("Sources/Audio/CAudioParamDef.cpp("), 0u) << entries[2];
    EXPECT_NE(entries[2].find("located"), std::string::npos) << entries[2];
    // Only equal ends are refused; 6 dB down to -6 dB still spans a range, and the default of 0 dB
    // lies within it.
    EXPECT_EQ(create(shared, "audio:param", "reversed",
                     {{"element-size", "1"},
                      {"converter", gain},
                      {"min-values", "6"},
                      {"max-values", "-6"},
                      {"def-values", "0"}}),
              "");
}
