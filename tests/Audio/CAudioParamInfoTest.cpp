// The parameter info record: a new info, and copies that own their names, rows and items.
#include "AudioTestSupport.h"

#include "Audio/CAudioParamInfo.h"

#include <memory>

using namespace tml;
using namespace tml::audiotest;

TEST(AudioParamInfo, ANewInfoIsEmptyAndInvalid) {
    CAudioParamInfo info;
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.format.revision, 0);
    EXPECT_EQ(info.converters.count(), 0);
    EXPECT_EQ(info.minimumValues.count(), 0);
    EXPECT_EQ(info.defaultRows.count(), 0);
    EXPECT_EQ(info.data.count(), 0);
}

TEST(AudioParamInfo, ACopyOwnsItsRowsAndItemsAndSharesTheConverters) {
    auto info = std::make_unique<CAudioParamInfo>();
    info->valid = true;
    info->format = formatOf(1, 1, 4);
    info->isStorable = true;
    info->name = "shared::audio.modMain.preset-name";
    info->converterNames.add(CString("shared::audio.paramcvt.text"));
    CAudioParamConverter* const converter = reinterpret_cast<CAudioParamConverter*>(uintptr_t(0x80));
    info->converters.add(converter);
    info->minimumValues.add(0);
    info->maximumValues.add(8388608.0);
    // Items 3 and 7, named by the default row.
    for (int i = 1; i <= 7; ++i) info->data.addString(CString(("text " + std::to_string(i)).c_str()));
    for (int i : {1, 2, 4, 5, 6}) info->data.removeItem(i);
    CAudioParamValueArray* row = info->defaultRows.addNew();
    row->add(3);
    row->add(7);

    CAudioParamInfo copy(*info);
    info.reset();
    EXPECT_TRUE(copy.valid);
    EXPECT_EQ(copy.format, formatOf(1, 1, 4));
    EXPECT_TRUE(copy.isStorable);
    EXPECT_EQ(utf8(copy.name), "shared::audio.modMain.preset-name");
    EXPECT_EQ(utf8(*copy.converterNames[0]), "shared::audio.paramcvt.text");
    EXPECT_EQ(copy.converters[0], converter);
    EXPECT_EQ(copy.maximumValues[0], 8388608.0);
    ASSERT_EQ(copy.defaultRows.count(), 1);
    EXPECT_EQ(utf8(copy.data.getString(int32_t((*copy.defaultRows[0])[0]))), "text 3");
    EXPECT_EQ(utf8(copy.data.getString(int32_t((*copy.defaultRows[0])[1]))), "text 7");
    EXPECT_EQ(copy.data.addString(CString("next")), 8);

    // Assigning replaces every field.
    CAudioParamInfo other;
    other.defaultRows.addNew()->add(1);
    other.defaultRows.addNew()->add(2);
    other = copy;
    EXPECT_EQ(other.defaultRows.count(), 1);
    EXPECT_EQ(other.data.count(), 3);
}
