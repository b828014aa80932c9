#pragma once
// Helpers of the converter and parameter-definition tests: the shared root holds the converters
// and definitions of the compiled fixture "Parameters.xml"; infos with given ranges; display and
// parse tables.
#include "AudioTestSupport.h"

#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CResourceMap.h"
#include "Core/ObjectTestSupport.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace tml::audiotest {

// A real-typed info whose components have the given ranges (minimum, maximum).
inline CAudioParamInfo rangeInfo(std::initializer_list<std::pair<double, double>> ranges) {
    CAudioParamInfo info;
    info.format = formatOf(int32_t(ranges.size()), CAudioParamFormat::kReal);
    for (const auto& [minimum, maximum] : ranges) {
        info.minimumValues.add(minimum);
        info.maximumValues.add(maximum);
    }
    return info;
}

// A text of the given width: wide texts are built unit by unit.
inline CString textOf(const char* text, bool wide = false) {
    CString out(text);
    if (wide) out.makeWide();
    return out;
}

class ParameterTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CAudioClassTags::rows()});
        CErrorList* error = shared->loadDescription(CString("Test/Audio/Parameters.xml"), true);
        ASSERT_EQ(takeMessage(error), "");
    }

    // An object of the shared tree as a T, failing the test when it is missing.
    template <typename T> const T& find(const char* path) const {
        const T* object = dynamic_cast<const T*>(shared->findObject(CString(path)));
        EXPECT_NE(object, nullptr) << path;
        if (!object) throw std::runtime_error(path);
        return *object;
    }
    const CAudioParamConverter& converter(const char* name) const {
        return find<CAudioParamConverter>(("audio.paramcvt." + std::string(name)).c_str());
    }
    const CAudioParamInfo& definition(const char* name) const {
        return find<CAudioParamDef>(("audio." + std::string(name)).c_str()).info();
    }
};

inline std::string format(const CAudioParamConverter& converter, const CAudioParamInfo& info, double value,
                          int displayType, int component = 0) {
    return utf8(converter.formatText(info, component, value, CAudioParamData::empty(), displayType));
}

// parseText of a text: the value, and whether it parsed (also without an ok flag: the same value).
inline std::pair<double, bool> parse(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                                     const char* text, bool wide = false) {
    bool ok = false;
    const CString typed = textOf(text, wide);
    const double value = converter.parseText(info, 0, typed, &ok);
    const double withoutFlag = converter.parseText(info, 0, typed, nullptr);
    EXPECT_TRUE(value == withoutFlag || (std::isnan(value) && std::isnan(withoutFlag))) << text;
    return {value, ok};
}

inline std::pair<double, bool> parseDefinition(const CAudioParamConverter& converter,
                                               const CAudioParamInfo& info, const char* text) {
    bool ok = false;
    const double value = converter.parseDefinitionText(info, 0, CString(text), &ok);
    return {value, ok};
}

// One display example: the value and its texts for display types 0 to 3.
struct DisplayCase {
    double value;
    const char* texts[4];
};

inline void expectDisplays(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                           std::initializer_list<DisplayCase> cases) {
    for (const DisplayCase& c : cases)
        for (int type = 0; type < 4; ++type)
            EXPECT_EQ(format(converter, info, c.value, type), c.texts[type])
                << "value " << c.value << " type " << type;
}

// One parse example: the text, the value it gives and whether it parsed.
struct ParseCase {
    const char* text;
    double value;
    bool ok;
};

inline void expectParses(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                         std::initializer_list<ParseCase> cases, double tolerance = 1e-9) {
    for (const ParseCase& c : cases) {
        const auto [value, ok] = parse(converter, info, c.text);
        EXPECT_NEAR(value, c.value, tolerance) << "'" << c.text << "'";
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    }
}

inline void expectDefinitionParses(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                                   std::initializer_list<ParseCase> cases, double tolerance = 1e-9) {
    for (const ParseCase& c : cases) {
        const auto [value, ok] = parseDefinition(converter, info, c.text);
        EXPECT_NEAR(value, c.value, tolerance) << "'" << c.text << "'";
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    }
}

// Value to text to value: the text of display types 0 and 2 parses back to a value that shows the
// same text.
inline void expectRoundTrips(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                             std::initializer_list<double> values) {
    for (double value : values) {
        for (int type : {0, 2}) {
            const std::string text = format(converter, info, value, type);
            const auto [parsed, ok] = parse(converter, info, text.c_str());
            EXPECT_TRUE(ok) << text;
            EXPECT_EQ(format(converter, info, parsed, type), text) << "value " << value << " type " << type;
        }
    }
}

} // namespace tml::audiotest
