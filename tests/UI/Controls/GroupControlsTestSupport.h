#pragma once
// Helpers of the channel-group controls' tests: the UI parameter tests' instance with 8 channel
// groups and the parameter "level", and "GroupControls.xml" below "ui" (the compact selector with
// its value selector, the routing label, the compressor's and key filter's bridges and the group
// controllers). The group selector "ui.groupsel" is given an empty list of active groups, so that
// it takes every index as it is asked.
#include "UI/UIParamTestSupport.h"

#include "Core/FileTestSupport.h"
#include "Core/LogTestSupport.h"
#include "UI/CControlArray.h"
#include "UI/CValueList.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CSelectorGroupMinimal.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tml::groupcontrolstest {

using namespace tml::uiparamtest;
using filetest::takeEntries;
using Lines = std::vector<std::string>;

// The value selector as a control array that logs every popup result it is given: "index text".
class TLoggingArray : public CControlArray {
    TML_OBJECT_CLASS(TLoggingArray)

public:
    CErrorList* onPopupResult(CAttrMap* arguments) override {
        results.push_back(std::to_string(arguments->getInt(CString("index"))) + " " +
                          utf8(arguments->getString(CString("object-value-string"))));
        return CControlArray::onPopupResult(arguments);
    }
    Lines take() {
        Lines out;
        out.swap(results);
        return out;
    }
    Lines results;
};

inline const CClassTagEntry* groupControlsRows() {
    static const CClassTagEntry rows[] = {classRow<TLoggingArray>("test:logging-array"),
                                          CClassTagTable::kEndRow};
    return rows;
}

// The hint of the editor's compact selector.
inline constexpr const char* kProductHint = "Channel group selector. Channels in the current group: %s";

class GroupControlsTestBase : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), groupControlsRows()};
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        names.push_back("level");
        return names;
    }
    void SetUp() override {
        provider.groups = 8;
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        groupSelector = find<CParamGroupSelector>("groupsel");
        ASSERT_NE(groupSelector, nullptr);
        setTexts(find<CValueList>("groupsel.active-groups-list"), {});
        const Lines errors = takeEntries(ui->loadDescription(CString("Test/UI/GroupControls.xml"), false));
        ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        loop.pump();
        ASSERT_EQ(interfaceClient->getGroupCount(), 8);
        selector = makeSelector("selector-group-minimal", {{"hint", kProductHint}});
        valueSelector = find<TLoggingArray>("panel.selector-group-minimal.value-selector");
        groupList = find<CValueList>("panel.selector-group-minimal.audio-group-list");
        channelList = find<CValueList>("panel.selector-group-minimal.audio-channel-list");
        label = find<CGroupLabel>("panel.group-label");
        routingLabels = find<CValueList>("panel.group-label.audio-routing-labels");
        ASSERT_NE(selector, nullptr);
        ASSERT_NE(valueSelector, nullptr);
        ASSERT_NE(groupList, nullptr);
        ASSERT_NE(channelList, nullptr);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(routingLabels, nullptr);
        valueSelector->take();
        connector->takeSent();
        provider.edits.clear();
    }

    // A compact selector made now in the panel from the fixture's template, with attributes that
    // win over the template's; message receives the creation's error, empty for success.
    CSelectorGroupMinimal* makeSelector(const char* name,
                                        const std::vector<std::pair<const char*, const char*>>& attrs,
                                        std::string* message = nullptr) {
        CAttrMap overrides;
        for (const auto& [key, value] : attrs) overrides.setFromText(key, CString(value));
        CObject* made = nullptr;
        const std::string error = takeMessage(find<CObject>("panel")->createChild(
            made, CString("test:compact-selector"), CString(name), true, &overrides, nullptr));
        if (message)
            *message = error;
        else
            EXPECT_EQ(error, "");
        return dynamic_cast<CSelectorGroupMinimal*>(made);
    }
    static void setTexts(CValueList* list, std::initializer_list<const char*> items) {
        ASSERT_NE(list, nullptr);
        COwnedArray<CString> values;
        for (const char* item : items) values.add(CString(item));
        ASSERT_EQ(takeMessage(list->setValues(values)), "");
    }
    static std::string attr(const CObject* object, const char* name) {
        return utf8(object->getAttrString(CString(name)));
    }

    CParamGroupSelector* groupSelector = nullptr;
    CSelectorGroupMinimal* selector = nullptr;
    TLoggingArray* valueSelector = nullptr;
    CValueList* groupList = nullptr;
    CValueList* channelList = nullptr;
    CGroupLabel* label = nullptr;
    CValueList* routingLabels = nullptr;
};

} // namespace tml::groupcontrolstest
