// The quick preset selector against the real audio side (registry "zz99"): its item list from the
// stored and the user presets, choosing and stepping with the preset sent as "activate-preset", the
// title and its forced replacement, lists reloaded after a write by another window, and stored
// lists that hold no bank or break off.
#include "UI/ListItemTestSupport.h"
#include "UI/UIParamTestSupport.h"

#include "Core/CLocalData.h"
#include "UI/CValueList.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CQuickPresetSelector.h"

#include <string>
#include <thread>
#include <vector>

namespace tml::quickselectortest {

using namespace tml::uiparamtest;

using Texts = std::vector<std::string>;

// A selector that notes the popup results it handles: "selected-list selected-index".
class TRecordingQuickSelector : public CQuickPresetSelector {
    TML_OBJECT_CLASS(TRecordingQuickSelector)

public:
    CErrorList* onPopupResult(CAttrMap* arguments) override {
        results.push_back(utf8(arguments->getString(CString("selected-list"))) + " " +
                          std::to_string(arguments->getInt(CString("selected-index"))));
        return CQuickPresetSelector::onPopupResult(arguments);
    }
    Texts results;
};

inline const CClassTagEntry* quickSelectorTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TRecordingQuickSelector>("test:recording-quick-selector"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

const char* const kFive[] = {"eq:Off", "eq:HF Comp", "eq:LF Comp", "eq:De-Esser", "eq:Warm"};

class QuickPresetSelectorTest : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), quickSelectorTestRows()};
    }
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(create(ui, "ui:view", "qs-panel", {{"is-root-view", "true"}}, &panel), "");
        ASSERT_NE(panel, nullptr);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        stock = "qs-stock-" + test;
        user = "qs-user-" + test;
    }

    // Writes an item of banks, each a list of preset names; each preset sets "gain" to its position
    // in the item, counted from 1.
    static void writeList(const std::string& name, const std::vector<std::vector<const char*>>& banks) {
        COwnedArray<CAudioPresetBank> list;
        double gain = 1;
        for (const auto& presets : banks) {
            CAudioPresetBank* bank = list.addNew();
            for (const char* preset : presets) fillPreset(*bank->addPreset(), preset, {{"gain", {{gain++}}}});
        }
        ASSERT_TRUE(CLocalData::instance().writeData(CString(name.c_str()), listPayload(list), nullptr,
                                                     CApplicationData::kTypePresetList));
    }

    // A selector as the key filter's is written, its title parameter on the string parameter
    // "preset-name" in the group of "ui.groupsel" ("name"), on the single-group "single", or none
    // (""); attributes add to or replace the defaults.
    TRecordingQuickSelector* make(const char* title,
                                  std::vector<std::pair<const char*, const char*>> attributes) {
        CAttrMap map;
        for (const auto& [attribute, value] :
             std::vector<std::pair<const char*, const char*>>{{"interface-client", "ui.interface-client"},
                                                              {"param-registry", "param-registry"},
                                                              {"forced-title-filter", "Off*"},
                                                              {"is-x-button-allowed", "true"}})
            map.setFromText(attribute, CString(value));
        for (const auto& [attribute, value] : attributes) map.setFromText(attribute, CString(value));
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(panel->createChild(object, CString("test:recording-quick-selector"),
                                                 CString("selector"), false, nullptr, &map)),
                  "");
        if (object && std::string(title) == "name") {
            EXPECT_EQ(
                create(object, "ui:ui-param", "ui-param-title",
                       {{"bridge", "ui.name-bridge"}, {"element", "0"}, {"group-selector", "ui.groupsel"}}),
                "");
        }
        if (object && std::string(title) == "single") {
            EXPECT_EQ(create(object, "ui:ui-param", "ui-param-title",
                             {{"bridge", "ui.single-bridge"}, {"element", "0"}}),
                      "");
        }
        loop.pump();
        connector->takeSent();
        return dynamic_cast<TRecordingQuickSelector*>(object);
    }
    TRecordingQuickSelector* makeBoth() {
        return make("name", {{"store-name", stock.c_str()}, {"store-name-user", user.c_str()}});
    }

    static Texts items(CDynList* list) {
        COwnedArray<CString> out;
        list->getItems(0, out);
        Texts texts;
        for (const CString* text : out) texts.push_back(listitemtest::shownItem(*text));
        return texts;
    }
    std::string choose(CObject* selector, int32_t item) {
        CAttrMap arguments;
        EXPECT_EQ(takeMessage(dynamic_cast<CDynList*>(selector)->getItemArgs(0, item, arguments)), "");
        return takeMessage(selector->runEvent(CString("popup-result"), arguments));
    }
    void showTitle(const char* text) {
        bridge("name-bridge")->setValueText(0, 0, 0, CString(text));
        bridge("name-bridge")->setValueText(1, 0, 0, CString(text));
        loop.pump();
        connector->takeSent();
    }
    // The last "activate-preset" sent: "listener group preset-name", or what was sent instead.
    std::string activated() {
        const Texts sent = connector->takeSent();
        if (sent != Texts{"activate-preset"}) return "sent: " + ::testing::PrintToString(sent);
        CMemoryReader reader(connector->last.data(), int(connector->last.size()));
        CString event;
        int32_t id = 0;
        int32_t group = 0;
        CAudioPreset preset;
        EXPECT_EQ(takeMessage(reader.readString(event)), "");
        EXPECT_EQ(takeMessage(reader.readInt(id)), "");
        EXPECT_EQ(takeMessage(reader.readInt(group)), "");
        EXPECT_EQ(takeMessage(preset.load(reader)), "");
        return std::to_string(id) + " " + std::to_string(group) + " " + utf8(preset.name);
    }

    CObject* panel = nullptr;
    std::string stock;
    std::string user;
};

