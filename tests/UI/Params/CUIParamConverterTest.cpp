// The UI parameter converter: what it writes into its target's attribute for a parameter value in
// integer and real mode, with an increment and with negative results ignored; an empty attribute
// name and an empty target path.
#include "UI/UIParamTestSupport.h"

#include "UI/CUIParamConverter.h"

#include <cstdio>

using namespace tml;
using namespace tml::uiparamtest;

namespace uiparamconvertertest {

// Records every value its attribute "level" is given: "int N" or "real X".
class TLevelTarget : public CObject {
    TML_OBJECT_CLASS(TLevelTarget)

public:
    static void describe(CClassBinder<TLevelTarget>& binder) { TML_BIND_ATTR(binder, "level", attrLevel); }
    CErrorList* attrLevel(CAttrValue* value) {
        if (value->type() == CAttrValue::kReal) {
            char text[32];
            std::snprintf(text, sizeof text, "real %g", value->getReal());
            log.push_back(text);
        } else {
            log.push_back((value->type() == CAttrValue::kInt ? "int " : "other ") + utf8(value->getString()));
        }
        return nullptr;
    }
    std::vector<std::string> log;
};

const CClassTagEntry* converterTestRows() {
    static const CClassTagEntry rows[] = {classRow<TLevelTarget>("test:level-target"),
                                          CClassTagTable::kEndRow};
    return rows;
}

class UIParamConverterTest : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), converterTestRows()};
    }
    // Sets "single" (range -50 to 50) on the audio side, as the bridge then holds it.
    void setSingle(double v) {
        CUIParamValue value;
        value[0] = v;
        bridge("single-bridge")->setValue(0, 0, value);
        ASSERT_EQ(bridged(bridge("single-bridge"), 0, 0), v);
    }
    // A target below "ui" with a converter inside it ("target" "^") and the converter's UI
    // parameter of "single"; the message of the UI parameter's build, whose report the converter
    // handles first.
    std::string make(const char* name,
                     std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "test:level-target", name, {}, &made), "");
        target = dynamic_cast<TLevelTarget*>(made);
        EXPECT_EQ(create(target, "ui:ui-param-converter", "converter", attributes, &made), "");
        converter = dynamic_cast<CUIParamConverter*>(made);
        const std::string message =
            create(converter, "ui:ui-param", "p", {{"bridge", "ui.single-bridge"}}, &made);
        param = dynamic_cast<CUIParam*>(made);
        return message;
    }

    TLevelTarget* target = nullptr;
    CUIParamConverter* converter = nullptr;
    CUIParam* param = nullptr;
};

TEST_F(UIParamConverterTest, WritesTheRoundedOrRealValuePlusTheIncrement) {
    struct Case {
        const char* name;
        const char* integer;
        const char* ignoreNegative;
        const char* incr;
        double value;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"half up", "true", "false", "0", 0.5, {"int 1"}},
        {"half down", "true", "false", "0", -0.5, {"int -1"}},
        {"negative ignored", "true", "true", "0", -0.5, {}},
        {"negative by the increment", "true", "true", "-1", 0.0, {}},
        {"zero kept", "true", "true", "-1", 1.4, {"int 0"}},
        {"integer increment", "true", "false", "2", 3.0, {"int 5"}},
        {"real", "false", "true", "0.25", 1.5, {"real 1.75"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        setSingle(c.value);
        const std::string name = "target" + std::to_string(++n);
        EXPECT_EQ(make(name.c_str(), {{"is-integer", c.integer},
                                      {"is-ignore-negative", c.ignoreNegative},
                                      {"incr", c.incr},
                                      {"attr", "level"},
                                      {"target", "^"}}),
                  "")
            << c.name;
        EXPECT_EQ(target->log, c.written) << c.name;
    }

    // Every report writes, also an unchanged value; a new value arrives through the bridge.
    target->log.clear();
    EXPECT_EQ(takeMessage(converter->handleUIParam(param, 0, 0)), "");
    EXPECT_EQ(takeMessage(converter->handleUIParam(param, 0, 0)), "");
    setSingle(-3.0);
    EXPECT_EQ(target->log, (std::vector<std::string>{"real 1.75", "real 1.75", "real -2.75"}));
}

TEST_F(UIParamConverterTest, AnEmptyAttributeWritesNothingAndAnEmptyTargetFailsEveryReport) {
    EXPECT_EQ(make("quiet", {{"is-integer", "true"}, {"attr", ""}, {"target", "^"}}), "");
    EXPECT_EQ(takeMessage(converter->handleUIParam(param, 0, 0)), "");
    EXPECT_TRUE(target->log.empty());
    EXPECT_FALSE(target->hasAttr(CString("")));

    EXPECT_EQ(make("lost", {{"is-integer", "true"}, {"attr", "level"}}),
              "Object name attribute 'target' cannot be empty.");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(takeMessage(converter->handleUIParam(param, 0, 0)),
                  "Object name attribute 'target' cannot be empty.");
    ASSERT_EQ(converter->setAttribute(CString("target"), CString("ui.nothing"), true), nullptr);
    EXPECT_NE(takeMessage(converter->handleUIParam(param, 0, 0)), "");
    EXPECT_TRUE(target->log.empty());

    // An attribute the target has no handler for is stored.
    ASSERT_EQ(converter->setAttribute(CString("target"), CString("^"), true), nullptr);
    ASSERT_EQ(converter->setAttribute(CString("attr"), CString("shown"), true), nullptr);
    EXPECT_EQ(takeMessage(converter->handleUIParam(param, 0, 0)), "");
    EXPECT_EQ(target->getAttrInt(CString("shown")), 3); // the default of "single"
}

} // namespace uiparamconvertertest
