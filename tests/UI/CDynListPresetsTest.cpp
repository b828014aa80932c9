// The preset and bank lists against the real audio side (the message interface tests' instance with
// its two-program factory bank): the lists with and without the bank level, choosing items, user
// banks from the store reloaded after a write on another thread, a damaged item, the embedded
// default, a client that does not resolve, and the end of the subscriptions.
#include "Other/InterfaceTestSupport.h"
#include "UI/ListItemTestSupport.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CLocalData.h"
#include "UI/CDynListPresets.h"

#include <thread>

namespace tml::dynlistpresetstest {

using namespace tml::interfacetest;

using Texts = std::vector<std::string>;

class DynListPresetsTest : public InterfaceTestBase {
protected:
    void SetUp() override {
        InterfaceTestBase::SetUp();
        if (HasFatalFailure()) return;
        audioClient = addRealClient<CAudioInterfaceClient>("audio:interface-client", &connector);
        ASSERT_NE(audioClient, nullptr);
        // User banks A (two presets) and B (one), written before any list reads them.
        writeBanks({{"A", {"zz99:A1", "zz99:A2"}}, {"B", {"zz99:B1"}}});
    }

    // Writes the store item of the test's user banks, each preset with its own gain per group.
    void writeBanks(const std::vector<std::pair<const char*, std::vector<const char*>>>& banks) {
        COwnedArray<CAudioPresetBank> list;
        double gain = -1;
        for (const auto& [name, presets] : banks) {
            CAudioPresetBank* bank = list.addNew();
            bank->name = CString(name);
            for (const char* preset : presets) {
                fillPreset(*bank->addPreset(), preset, {{"gain", {{gain}, {gain - 10}}}});
                gain -= 1;
            }
        }
        ASSERT_TRUE(CLocalData::instance().writeData(CString(kItem), listPayload(list), nullptr,
                                                     CApplicationData::kTypePresetList));
    }

    CDynListPresets* makeList(const char* name,
                              std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "ui:dynlist-presets", name, attributes, &made), "");
        return dynamic_cast<CDynListPresets*>(made);
    }
    static Texts items(CDynList* list, int32_t listId) {
        COwnedArray<CString> out;
        list->getItems(listId, out);
        Texts texts;
        for (const CString* text : out) texts.push_back(listitemtest::shownItem(*text));
        return texts;
    }
    static std::string choose(CObject* list, int32_t listId, int32_t index) {
        CAttrMap arguments;
        arguments.setInt("list-id", listId);
        arguments.setInt("index", index);
        return takeMessage(list->runEvent(CString("activate-preset"), arguments));
    }

    static constexpr const char* kItem = "i57-user-banks";
    CAudioInterfaceClient* audioClient = nullptr;
    RecordingClientConnector* connector = nullptr;
};