TEST_F(QuickPresetSelectorTest, TheStoredAndTheUserPresetsAreOfferedAndChosen) {
    writeList(stock, {{"zz99:S1", "zz99:S2", "zz99:S3"}, {"zz99:Other"}, {"zz99:Third"}});
    TRecordingQuickSelector* s = make("name", {{"store-name", stock.c_str()}});
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->registryListenerId, -1);
    // Only the first bank, and no separator without user presets.
    EXPECT_EQ(items(s), (Texts{"S1", "S2", "S3"}));
    EXPECT_TRUE(items(s).size() == 3 && s->presetListBanks.count() == 3);

    // The third entry goes to the audio side whole, in the title parameter's group.
    const int32_t group = s->titleParam()->currentGroup;
    EXPECT_EQ(choose(s, 2), "");
    EXPECT_EQ(activated(), std::to_string(s->registryListenerId) + " " + std::to_string(group) + " zz99:S3");
    EXPECT_EQ(valueOf("gain", group), 3);

    // With user presets an empty line separates the lists; it activates nothing.
    writeList(user, {{"zz99:U1", "U2"}});
    CObject::destroyTree(s);
    s = makeBoth();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(items(s), (Texts{"S1", "S2", "S3", "", "U1", "U2"}));
    EXPECT_EQ(choose(s, 3), "");
    EXPECT_EQ(s->results.back(), "preset-list-user -1");
    EXPECT_TRUE(connector->takeSent().empty());
    EXPECT_EQ(choose(s, 5), "");
    EXPECT_EQ(activated(), std::to_string(s->registryListenerId) + " " + std::to_string(group) + " U2");
    // Beyond the first bank and other lists: nothing.
    CAttrMap outside;
    outside.setFromText("selected-list", CString("preset-list"));
    outside.setInt("selected-index", 3);
    EXPECT_EQ(takeMessage(s->runEvent(CString("popup-result"), outside)), "");
    EXPECT_TRUE(connector->takeSent().empty());
    COwnedArray<CString> none;
    s->getListItems(1, none);
    EXPECT_EQ(none.count(), 0);
}

