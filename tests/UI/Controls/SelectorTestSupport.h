#pragma once
// Helpers of the button-row selector tests: the UI parameter tests' editor tree with the fixture
// Selectors.xml below "ui" and the generated skin in the shared tree (its "pal" holds the five
// palettes), rows made at run time in the root view "ui.rows", and clicks, wheel steps and
// right-button gestures played on the row buttons as the window layer delivers them.
#include "Core/FileTestSupport.h"
#include "UI/UIParamTestSupport.h"

#include "UI/Controls/CSelector.h"

#include <string>
#include <utility>
#include <vector>

namespace tml::selectortest {

using namespace tml::uiparamtest;
using tml::filetest::takeEntries;

using Attrs = std::vector<std::pair<const char*, const char*>>;

// The plain object of the templates of the buttons' arguments, which the interface's tables leave
// out.
inline const CClassTagEntry* selectorSupportRows() {
    static const CClassTagEntry rows[] = {classRow<CObject>("core:object"), CClassTagTable::kEndRow};
    return rows;
}

class SelectorTestBase : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), selectorSupportRows()};
    }
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), true)),
                  std::vector<std::string>{});
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/Selectors.xml"), false));
        ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        loop.pump();
        rows = find<CObject>("rows");
        ASSERT_NE(rows, nullptr);
    }

    // Makes a row below "ui.rows" with the editor description's common settings, then attrs (which
    // win); the message of the first failing step, empty for success.
    std::string makeRow(const char* tag, const char* name, const Attrs& attrs, CSelector** row) {
        CAttrMap map;
        const Attrs common = {{"run-event-params-tag", "ui:run-event-params"},
                              {"param-data-tag", "ui:param"},
                              {"view-command-tag", "ui:view-command"},
                              {"button-width", "balanced"},
                              {"button-tag", "ui:button"},
                              {"button-count", "0"},
                              {"active-button", "-1"}};
        for (const auto& [attribute, value] : common) map.setFromText(attribute, CString(value));
        for (const auto& [attribute, value] : attrs) map.setFromText(attribute, CString(value));
        CObject* made = nullptr;
        const std::string message =
            takeMessage(rows->createChild(made, CString(tag), CString(name), false, nullptr, &map));
        *row = dynamic_cast<CSelector*>(made);
        loop.pump(); // the queued handlers, old buttons released
        return message;
    }
    CSelector* row(const char* tag, const char* name, const Attrs& attrs) {
        CSelector* made = nullptr;
        EXPECT_EQ(makeRow(tag, name, attrs, &made), "") << name;
        return made;
    }

    static std::string attr(const CObject* object, const char* name) {
        return utf8(object->getAttrString(CString(name)));
    }
    // "title|real-title" of every button.
    static std::vector<std::string> titles(const CSelector* row) {
        std::vector<std::string> out;
        for (int i = 0; i < row->buttons.count(); ++i)
            out.push_back(attr(row->buttons[i], "title") + "|" + attr(row->buttons[i], "real-title"));
        return out;
    }
    // The active index and the "is-active" of every button, e.g. "1: 0 1 0".
    static std::string active(const CSelector* row) {
        std::string out = std::to_string(row->activeButton) + ":";
        for (int i = 0; i < row->buttons.count(); ++i)
            out += " " + std::to_string(row->buttons[i]->getAttrInt(CString("is-active")));
        return out;
    }
    // A left click on button index: press and release on the button itself.
    std::string click(CSelector* row, int index) {
        CObject* button = row->buttons[index];
        std::string message = takeMessage(button->runEvent(CString("mouse-press")));
        if (message.empty()) message = takeMessage(button->runEvent(CString("mouse-release")));
        return message;
    }
    // A button event with one integer argument (none when name is null).
    static std::string send(CObject* target, const char* event, const char* name = nullptr,
                            int32_t value = 0) {
        CAttrMap arguments;
        if (name) arguments.setInt(name, value);
        return takeMessage(target->runEvent(CString(event), arguments));
    }
    // The text of a shared attribute's carrying attribute below "ui".
    std::string sharedValue(const char* path, const char* attribute) {
        CObject* object = find<CObject>(path);
        return object ? attr(object, attribute) : "missing";
    }

    CObject* rows = nullptr;
};

} // namespace tml::selectortest
