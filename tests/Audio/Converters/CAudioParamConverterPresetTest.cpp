// Preset converters: selector values shown as the names of a stored preset list's presets.
#include "../ParameterTestSupport.h"
#include "../RegistryTestSupport.h"

#include "Audio/Converters/CAudioParamConverterPreset.h"

using namespace tml;
using namespace tml::audiotest;

namespace {

class PresetConverterTest : public ParameterTest {
protected:
    void SetUp() override {
        pointStoresOnce();
        ParameterTest::SetUp();
    }
    // A converter of the store name; its initialisation's message in message (expected empty).
    const CAudioParamConverterPreset& make(const char* storeName) {
        CObject* object = nullptr;
        EXPECT_EQ(create(root, "audio:cvt-preset", "presets", {{"store-name", storeName}}, &object), "");
        auto* converter = dynamic_cast<CAudioParamConverterPreset*>(object);
        // A failed creation leaves object null, and the cast of null is null again, so both that
        // and a wrong type end up here. The throw ends the test before a null pointer is turned
        // into a reference.
        if (!converter) throw std::runtime_error("no converter");
        return *converter;
    }
    // A preset list of banks of presets named as given (no entries).
    static CMemoryBlock listOf(std::initializer_list<std::initializer_list<const char*>> banks) {
        COwnedArray<CAudioPresetBank> list;
        for (const auto& names : banks) {
            CAudioPresetBank* bank = list.addNew();
            for (const char* name : names) bank->addPreset()->name = name;
        }
        return listPayload(list);
    }
};

TEST_F(PresetConverterTest, TheEmbeddedListShowsM1AndReserveBeyondIt) {
    // The resource name is "AppDataLocal_" followed by the store name, which is how the converter
    // finds it.
    embedResource("AppDataLocal_triode-presets",
                  itemBytes(listOf({{"QLCI:M1"}}), CApplicationData::kTypePresetList));
    const auto& converter = make("triode-presets");
    const CAudioParamInfo info = rangeInfo({{0, 16}});
    expectDisplays(converter, info,
                   {{0, {"M1", "M1", "M1", "M1"}},
                    {1, {"Reserve", "Reserve", "Reserve", "Reserve"}},
                    {-1, {"Reserve", "Reserve", "Reserve", "Reserve"}}});
    // A number needs no preset behind it: 1 lies in 0..16 and parses, although only preset 0
    // exists.
    expectParses(converter, info, {{"m1", 0, true}, {"1", 1, true}, {"M2", 0, false}});
}

TEST_F(PresetConverterTest, WithoutAListEveryValueIsReserve) {
    for (const char* storeName : {"", "absent-presets", "/absent-presets"}) {
        SCOPED_TRACE(storeName);
        const auto& converter = make(storeName);
        EXPECT_EQ(converter.presetCount(), 0);
        const CAudioParamInfo info = rangeInfo({{2, 16}});
        expectDisplays(converter, info, {{2, {"Reserve", "Reserve", "Reserve", "Reserve"}}});
        // Numbers still parse without a list and are clamped to 2..16, so 40 becomes 16. A name
        // has nothing to match and yields the minimum.
        expectParses(converter, info, {{"M1", 2, false}, {"5", 5, true}, {"40", 16, true}});
    }
}

TEST_F(PresetConverterTest, NamesLoseTheRegistryIdAndShortNamesFollowTheSemicolon) {
    ASSERT_TRUE(CLocalData::instance().writeData(
        CString("named-presets"),
        listOf({{"QLCI:Warm;W", "QLCI:Soft;Plain", "Plain", "QLCI:a:b"}, {"QLCI:Ignored"}}), nullptr,
        CApplicationData::kTypePresetList));
    const auto& converter = make("named-presets");
    // The list holds five presets in two banks; a count of 4 means that only the first bank is
    // used, so "Ignored" must not parse below.
    ASSERT_EQ(converter.presetCount(), 4);
    const CAudioParamInfo info = rangeInfo({{3, 16}});
    // The preset index is the value less the minimum of 3, so 5 is preset 2 and 7 lies past the
    // end. Only the first colon ends the id, which leaves "a:b". The third text alone takes the
    // short name W.
    expectDisplays(converter, info,
                   {{3, {"Warm;W", "Warm;W", "W", "Warm;W"}},
                    {5, {"Plain", "Plain", "Plain", "Plain"}},
                    {6, {"a:b", "a:b", "a:b", "a:b"}},
                    {7, {"Reserve", "Reserve", "Reserve", "Reserve"}}});
    // "Plain" is the short name of preset 1 before it is the full name of preset 2.
    expectParses(converter, info,
                 {{" w ", 3, true}, {"PLAIN", 4, true}, {"warm;w", 3, true}, {"Ignored", 3, false}});
    // Definition texts give the bare index without the minimum: W is 0 here but 3 when typed. A
    // failed text gives 0.
    expectDefinitionParses(converter, info, {{"W", 0, true}, {"a:b", 3, true}, {"none", 0, false}});
}

TEST_F(PresetConverterTest, ADamagedListTakesTheEmbeddedOneOrNone) {
    CMemoryBlock cut;
    // The length is given because the data contains zero bytes, where a C string would end.
    cut.assign("\x01\x00\x00", 3);
    // Both items are equally damaged; only the second has an embedded list to fall back on.
    for (const char* item : {"cut-presets", "cut-embedded-presets"})
        ASSERT_TRUE(
            CLocalData::instance().writeData(CString(item), cut, nullptr, CApplicationData::kTypePresetList));
    embedResource("AppDataLocal_cut-embedded-presets",
                  itemBytes(listOf({{"QLCI:Embedded"}}), CApplicationData::kTypePresetList));
    logtest::LogRecorder log;
    // The recorder above must exist before this call, since making the converter logs the message
    // checked at the end. make also expects the initialisation to succeed, so a damaged list costs
    // the names but not the converter.
    EXPECT_EQ(make("cut-presets").presetCount(), 0);
    const auto& fallback = make("cut-embedded-presets");
    ASSERT_EQ(fallback.presetCount(), 1);
    EXPECT_EQ(utf8(fallback.presetName(0)), "Embedded");
    EXPECT_TRUE(log.contains("The stored preset list 'cut-presets' cannot be read"));
}

} // namespace