TEST_F(QuickPresetSelectorTest, ASingleGroupTitleActivatesInEveryGroupAndNoRegistryActivatesNothing) {
    writeList(stock, {{"zz99:S1"}});
    TRecordingQuickSelector* s = make("single", {{"store-name", stock.c_str()}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(choose(s, 0), "");
    EXPECT_EQ(activated(), std::to_string(s->registryListenerId) + " -1 zz99:S1");
    CObject::destroyTree(s);

    s = make("name", {{"store-name", stock.c_str()}, {"param-registry", ""}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->registryListenerId, -1);
    EXPECT_EQ(items(s), Texts{"S1"});
    showTitle("Elsewhere");
    EXPECT_EQ(choose(s, 0), "");
    EXPECT_EQ(takeMessage(s->selectNextItem(1, true)), "");
    EXPECT_TRUE(connector->takeSent().empty());
}

TEST_F(QuickPresetSelectorTest, SteppingWrapsFromTheTitlesPresetAndKeepsItsPosition) {
    writeList(stock, {{kFive[0], kFive[1], kFive[2], kFive[3], kFive[4]}});
    TRecordingQuickSelector* s = make("name", {{"store-name", stock.c_str()}});
    ASSERT_NE(s, nullptr);
    const struct {
        const char* title;
        int32_t step;
        const char* expected;
    } cases[] = {
        {"LF Comp", 1, "eq:De-Esser"}, {"Warm", 1, "eq:Off"},      {"Off", -1, "eq:Warm"},
        {"Nothing", 1, "eq:HF Comp"},  {"Nothing", -1, "eq:Warm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.step));
        showTitle(c.title);
        s->currentIndex = -1;
        ASSERT_EQ(takeMessage(s->selectNextItem(c.step, true)), "");
        const std::string line = activated();
        EXPECT_EQ(line.substr(line.rfind(' ', line.size() - std::string(c.expected).size() - 1) + 1),
                  c.expected);
    }

    // Two positions with the title's name: the remembered one wins over the first match.
    writeList(stock, {{"a:Same", "a:Other", "a:Same", "a:Last"}});
    loop.pump();
    showTitle("Same");
    s->currentIndex = 2;
    ASSERT_EQ(takeMessage(s->selectNextItem(1, true)), "");
    EXPECT_EQ(s->results.back(), "preset-list 3");
    EXPECT_EQ(s->currentIndex, 3);
}

TEST_F(QuickPresetSelectorTest, SteppingOverUserPresetsOnlyAndOverNothing) {
    // No stored list: the popup starts with the separator and stepping sends user indexes from 0.
    writeList(user, {{"zz99:U1", "zz99:U2"}});
    TRecordingQuickSelector* s = make("name", {{"store-name-user", user.c_str()}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(items(s), (Texts{"", "U1", "U2"}));
    showTitle("Nothing");
    const std::string id = std::to_string(s->registryListenerId);
    const std::string group = std::to_string(s->titleParam()->currentGroup);
    ASSERT_EQ(takeMessage(s->selectNextItem(1, true)), "");
    EXPECT_EQ(s->results.back(), "preset-list-user 1");
    EXPECT_EQ(activated(), id + " " + group + " zz99:U2");
    ASSERT_EQ(takeMessage(s->selectNextItem(1, true)), "");
    EXPECT_EQ(s->results.back(), "preset-list-user 0");
    EXPECT_EQ(activated(), id + " " + group + " zz99:U1");
    CObject::destroyTree(s);

    // No presets at all: -1 and +1 post positions that name nothing, and nothing is activated.
    s = make("name", {});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(takeMessage(s->selectNextItem(-1, true)), "");
    ASSERT_EQ(takeMessage(s->selectNextItem(1, true)), "");
    EXPECT_EQ(s->results, (Texts{"preset-list -1", "preset-list-user 0"}));
    EXPECT_TRUE(connector->takeSent().empty());
}

TEST_F(QuickPresetSelectorTest, TheTitleFollowsItsParameterUnlessTheFilterForcesIt) {
    writeList(stock, {{kFive[0], kFive[4]}});
    TRecordingQuickSelector* s =
        make("name", {{"store-name", stock.c_str()}, {"forced-title", "Key Filter"}});
    ASSERT_NE(s, nullptr);
    const auto title = [&s] { return utf8(s->getAttrString(CString("title"))); };
    showTitle("Off");
    EXPECT_EQ(title(), "Key Filter");
    showTitle("Warm");
    EXPECT_EQ(title(), "Warm");
    EXPECT_EQ(takeMessage(s->setAttribute(CString("forced-title"), CString(""), true)), "");
    showTitle("Off");
    EXPECT_EQ(title(), "Off") << "an empty forced title never replaces";
    CObject::destroyTree(s);

    // Without the title parameter: the forced title, and choosing or stepping fails.
    s = make("", {{"store-name", stock.c_str()}, {"forced-title", "forced-title"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(title(), "forced-title");
    EXPECT_NE(choose(s, 0).find("No 'title' parameter."), std::string::npos);
    EXPECT_NE(takeMessage(s->selectNextItem(1, true)).find("No 'title' parameter."), std::string::npos);
    EXPECT_EQ(s->currentIndex, -1);
    EXPECT_TRUE(connector->takeSent().empty());
}

TEST_F(QuickPresetSelectorTest, AWriteByAnotherEditorReloadsTheListsAfterOnePump) {
    // The stored list's embedded default, read while the user's folder has no file for it.
    COwnedArray<CAudioPresetBank> defaults;
    for (const char* name : kFive) fillPreset(*defaults.addNew()->addPreset(), name, {{"gain", {{1}}}});
    defaults[0]->presets.add(defaults[1]->presets.detach(0));
    defaults.setCount(1);
    embedResource("AppDataLocal_" + stock,
                  itemBytes(listPayload(defaults), CApplicationData::kTypePresetList));
    writeList(user, {{"zz99:U1"}});
    TRecordingQuickSelector* s = makeBoth();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(items(s), (Texts{"Off", "HF Comp", "", "U1"}));

    // A preset manager on the user item (as the key filter's editor keeps it) and the selector.
    CObject* made = nullptr;
    ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/PresetManager.xml"), false)), "");
    CAttrMap map;
    map.setFromText("store-name", CString(user.c_str()));
    map.setFromText("param-registry", CString("param-registry"));
    ASSERT_EQ(
        takeMessage(find<CObject>("pm-panel")
                        ->createChild(made, CString("ui:presets"), CString("editor"), true, nullptr, &map)),
        "");
    auto* manager = dynamic_cast<CPresetManager*>(made);
    ASSERT_NE(manager, nullptr);
    TestEventCounter* updates = countEvents(s, "dynamic-list-updated");
    std::thread([this] { writeList(user, {{"zz99:U1", "zz99:U2"}}); }).join();
    EXPECT_EQ(items(s), (Texts{"Off", "HF Comp", "", "U1"})) << "not before the pump";
    loop.pump();
    EXPECT_EQ(items(s), (Texts{"Off", "HF Comp", "", "U1", "U2"}));
    EXPECT_EQ(updates->count, 2) << "each list reloads";
    EXPECT_EQ(manager->userBanks[0]->count(), 2);
    EXPECT_EQ(manager->presetList->textSourceValueList.resolve()->values.count(), 2);
}

TEST_F(QuickPresetSelectorTest, AListThatHoldsNoBankOrBreaksOffShowsOnlyWhatCanBeActivated) {
    writeList(stock, {{"zz99:S1", "zz99:S2"}});
    TRecordingQuickSelector* s = make("name", {{"store-name", stock.c_str()}});
    ASSERT_NE(s, nullptr);
    TestEventCounter* updates = countEvents(s, "dynamic-list-updated");

    // A first bank that breaks off in its second preset: the names are those of the bank read.
    COwnedArray<CAudioPresetBank> list;
    CAudioPresetBank* bank = list.addNew();
    for (const char* name : {"zz99:N1", "zz99:N2", "zz99:N3"})
        fillPreset(*bank->addPreset(), name, {{"gain", {{7}}}});
    const CMemoryBlock full = listPayload(list);
    CMemoryBlock cut;
    cut.assign(full.data(), full.size() - 20);
    ASSERT_TRUE(CLocalData::instance().writeData(CString(stock.c_str()), cut, nullptr,
                                                 CApplicationData::kTypePresetList));
    loop.pump();
    EXPECT_EQ(updates->count, 1);
    ASSERT_EQ(s->presetListBanks.count(), 1);
    ASSERT_EQ(s->presetListBanks[0]->count(), 3) << "the third preset read in part";
    EXPECT_EQ(items(s), (Texts{"N1", "N2", "N3"}));
    EXPECT_EQ(choose(s, 1), "");
    EXPECT_EQ(activated(), std::to_string(s->registryListenerId) + " " +
                               std::to_string(s->titleParam()->currentGroup) + " zz99:N2");

    // A list of no bank: no names, and the open popup hears of it.
    CMemoryBlock zero;
    const uint8_t none[4] = {0, 0, 0, 0};
    zero.assign(none, 4);
    ASSERT_TRUE(CLocalData::instance().writeData(CString(stock.c_str()), zero, nullptr,
                                                 CApplicationData::kTypePresetList));
    loop.pump();
    EXPECT_EQ(updates->count, 2);
    EXPECT_TRUE(items(s).empty());
}

} // namespace tml::quickselectortest