TEST_F(DynListPresetsTest, WithBanksShownTheListsOfferEveryBankAndActivateTheirPresets) {
    CDynListPresets* list = makeList("presets", {{"interface-client", "^client2"},
                                                 {"param-registry", "param-registry"},
                                                 {"store-name", kItem},
                                                 {"is-show-banks", "true"}});
    ASSERT_NE(list, nullptr);
    loop.pump();
    EXPECT_NE(list->registryListenerId, -1);
    EXPECT_EQ(items(list, 0), (Texts{"Session Bank", "Factory ROM", "A", "B"}));
    EXPECT_EQ(list->getSubList(CDynList::kRootList, 7), 0);
    EXPECT_EQ(list->getSubList(0, 3), 4);
    EXPECT_EQ(list->getSubList(1, 0), -1);
    EXPECT_EQ(items(list, 1), (Texts{"Init", "Loud"}));
    EXPECT_EQ(items(list, 2), (Texts{"Init", "Loud"}));
    EXPECT_EQ(items(list, 3), (Texts{"A1", "A2"}));
    EXPECT_EQ(items(list, 4), (Texts{"B1"}));
    EXPECT_EQ(items(list, 7), (Texts{"Invalid list identifier 7"}));
    EXPECT_TRUE(list->isItemUnavailable(7, 0));
    EXPECT_FALSE(list->isItemUnavailable(3, 1));
    EXPECT_EQ(list->getSelectedIndex(1), 0);
    EXPECT_EQ(list->getSelectedIndex(2), -1);

    // The session program: sent, and the list follows the audio side's answer.
    connector->takeSent();
    EXPECT_EQ(choose(list, 1, 1), "");
    loop.pump();
    EXPECT_EQ(connector->takeSent().front(), "set-current-program");
    EXPECT_EQ(list->getSelectedIndex(1), 1);
    EXPECT_EQ(valueOf("gain"), 6);
    // A factory preset.
    EXPECT_EQ(choose(list, 2, 0), "");
    EXPECT_EQ(connector->takeSent().front(), "activate-factory-preset");
    EXPECT_EQ(valueOf("gain"), 0);
    // The second preset of the first user bank, in every group.
    EXPECT_EQ(choose(list, 3, 1), "");
    EXPECT_EQ(connector->takeSent().front(), "activate-preset");
    EXPECT_EQ(valueOf("gain", 0), -2);
    EXPECT_EQ(valueOf("gain", 1), -12);
    // Items that name no preset send nothing.
    for (const auto& [listId, index] :
         std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {3, -1}, {5, 0}, {0, 1}})
        EXPECT_EQ(choose(list, listId, index), "");
    EXPECT_TRUE(connector->takeSent().empty());

    // Deinit withdraws the registry subscription.
    const int32_t id = list->registryListenerId;
    CObject::destroyTree(list);
    EXPECT_EQ(connector->takeSent(), Texts{"unlisten-registry " + std::to_string(id)});
    EXPECT_TRUE(audioClient->registryListeners().isEmpty());
}

TEST_F(DynListPresetsTest, AWriteOnAnotherThreadReloadsTheBanksAndADamagedItemKeepsThem) {
    CDynListPresets* list = makeList("presets", {{"interface-client", "^client2"}, {"store-name", kItem}});
    ASSERT_NE(list, nullptr);
    TestEventCounter* updates = countEvents(list, "dynamic-list-updated");
    // Without the bank level: the first bank only; no registry, so nothing is sent.
    EXPECT_EQ(items(list, 0), (Texts{"A1", "A2"}));
    EXPECT_TRUE(items(list, 1).empty());
    EXPECT_EQ(list->getSelectedIndex(1), -1);
    EXPECT_EQ(list->getSubList(0, 0), -1);
    connector->takeSent();
    EXPECT_EQ(choose(list, 0, 1), "");
    EXPECT_TRUE(connector->takeSent().empty()) << "no registry listened to";

    std::thread([this] { writeBanks({{"C", {"zz99:C1", "C2", "zz99:C3"}}}); }).join();
    EXPECT_EQ(items(list, 0), (Texts{"A1", "A2"})) << "not before the pump";
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(items(list, 0), (Texts{"C1", "C2", "C3"}));

    // A damaged item (a bank cut short) leaves the banks shown and sends no notice.
    CMemoryWriteBuffer out;
    ASSERT_EQ(takeMessage(out.writeInt(2)), "");
    ASSERT_EQ(takeMessage(out.writeString(CString("Cut"))), "");
    ASSERT_EQ(takeMessage(out.writeInt(5)), "");
    CMemoryBlock damaged;
    out.getData(damaged, true);
    ASSERT_TRUE(CLocalData::instance().writeData(CString(kItem), damaged, nullptr,
                                                 CApplicationData::kTypePresetList));
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(items(list, 0), (Texts{"C1", "C2", "C3"}));
}

TEST_F(DynListPresetsTest, ANeverWrittenItemListsTheEmbeddedBanksAndAMissingClientListensToNothing) {
    CDynListPresets* embedded = makeList("embedded", {{"interface-client", "^nobody"},
                                                      {"param-registry", "param-registry"},
                                                      {"store-name", "eq-presets"}});
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->registryListenerId, -1);
    EXPECT_FALSE(embedded->userBanks.isEmpty());
    EXPECT_FALSE(items(embedded, 0).empty());
    connector->takeSent();
    EXPECT_EQ(choose(embedded, 0, 0), "");
    CObject::destroyTree(embedded);
    EXPECT_TRUE(connector->takeSent().empty());
}

} // namespace tml::dynlistpresetstest
