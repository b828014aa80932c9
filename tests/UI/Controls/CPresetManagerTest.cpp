// The preset manager against the real audio side (the message interface tests' instance, registry
// "zz99" with two session programs and a two-preset factory bank): the bank and preset lists with
// the buttons that apply, the windows without a bank list, the user banks shared through the store
// by every window on the item, damaged items, requests and their answers (user banks, the default
// preset, preset and bank files).
#include "UI/ListItemTestSupport.h"
#include "UI/UIParamTestSupport.h"

#include "Core/CFileWriter.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/FileTestSupport.h"
#include "Platform/CScriptedFileChooser.h"
#include "UI/CFileDialog.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/Controls/CPresetManager.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tml::presetmanagertest {

using namespace tml::uiparamtest;

using Texts = std::vector<std::string>;

// The eleven buttons in the order of the manager's fields, and the ones a state leaves enabled.
const char* const kButtons[] = {"bank-add",    "bank-delete",     "bank-load",         "bank-save",
                                "preset-add",  "preset-delete",   "preset-replace",    "preset-load",
                                "preset-save", "preset-activate", "preset-set-default"};

class PresetManagerTest : public UIParamTestBase {
protected:
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/PresetManager.xml"), false)), "");
        panel = find<CObject>("pm-panel");
        saveErrors = find<TestEventCounter>("save-errors");
        loadErrors = find<TestEventCounter>("load-errors");
        typeErrors = find<TestEventCounter>("type-errors");
        storeErrors = find<TestEventCounter>("store-errors");
        ASSERT_TRUE(panel && saveErrors && loadErrors && typeErrors && storeErrors);
        ASSERT_EQ(takeMessage(CFileDialog::init(CString("Test Orlan "))), "");
        // An item of this test's own in each store.
        item = std::string("pm-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Writes user banks of presets named as given, each with its own gain, into the item.
    void writeBanks(std::vector<std::pair<const char*, std::vector<const char*>>> banks,
                    bool global = false) {
        COwnedArray<CAudioPresetBank> list;
        double gain = -1;
        for (const auto& [name, presets] : banks) {
            CAudioPresetBank* bank = list.addNew();
            bank->name = CString(name);
            for (const char* preset : presets) fillPreset(*bank->addPreset(), preset, {{"gain", {{gain--}}}});
        }
        writeItem(listPayload(list), global);
    }
    void writeItem(const CMemoryBlock& payload, bool global = false) {
        CApplicationData& store = global ? static_cast<CApplicationData&>(CGlobalData::instance())
                                         : static_cast<CApplicationData&>(CLocalData::instance());
        ASSERT_TRUE(
            store.writeData(CString(item.c_str()), payload, nullptr, CApplicationData::kTypePresetList));
    }

    // A window from a template below the panel, with the test's item unless attributes name one.
    std::string open(const char* tag, const char* name,
                     std::vector<std::pair<const char*, const char*>> attributes, CPresetManager** made) {
        bool named = false;
        for (const auto& attribute : attributes)
            named = named || std::string(attribute.first) == "store-name";
        if (!named) attributes.emplace_back("store-name", item.c_str());
        CAttrMap map;
        for (const auto& [attribute, value] : attributes) map.setFromText(attribute, CString(value));
        CObject* object = nullptr;
        const std::string error =
            takeMessage(panel->createChild(object, CString(tag), CString(name), true, nullptr, &map));
        *made = dynamic_cast<CPresetManager*>(object);
        return error;
    }
    CPresetManager* openMain(const char* name = "main",
                             std::vector<std::pair<const char*, const char*>> attrs = {}) {
        CPresetManager* manager = nullptr;
        EXPECT_EQ(open("ui:win-preset-manager", name, attrs, &manager), "");
        loop.pump();
        return manager;
    }

    static Texts texts(CTextView* list) {
        Texts out;
        if (!list) return out;
        for (const CString* value : list->textSourceValueList.resolve()->values)
            out.push_back(listitemtest::shownItem(*value));
        return out;
    }
    static std::string selectRow(CPresetManager* manager, CTextView* list, int32_t row) {
        list->textWrapper->setSelectedParagraph(row);
        return takeMessage(manager->runEvent(CString("preset-update")));
    }
    // The buttons that are enabled, in field order.
    static Texts enabled(CPresetManager* m) {
        CView* const buttons[] = {m->bankAddButton,        m->bankDeleteButton,      m->bankLoadButton,
                                  m->bankSaveButton,       m->presetAddButton,       m->presetDeleteButton,
                                  m->presetReplaceButton,  m->presetLoadButton,      m->presetSaveButton,
                                  m->presetActivateButton, m->presetSetDefaultButton};
        Texts out;
        for (int i = 0; i < 11; ++i)
            if (buttons[i] && !buttons[i]->isDisabled) out.push_back(kButtons[i]);
        return out;
    }
    static std::string bytesOf(const CMemoryBlock& block) {
        return std::string(reinterpret_cast<const char*>(block.data()), size_t(block.size()));
    }
    std::string stored(const char* name, uint32_t type, bool global = false) {
        CApplicationData& store = global ? static_cast<CApplicationData&>(CGlobalData::instance())
                                         : static_cast<CApplicationData&>(CLocalData::instance());
        CMemoryBlock data;
        store.readData(CString(name), data, type, false);
        return bytesOf(data);
    }

    void TearDown() override {
        CFileDialog::releaseAll();
        UIParamTestBase::TearDown();
    }

    // Runs a command of the window; its error.
    static std::string run(CPresetManager* m, const char* event,
                           std::vector<std::pair<const char*, const char*>> arguments = {}) {
        CAttrMap map;
        for (const auto& [name, value] : arguments) map.setFromText(name, CString(value));
        return takeMessage(m->runEvent(CString(event), map));
    }
    // Runs "perform-preset-load" or the like with the file as the dialog would name it.
    static std::string perform(CPresetManager* m, const char* event, const std::string& file) {
        const size_t slash = file.rfind('/');
        return run(
            m, event,
            {{"path", file.substr(0, slash + 1).c_str()}, {"filename", file.substr(slash + 1).c_str()}});
    }
    // Lets the file dialog's timer poll its chooser and the answer arrive.
    void tick() {
        loop.advance(CFileDialog::kPollMs);
        loop.pump();
        loop.pump();
    }
    // The names stored in user bank b.
    static Texts names(CPresetManager* m, int32_t b) {
        Texts out;
        if (b < m->userBanks.count())
            for (const CAudioPreset* preset : m->userBanks[b]->presets) out.push_back(utf8(preset->name));
        return out;
    }
    static Texts bankNames(CPresetManager* m) {
        Texts out;
        for (const CAudioPresetBank* bank : m->userBanks) out.push_back(utf8(bank->name));
        return out;
    }
    // The file of the test's item in the user's folder of the per-product store.
    std::string itemFile() const { return utf8(CLocalData::instance().userFolder()) + item; }

    static void writeFile(const std::string& file, const CMemoryBlock& payload, uint32_t id) {
        CFileWriter writer;
        ASSERT_EQ(takeMessage(writer.open(CString(file.c_str()), 0, false)), "");
        ASSERT_EQ(takeMessage(writer.writeCompressedData(payload, id)), "");
        ASSERT_EQ(takeMessage(writer.close()), "");
    }
    static void writePreset(const std::string& file, const char* name) {
        CAudioPreset preset;
        fillPreset(preset, name, {{"gain", {{2}}}});
        writeFile(file, blockOfStream(preset), CAudioPreset::kBlockId);
    }

    CObject* panel = nullptr;
    TestEventCounter* saveErrors = nullptr;
    TestEventCounter* loadErrors = nullptr;
    TestEventCounter* typeErrors = nullptr;
    TestEventCounter* storeErrors = nullptr;
    CScriptedFileChooser chooser;
    std::string item;
};

TEST_F(PresetManagerTest, TheBankListChoosesThePresetsAndTheButtonsThatApply) {
    writeBanks({{"A", {"zz99:A1", "A2"}}, {"B", {}}});
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->registryListenerId, -1);
    EXPECT_EQ(texts(m->bankList), (Texts{"Session Bank", "Factory ROM", "A", "B"}));
    EXPECT_EQ(utf8(m->registryId), "zz99");

    const Texts all(std::begin(kButtons), std::end(kButtons));
    const struct {
        int32_t row;
        Texts presets;
        int32_t active;
        Texts enabled;
    } cases[] = {
        // The session bank marks the host's current program.
        {0,
         {"Init", "Loud"},
         0,
         {"bank-add", "bank-load", "bank-save", "preset-load", "preset-save", "preset-activate",
          "preset-set-default"}},
        // Nothing is ever loaded into the factory bank.
        {1,
         {"Init", "Loud"},
         -1,
         {"bank-add", "bank-load", "bank-save", "preset-save", "preset-activate", "preset-set-default"}},
        {2, {"A1", "A2"}, -1, all},
        // An empty user bank shows its placeholder: only adding and loading apply.
        {3, {}, -1, {"bank-add", "bank-delete", "bank-load", "bank-save", "preset-add", "preset-load"}},
        // A selection past the last bank is clamped to it.
        {9, {}, -1, {"bank-add", "bank-delete", "bank-load", "bank-save", "preset-add", "preset-load"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_EQ(selectRow(m, m->bankList, c.row), "");
        EXPECT_EQ(m->selectedBankRow(), std::min(c.row, 3));
        EXPECT_EQ(texts(m->presetList), c.presets);
        EXPECT_EQ(m->presetList->isShowingNoItemsTitle, c.presets.empty());
        EXPECT_EQ(m->presetList->textWrapper->activeParagraph(), c.active);
        EXPECT_EQ(enabled(m), c.enabled);
    }

    // A factory update keeps the current program; a session update always sets it.
    CString one("zz99:One");
    CArray<CString*> names;
    names.add(&one);
    m->onUpdateRegistry(true, CString("zz99"), names, 5);
    EXPECT_EQ(m->currentProgram, 0);
    m->onUpdateRegistry(false, CString("zz99"), names, -1);
    EXPECT_EQ(m->currentProgram, -1);
    ASSERT_EQ(selectRow(m, m->bankList, 1), "");
    EXPECT_EQ(texts(m->presetList), Texts{"One"});

    // Closing the window withdraws its registry subscription.
    const int32_t id = m->registryListenerId;
    CObject::destroyTree(m);
    EXPECT_EQ(connector->takeSent().back(), "unlisten-registry " + std::to_string(id));
}

TEST_F(PresetManagerTest, WithoutARegistryTheAudioBanksStayEmptyAndNothingIsAsked) {
    writeBanks({{"A", {"zz99:A1"}}});
    CPresetManager* m = openMain("main", {{"param-registry", ""}});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->registryListenerId, -1);
    for (int32_t row : {0, 1}) {
        ASSERT_EQ(selectRow(m, m->bankList, row), "");
        EXPECT_TRUE(texts(m->presetList).empty()) << row;
        EXPECT_EQ(enabled(m), (Texts{"bank-add", "bank-load", "bank-save"})) << row;
    }
    connector->takeSent();
    EXPECT_EQ(m->requestPreset(CPresetRequest(), true, 0, -1), -1);
    EXPECT_EQ(m->requestBank(CPresetRequest(), true), -1);
    EXPECT_TRUE(m->pendingRequests.isEmpty());
    EXPECT_TRUE(connector->takeSent().empty());
}

TEST_F(PresetManagerTest, WindowsWithoutABankListWorkOnTheFirstUserBank) {
    // The routing window marks what the routing cannot use, and keeps its banks in the maker-level
    // store.
    COwnedArray<CAudioPresetBank> list;
    CAudioPresetBank* bank = list.addNew();
    fillPreset(*bank->addPreset(), "io:Stereo", {{"gain", {{0}}}});
    fillPreset(*bank->addPreset(), "io:Side-Chain", {{"sidechain", {{5}}}});
    fillPreset(*bank->addPreset(), "Plain", {{"sidechain", {{0}}}});
    list.addNew()->name = CString("second");
    writeItem(listPayload(list), true);

    CPresetManager* m = nullptr;
    ASSERT_EQ(open("ui:win-preset-manager-routing", "routing", {{"is-sidechain", "false"}}, &m), "");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bankList, nullptr);
    EXPECT_EQ(m->bankAddButton, nullptr);
    EXPECT_EQ(m->presetLoadButton, nullptr);
    EXPECT_EQ(m->userBanks.count(), 2);
    EXPECT_EQ(texts(m->presetList), (Texts{"Stereo", "[N/A](n/a) Side-Chain", "Plain"}));
    EXPECT_EQ(m->selectedUserBank(), 0);
    EXPECT_EQ(enabled(m), (Texts{"preset-add", "preset-delete", "preset-replace", "preset-activate"}));

    // A change it stores goes to the maker-level item only, and comes back to it after a pump.
    m->userBanks[0]->presets.removeAt(0);
    ASSERT_EQ(takeMessage(m->storeUserBanks()), "");
    EXPECT_EQ(texts(m->presetList).size(), 3u) << "not before the pump";
    EXPECT_EQ(stored(item.c_str(), CApplicationData::kTypePresetList), "");
    loop.pump();
    EXPECT_EQ(texts(m->presetList), (Texts{"[N/A](n/a) Side-Chain", "Plain"}));
}

TEST_F(PresetManagerTest, AWindowThatCannotWorkIsNeitherListenedNorAttached) {
    // Without a preset list: initChilds fails before it listens or attaches.
    CPresetManager* m = nullptr;
    const std::string error =
        open("ui:presets", "broken",
             {{"preset-list-path", "c.nothing"}, {"param-registry", "param-registry"}}, &m);
    EXPECT_NE(error.find("No preset list view found."), std::string::npos) << error;
    EXPECT_TRUE(interfaceClient->registryListeners().isEmpty());
    if (m) CObject::destroyTree(m);

    // Without a store name: no user banks and no notices.
    writeBanks({{"A", {"zz99:A1"}}});
    ASSERT_EQ(open("ui:presets", "unstored", {{"store-name", ""}}, &m), "");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->userBanks.isEmpty());
    writeBanks({{"B", {"zz99:B1"}}});
    EXPECT_EQ(loop.pump(), 0);
    EXPECT_TRUE(m->userBanks.isEmpty());
    EXPECT_TRUE(texts(m->presetList).empty());
}

TEST_F(PresetManagerTest, TwoWindowsOnOneItemBothRefreshAfterOnePump) {
    // First run: no item yet, so only the audio side's banks are listed.
    CPresetManager* first = openMain("first");
    CPresetManager* second = openMain("second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(texts(first->bankList), (Texts{"Session Bank", "Factory ROM"}));

    first->userBanks.addNew()->name = CString("New");
    ASSERT_EQ(takeMessage(first->storeUserBanks()), "");
    EXPECT_EQ(texts(second->bankList).size(), 2u);
    loop.pump();
    EXPECT_EQ(texts(first->bankList), (Texts{"Session Bank", "Factory ROM", "New"}));
    EXPECT_EQ(texts(second->bankList), (Texts{"Session Bank", "Factory ROM", "New"}));

    // Written on another thread: the refresh runs here, at the next pump.
    std::thread([this] { writeBanks({{"X", {}}, {"Y", {}}}); }).join();
    loop.pump();
    EXPECT_EQ(texts(second->bankList), (Texts{"Session Bank", "Factory ROM", "X", "Y"}));

    // An item holding no bank removes every user bank and rebuilds the lists.
    CMemoryBlock zero;
    const uint8_t none[4] = {0, 0, 0, 0};
    zero.assign(none, 4);
    writeItem(zero);
    loop.pump();
    EXPECT_TRUE(first->userBanks.isEmpty());
    EXPECT_EQ(texts(first->bankList), (Texts{"Session Bank", "Factory ROM"}));
}

TEST_F(PresetManagerTest, DamagedItemsKeepWhatWasReadBeforeTheDamage) {
    COwnedArray<CAudioPresetBank> list;
    for (const char* name : {"one", "two", "three"}) {
        CAudioPresetBank* bank = list.addNew();
        bank->name = CString(name);
        fillPreset(*bank->addPreset(), "zz99:P", {{"gain", {{1}}}});
    }
    const std::string full = bytesOf(listPayload(list));
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);

    const auto itemOf = [](const std::string& bytes) {
        CMemoryBlock block;
        block.assign(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
        return block;
    };
    const auto withCount = [&](int32_t count) {
        std::string bytes = full;
        for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((uint32_t(count) >> (8 * i)) & 0xFF);
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        bool fails;
        Texts banks;
    } cases[] = {
        {"negative count", withCount(-5), false, {}},
        {"ends inside the third bank", full.substr(0, full.size() - 6), true, {"one", "two", "three"}},
        {"count beyond the data", withCount(1000), true, {"one", "two", "three", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeItem(itemOf(c.bytes));
        EXPECT_EQ(takeMessage(m->loadUserBanks(true)).empty(), !c.fails);
        Texts banks;
        for (const CAudioPresetBank* bank : m->userBanks) banks.push_back(utf8(bank->name));
        EXPECT_EQ(banks, c.banks);
        loop.pump(); // the notice of the write, read from the same data
        banks.clear();
        for (const CAudioPresetBank* bank : m->userBanks) banks.push_back(utf8(bank->name));
        EXPECT_EQ(banks, c.banks);
    }
}

TEST_F(PresetManagerTest, DamagedUserBankFilesAreKeptAsideWhatCouldBeReadIsShownAndTheUserIsTold) {
    // Three banks of one preset each; the content of the last case breaks off inside the first
    // preset of the third bank.
    COwnedArray<CAudioPresetBank> list;
    for (const char* name : {"one", "two", "three"}) {
        CAudioPresetBank* bank = list.addNew();
        bank->name = CString(name);
        fillPreset(*bank->addPreset(), "zz99:P", {{"gain", {{1}}}, {"mix", {{2}}}});
    }
    const CMemoryBlock payload = listPayload(list);
    writeItem(payload);
    const std::string good = filetest::readFile(itemFile());
    CMemoryBlock cut;
    cut.assign(payload.data(), payload.size() - 20);
    std::string truncatedContent;
    {
        CMemoryWriteBuffer buffer;
        ASSERT_EQ(takeMessage(buffer.writeCompressedData(cut, CApplicationData::kTypePresetList)), "");
        CMemoryBlock bytes;
        buffer.getData(bytes, true);
        truncatedContent = bytesOf(bytes);
    }
    std::string damagedDeflate = good;
    damagedDeflate[14] = char(damagedDeflate[14] ^ 0x55);
    std::string hugeClaim = good;
    for (int i = 4; i < 8; ++i) hugeClaim[size_t(i)] = i == 7 ? '\x7F' : '\xFF';

    const auto file = [](std::string bytes) {
        return [bytes](const std::string& path) { filetest::writeFile(path, bytes); };
    };
    const struct {
        const char* what;
        std::function<void(const std::string&)> spoil;
        Texts shown;
    } cases[] = {
        {"random bytes", file("\x13\x99 not a bank at all \xFE"), {}},
        {"empty", file(""), {}},
        {"header only", file(good.substr(0, 12)), {}},
        {"cut in half", file(good.substr(0, good.size() / 2)), {}},
        {"damaged deflate", file(damagedDeflate), {}},
        {"huge claimed size", file(hugeClaim), {}},
        {"a folder in its place", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a named pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
        {"a link to an endless device",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"content that breaks off", file(truncatedContent), {"one", "two", "three"}},
    };
    // Each case on an item the store has not read yet: nothing of it is cached.
    const std::string base = item;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        item = base + "-" + std::to_string(++index);
        c.spoil(itemFile());
        const auto type = std::filesystem::symlink_status(itemFile()).type();
        const std::string before =
            type == std::filesystem::file_type::regular ? filetest::readFile(itemFile()) : std::string();
        const int reports = storeErrors->count;
        // A window that waits for ever is a failure, not a test that never ends.
        ::alarm(20);
        CPresetManager* m = openMain(c.what);
        ::alarm(0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(bankNames(m), c.shown);

        // The damaged thing is kept, whole, under a name the message gives.
        ASSERT_EQ(storeErrors->count, reports + 1);
        const std::string message = utf8(storeErrors->lastMessage);
        const size_t quote = message.find("'" + itemFile() + ".damaged-");
        ASSERT_NE(quote, std::string::npos) << message;
        const std::string kept = message.substr(quote + 1, message.find('\'', quote + 1) - quote - 1);
        EXPECT_EQ(std::filesystem::symlink_status(kept).type(), type);
        if (type == std::filesystem::file_type::regular) EXPECT_EQ(filetest::readFile(kept), before);

        // The next change stores what is shown and the copy stays as it is.
        ASSERT_EQ(selectRow(m, m->bankList, 1), "");
        ASSERT_EQ(run(m, "bank-add"), "");
        loop.pump();
        Texts expected = c.shown;
        expected.push_back("Bank");
        EXPECT_EQ(bankNames(m), expected);
        COwnedArray<CAudioPresetBank> stored;
        CMemoryBlock data;
        CLocalData::instance().readData(CString(item.c_str()), data, CApplicationData::kTypePresetList, true);
        CMemoryReader reader(data.data(), data.size());
        ASSERT_EQ(takeMessage(CAudioPresetBank::loadList(reader, stored)), "");
        EXPECT_EQ(int(stored.count()), int(expected.size()));
        EXPECT_EQ(std::filesystem::symlink_status(kept).type(), type);
        if (type == std::filesystem::file_type::regular) EXPECT_EQ(filetest::readFile(kept), before);
        EXPECT_EQ(storeErrors->count, reports + 1) << utf8(storeErrors->lastMessage);
        std::filesystem::remove_all(kept);
        ASSERT_EQ(takeMessage(m->deinit()), "");
    }
}

TEST_F(PresetManagerTest, AChangeTheStoreCannotSaveIsUndoneAndTheUserIsTold) {
    writeBanks({{"A", {"zz99:A1"}}, {"B", {}}});
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    const std::string before = filetest::readFile(itemFile());
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    {
        filetest::FileSizeLimit limit(8);
        ASSERT_EQ(run(m, "bank-add"), "");
        ASSERT_EQ(run(m, "bank-delete"), "");
    }
    loop.pump();
    EXPECT_EQ(filetest::readFile(itemFile()), before);
    EXPECT_EQ(bankNames(m), (Texts{"A", "B"}));
    EXPECT_EQ(texts(m->bankList), (Texts{"Session Bank", "Factory ROM", "A", "B"}));
    EXPECT_EQ(names(m, 0), Texts{"zz99:A1"});
    EXPECT_FALSE(m->renameBankPending);
    EXPECT_EQ(storeErrors->count, 2);
    EXPECT_NE(utf8(storeErrors->lastMessage).find("could not be saved to '" + itemFile() + "'"),
              std::string::npos)
        << utf8(storeErrors->lastMessage);
}

TEST_F(PresetManagerTest, AFileSaveThatFailsPartWayLeavesThePreviousFile) {
    filetest::ScratchFolder folder;
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    CAudioPresetBank bank;
    bank.name = CString("Files");
    fillPreset(*bank.addPreset(), "zz99:F1", {{"gain", {{3}}}, {"mix", {{10}, {20}}}});
    const std::string presetFile = folder / "one.cpf";
    const std::string bankFile = folder / "all.cbf";
    ASSERT_EQ(takeMessage(m->writePresetFile(CString(presetFile.c_str()), blockOfStream(*bank.preset(0)))),
              "");
    ASSERT_EQ(takeMessage(m->writeBankFile(CString(bankFile.c_str()), blockOfStream(bank))), "");
    const std::string presetBytes = filetest::readFile(presetFile);
    const std::string bankBytes = filetest::readFile(bankFile);
    fillPreset(*bank.addPreset(), "zz99:F2", {{"gain", {{4}}}});
    {
        filetest::FileSizeLimit limit(8);
        EXPECT_EQ(
            takeMessage(m->writePresetFile(CString(presetFile.c_str()), blockOfStream(*bank.preset(1)))), "");
        EXPECT_EQ(takeMessage(m->writeBankFile(CString(bankFile.c_str()), blockOfStream(bank))), "");
    }
    EXPECT_EQ(saveErrors->count, 2);
    EXPECT_EQ(filetest::readFile(presetFile), presetBytes);
    EXPECT_EQ(filetest::readFile(bankFile), bankBytes);
    EXPECT_EQ(filetest::folderEntries(folder.path()), (Texts{"all.cbf", "one.cpf"}));
}

TEST_F(PresetManagerTest, APresetThatComesBackGoesWhereItsRequestSaid) {
    writeBanks({{"A", {"zz99:A1", "zz99:A2", "zz99:A3"}}});
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    const auto names = [m] {
        Texts out;
        for (const CAudioPreset* preset : m->userBanks[0]->presets) out.push_back(utf8(preset->name));
        return out;
    };
    const auto storeRequest = [](bool insert, bool replace, int32_t preset) {
        CPresetRequest request;
        request.storeInBank = true;
        request.insertAtSelection = insert;
        request.replaceSelected = replace;
        request.bankIndex = 0;
        request.presetIndex = preset;
        return request;
    };

    // Appended: the first request has tag 0 (the audio side answers at once here); the new preset is
    // selected and opened for renaming at the refresh that the store's notice brings.
    m->presetList->textWrapper->setSelectedParagraph(1);
    EXPECT_EQ(m->requestPreset(storeRequest(false, false, 1), true, 1, -1), 0);
    EXPECT_EQ(names(), (Texts{"zz99:A1", "zz99:A2", "zz99:A3", "zz99:Preset"}));
    EXPECT_EQ(m->userBanks[0]->preset(3)->entries.count(), 2) << "the factory's second preset";
    EXPECT_EQ(m->selectedPreset(), 3);
    EXPECT_TRUE(m->renamePresetPending);
    EXPECT_EQ(texts(m->presetList).size(), 3u) << "not before the notice";
    loop.pump();
    EXPECT_FALSE(m->renamePresetPending);
    EXPECT_TRUE(m->presetList->isEditBoxPending);
    EXPECT_EQ(texts(m->presetList), (Texts{"A1", "A2", "A3", "Preset"}));
    EXPECT_EQ(m->requestBank(CPresetRequest(), true), 1) << "the next tag";
    EXPECT_TRUE(m->pendingRequests.isEmpty());

    // Answers that arrive later: an insert goes before the selection at that time; a replace keeps
    // the name, opens no editor and goes where it was asked for, whatever is selected by then.
    CAudioPreset answer;
    fillPreset(answer, "zz99:Answer", {{"gain", {{9}}}, {"mix", {{1}}}});
    m->presetList->isEditBoxPending = false;
    m->pendingRequests.findOrInsert(7)->value() = storeRequest(true, false, 3);
    m->presetList->textWrapper->setSelectedParagraph(1);
    m->onPresetData(7, answer);
    EXPECT_EQ(names(), (Texts{"zz99:A1", "zz99:Preset", "zz99:A2", "zz99:A3", "zz99:Preset"}));
    EXPECT_EQ(m->selectedPreset(), 1);
    loop.pump();
    EXPECT_TRUE(m->presetList->isEditBoxPending);

    m->presetList->isEditBoxPending = false;
    m->pendingRequests.findOrInsert(8)->value() = storeRequest(false, true, 3);
    m->presetList->textWrapper->setSelectedParagraph(2);
    const std::string third = bytesOf(blockOfStream(*m->userBanks[0]->preset(2)));
    m->onPresetData(8, answer);
    loop.pump();
    EXPECT_EQ(names(), (Texts{"zz99:A1", "zz99:Preset", "zz99:A2", "zz99:A3", "zz99:Preset"}));
    EXPECT_EQ(bytesOf(blockOfStream(*m->userBanks[0]->preset(2))), third);
    EXPECT_NE(m->userBanks[0]->preset(3)->entries.find(CString("mix")), nullptr);
    EXPECT_FALSE(m->presetList->isEditBoxPending);
    EXPECT_FALSE(m->renamePresetPending);
    EXPECT_TRUE(m->pendingRequests.isEmpty());

    // A replace of a preset that no longer exists, and an answer nobody asked for, change nothing.
    const std::string before = stored(item.c_str(), CApplicationData::kTypePresetList);
    m->pendingRequests.findOrInsert(9)->value() = storeRequest(false, true, 5);
    m->onPresetData(9, answer);
    m->onPresetData(10, answer);
    loop.pump();
    EXPECT_EQ(stored(item.c_str(), CApplicationData::kTypePresetList), before);
    EXPECT_TRUE(m->pendingRequests.isEmpty());
}

TEST_F(PresetManagerTest, TheDefaultPresetIsWrittenFromAUserBankAtOnceAndFromTheAudioSideOnItsAnswer) {
    // In the maker-level store, which the registries never read their default from, so that the
    // default written here stays out of the other tests' instances.
    writeBanks({{"A", {"zz99:A1", "zz99:A2"}}}, true);
    CPresetManager* m = openMain("main", {{"is-global-data", "true"}});
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    m->presetList->textWrapper->setSelectedParagraph(1);
    ASSERT_EQ(takeMessage(m->runEvent(CString("preset-set-default"))), "");
    EXPECT_EQ(stored("default-preset", CApplicationData::kTypePreset, true),
              bytesOf(blockOfStream(*m->userBanks[0]->preset(1))));

    ASSERT_EQ(selectRow(m, m->bankList, 1), "");
    m->presetList->textWrapper->setSelectedParagraph(1);
    connector->takeSent();
    ASSERT_EQ(takeMessage(m->runEvent(CString("preset-set-default"))), "");
    EXPECT_EQ(connector->takeSent(), Texts{"request-preset"});
    CAudioPreset written;
    const std::string bytes = stored("default-preset", CApplicationData::kTypePreset, true);
    CMemoryReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
    ASSERT_EQ(takeMessage(written.load(reader)), "");
    EXPECT_EQ(utf8(written.name), "zz99:Loud");
}

TEST_F(PresetManagerTest, PresetAndBankFilesAreOneCompressedBlockOrAnErrorCommand) {
    filetest::ScratchFolder folder;
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    CAudioPresetBank bank;
    bank.name = CString("Files");
    fillPreset(*bank.addPreset(), "zz99:F1", {{"gain", {{3}}}, {"mix", {{10}, {20}}}});
    fillPreset(*bank.addPreset(), "zz99:F2", {{"gain", {{4}}}});

    const std::string presetFile = folder / "one.cpf";
    const std::string bankFile = folder / "all.cbf";
    ASSERT_EQ(takeMessage(m->writePresetFile(CString(presetFile.c_str()), blockOfStream(*bank.preset(0)))),
              "");
    ASSERT_EQ(takeMessage(m->writeBankFile(CString(bankFile.c_str()), blockOfStream(bank))), "");
    EXPECT_EQ(saveErrors->count, 0);
    CAudioPreset preset;
    ASSERT_EQ(takeMessage(preset.loadResource(CString(presetFile.c_str()))), "");
    EXPECT_EQ(bytesOf(blockOfStream(preset)), bytesOf(blockOfStream(*bank.preset(0))));
    CAudioPresetBank readBack;
    ASSERT_EQ(takeMessage(readBack.loadResource(CString(bankFile.c_str()))), "");
    EXPECT_EQ(bytesOf(blockOfStream(readBack)), bytesOf(blockOfStream(bank)));

    // A folder that does not exist: the window's error command runs and no file is left.
    const std::string missing = folder / "missing/one.cpf";
    EXPECT_EQ(takeMessage(m->writePresetFile(CString(missing.c_str()), blockOfStream(*bank.preset(0)))), "");
    EXPECT_EQ(saveErrors->count, 1);
    EXPECT_EQ(takeMessage(m->writeBankFile(CString(missing.c_str()), blockOfStream(bank))), "");
    EXPECT_EQ(saveErrors->count, 2);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(PresetManagerTest, AddingAndReplacingAskTheAudioSideOnlyWhereTheyApply) {
    // No registry subscription, or no registry id yet: nothing is asked.
    writeBanks({{"A", {"zz99:A1", "zz99:A2", "zz99:A3"}}});
    CPresetManager* unlistened = openMain("unlistened", {{"param-registry", ""}});
    ASSERT_NE(unlistened, nullptr);
    ASSERT_EQ(selectRow(unlistened, unlistened->bankList, 2), "");
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    const CString id = m->registryId;
    connector->takeSent();
    EXPECT_EQ(run(unlistened, "preset-add"), "");
    m->registryId = CString();
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    EXPECT_EQ(run(m, "preset-add"), "");
    m->registryId = id;
    // The session and factory banks take no presets.
    for (int32_t row : {0, 1}) {
        ASSERT_EQ(selectRow(m, m->bankList, row), "");
        EXPECT_EQ(run(m, "preset-add", {{"is-insert", "true"}}), "");
        EXPECT_EQ(run(m, "preset-replace"), "");
    }
    EXPECT_TRUE(connector->takeSent().empty());
    EXPECT_EQ(names(m, 0), (Texts{"zz99:A1", "zz99:A2", "zz99:A3"}));

    // A replace overwrites the preset selected when it was asked for, even when the selection
    // moves before the audio side answers.
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    m->presetList->textWrapper->setSelectedParagraph(2);
    const std::string first = bytesOf(blockOfStream(*m->userBanks[0]->preset(0)));
    const std::string third = bytesOf(blockOfStream(*m->userBanks[0]->preset(2)));
    connector->holding = true;
    EXPECT_EQ(run(m, "preset-replace"), "");
    EXPECT_EQ(connector->takeSent(), Texts{"request-preset"});
    m->presetList->textWrapper->setSelectedParagraph(0);
    connector->releaseHeld();
    loop.pump();
    EXPECT_EQ(names(m, 0), (Texts{"zz99:A1", "zz99:A2", "zz99:A3"}));
    EXPECT_EQ(bytesOf(blockOfStream(*m->userBanks[0]->preset(0))), first);
    EXPECT_NE(bytesOf(blockOfStream(*m->userBanks[0]->preset(2))), third);

    // A window whose store holds no bank makes an unnamed one for the first preset.
    CPresetManager* routing = nullptr;
    ASSERT_EQ(open("ui:win-preset-manager-routing", "routing", {}, &routing), "");
    ASSERT_NE(routing, nullptr);
    ASSERT_TRUE(routing->userBanks.isEmpty());
    EXPECT_EQ(run(routing, "preset-add"), "");
    EXPECT_EQ(bankNames(routing), Texts{""});
    EXPECT_EQ(names(routing, 0).size(), 1u);
}

TEST_F(PresetManagerTest, RenamingDeletingAndActivatingFollowTheSelectedBank) {
    writeBanks({{"A", {"zz99:A1", "zz99:A2"}}, {"B", {"zz99:B1"}}});
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);
    // Activation by the button's event and by a double click on the list.
    const struct {
        int32_t row;
        const char* sent;
    } activations[] = {{0, "set-current-program"}, {1, "activate-factory-preset"}, {2, "activate-preset"}};
    for (const auto& a : activations) {
        ASSERT_EQ(selectRow(m, m->bankList, a.row), "");
        m->presetList->textWrapper->setSelectedParagraph(1);
        connector->takeSent();
        EXPECT_EQ(run(m, "preset-activate"), "");
        ASSERT_EQ(takeMessage(m->presetList->notifyEvent(CString("paragraph-dbl-clicked"), false)), "");
        EXPECT_EQ(connector->takeSent(), (Texts{a.sent, a.sent})) << a.row;
    }

    // A session program is renamed by the audio side, which reports the new names.
    ASSERT_EQ(selectRow(m, m->bankList, 0), "");
    m->presetList->textWrapper->setSelectedParagraph(1);
    const std::string before = utf8(*m->sessionPresetNames[1]);
    m->presetList->textWrapper->getParagraph(1)->text = CString("Louder");
    connector->holding = true;
    ASSERT_EQ(takeMessage(m->presetList->notifyEvent(CString("paragraph-text-changed"), false)), "");
    EXPECT_EQ(connector->takeSent(), Texts{"rename-preset"});
    EXPECT_EQ(utf8(*m->sessionPresetNames[1]), before);
    connector->releaseHeld();
    loop.pump();
    EXPECT_EQ(utf8(*m->sessionPresetNames[1]), "zz99:Louder");

    // A user preset keeps its registry id.
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    m->presetList->textWrapper->setSelectedParagraph(0);
    m->presetList->textWrapper->getParagraph(0)->text = CString("First");
    ASSERT_EQ(run(m, "preset-rename"), "");
    EXPECT_EQ(names(m, 0), (Texts{"zz99:First", "zz99:A2"}));

    // The session and factory banks keep their banks' names and presets.
    const struct {
        int32_t row;
        const char* event;
    } refused[] = {{0, "bank-rename"},       {1, "bank-rename"},     {0, "bank-delete"},
                   {1, "bank-delete"},       {0, "bank-can-rename"}, {1, "bank-can-rename"},
                   {1, "preset-can-rename"}, {1, "preset-delete"}};
    for (const auto& r : refused) {
        ASSERT_EQ(selectRow(m, m->bankList, r.row), "");
        m->bankList->textWrapper->getParagraph(r.row)->text = CString("Changed");
        EXPECT_EQ(run(m, r.event), "") << r.event;
        EXPECT_FALSE(m->bankList->isEditBoxPending) << r.event;
        EXPECT_FALSE(m->presetList->isEditBoxPending) << r.event;
        EXPECT_EQ(bankNames(m), (Texts{"A", "B"})) << r.event;
        ASSERT_EQ(selectRow(m, m->bankList, r.row), ""); // the texts again
    }

    // A user bank is renamed from its paragraph; deleting its last preset leaves it empty.
    ASSERT_EQ(selectRow(m, m->bankList, 3), "");
    m->bankList->textWrapper->getParagraph(3)->text = CString("Renamed");
    ASSERT_EQ(takeMessage(m->bankList->notifyEvent(CString("paragraph-text-changed"), false)), "");
    EXPECT_EQ(bankNames(m), (Texts{"A", "Renamed"}));
    m->presetList->textWrapper->setSelectedParagraph(0);
    EXPECT_EQ(run(m, "preset-delete"), "");
    loop.pump();
    EXPECT_TRUE(names(m, 1).empty());
    EXPECT_TRUE(m->presetList->isShowingNoItemsTitle);
    EXPECT_EQ(run(m, "bank-delete"), "");
    loop.pump();
    EXPECT_EQ(bankNames(m), Texts{"A"});
}

TEST_F(PresetManagerTest, PresetFilesLoadIntoTheSelectedBankAndSaveTheSelectedPreset) {
    filetest::ScratchFolder folder;
    const std::string mine = folder / "mine.cpf";
    const std::string foreign = folder / "foreign.cpf";
    writePreset(mine, "zz99:Mine");
    writePreset(foreign, "xx11:Other");
    std::ofstream(folder / "broken.cpf") << "not a block";
    writeBanks({{"A", {"zz99:A1", "zz99:A2"}}, {"B", {}}});
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);

    // Through the dialog: an empty bank gets it first; the preset list's name is proposed.
    ASSERT_EQ(selectRow(m, m->bankList, 3), "");
    ASSERT_EQ(run(m, "preset-load"), "");
    loop.pump();
    ASSERT_EQ(chooser.starts.size(), 1u);
    EXPECT_EQ(chooser.starts[0].options.mode, 0);
    EXPECT_EQ(chooser.starts[0].options.filters.size(), 1u);
    chooser.choose({mine});
    tick();
    EXPECT_EQ(names(m, 1), Texts{"zz99:Mine"});
    EXPECT_EQ(m->selectedPreset(), 0);

    // With the last preset selected it is appended and selected.
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    m->presetList->textWrapper->setSelectedParagraph(1);
    ASSERT_EQ(perform(m, "perform-preset-load", mine), "");
    EXPECT_EQ(names(m, 0), (Texts{"zz99:A1", "zz99:A2", "zz99:Mine"}));
    EXPECT_EQ(m->selectedPreset(), 2);

    // Another registry or a damaged file: the load error; the factory bank takes nothing.
    for (const std::string& file : {foreign, folder / "broken.cpf", folder / "missing.cpf"})
        ASSERT_EQ(perform(m, "perform-preset-load", file), "");
    EXPECT_EQ(loadErrors->count, 3);
    ASSERT_EQ(selectRow(m, m->bankList, 1), "");
    ASSERT_EQ(perform(m, "perform-preset-load", mine), "");
    EXPECT_EQ(loadErrors->count, 3);
    EXPECT_EQ(names(m, 0).size(), 3u);
    // The session applies it to its current program.
    ASSERT_EQ(selectRow(m, m->bankList, 0), "");
    connector->takeSent();
    ASSERT_EQ(perform(m, "perform-preset-load", mine), "");
    EXPECT_EQ(connector->takeSent(), Texts{"activate-preset"});
    EXPECT_EQ(typeErrors->count, 0);

    // Saving: nothing without a selection; a session program as the audio side reports it; a
    // user preset at once.
    const std::string out = folder / "out.cpf";
    m->presetList->textWrapper->setSelectedParagraph(-1);
    ASSERT_EQ(perform(m, "perform-preset-save", out), "");
    EXPECT_FALSE(std::filesystem::exists(out));
    m->presetList->textWrapper->setSelectedParagraph(1);
    ASSERT_EQ(perform(m, "perform-preset-save", out), "");
    EXPECT_EQ(connector->takeSent(), Texts{"request-preset"});
    CAudioPreset written;
    ASSERT_EQ(takeMessage(written.loadResource(CString(out.c_str()))), "");
    EXPECT_EQ(utf8(written.name), "zz99:Loud");
    ASSERT_EQ(selectRow(m, m->bankList, 2), "");
    m->presetList->textWrapper->setSelectedParagraph(2);
    ASSERT_EQ(run(m, "preset-save"), "");
    loop.pump();
    EXPECT_EQ(chooser.starts.back().options.fileName, "Test_Mine");
    chooser.choose({folder / "saved"});
    tick();
    ASSERT_EQ(takeMessage(written.loadResource(CString((folder / "saved.cpf").c_str()))), "");
    EXPECT_EQ(utf8(written.name), "zz99:Mine");
}

TEST_F(PresetManagerTest, BankCommandsAddLoadAndSaveUserBanks) {
    filetest::ScratchFolder folder;
    writeBanks({{"A", {"zz99:A1"}}, {"B", {}}});
    CPresetManager* m = openMain();
    ASSERT_NE(m, nullptr);

    // Inserted before the selected user bank, first from the factory row; appended without
    // "is-insert", and opened for renaming after the refresh.
    ASSERT_EQ(selectRow(m, m->bankList, 1), "");
    ASSERT_EQ(run(m, "bank-add", {{"is-insert", "true"}}), "");
    loop.pump();
    EXPECT_EQ(bankNames(m), (Texts{"Bank", "A", "B"}));
    EXPECT_EQ(m->selectedBankRow(), 2);
    EXPECT_TRUE(m->bankList->isEditBoxPending);
    m->bankList->isEditBoxPending = false;
    ASSERT_EQ(run(m, "bank-add"), "");
    loop.pump();
    EXPECT_EQ(bankNames(m), (Texts{"Bank", "A", "B", "Bank"}));
    EXPECT_EQ(m->selectedBankRow(), 5);
    EXPECT_TRUE(m->bankList->isEditBoxPending);

    // Bank files: written from a user bank through the dialog, then loaded after the selection.
    ASSERT_EQ(selectRow(m, m->bankList, 3), "");
    ASSERT_EQ(run(m, "bank-save"), "");
    loop.pump();
    ASSERT_FALSE(chooser.starts.empty());
    EXPECT_EQ(chooser.starts.back().options.fileName, "Test_A");
    EXPECT_EQ(chooser.starts.back().options.filters[0].extension, "cbf");
    const std::string file = folder / "a.cbf";
    chooser.choose({folder / "a"});
    tick();
    ASSERT_TRUE(std::filesystem::exists(file));
    const struct {
        int32_t row;
        Texts banks;
        int32_t selected;
    } loads[] = {
        {0, {"A", "Bank", "A", "B", "Bank"}, 2},
        {6, {"A", "Bank", "A", "B", "Bank", "A"}, 7},
    };
    for (const auto& l : loads) {
        ASSERT_EQ(selectRow(m, m->bankList, l.row), "");
        ASSERT_EQ(perform(m, "perform-bank-load", file), "");
        loop.pump();
        EXPECT_EQ(bankNames(m), l.banks);
        EXPECT_EQ(m->selectedBankRow(), l.selected);
    }
    EXPECT_EQ(names(m, 0), Texts{"zz99:A1"});

    // Another plug-in's bank, or prefixed names before the registry id is known: nothing added.
    CAudioPresetBank other;
    fillPreset(*other.addPreset(), "xx11:X", {{"gain", {{1}}}});
    writeFile(folder / "other.cbf", blockOfStream(other), CAudioPresetBank::kBlockId);
    ASSERT_EQ(perform(m, "perform-bank-load", folder / "other.cbf"), "");
    m->registryId = CString();
    ASSERT_EQ(perform(m, "perform-bank-load", file), "");
    EXPECT_EQ(loadErrors->count, 2);
    EXPECT_EQ(bankNames(m).size(), 6u);
    m->registryId = CString("zz99");

    // The factory bank as the audio side reports it, under the chosen name.
    ASSERT_EQ(selectRow(m, m->bankList, 1), "");
    const std::string factory = folder / "factory.cbf";
    ASSERT_EQ(perform(m, "perform-bank-save", factory), "");
    CAudioPresetBank written;
    ASSERT_EQ(takeMessage(written.loadResource(CString(factory.c_str()))), "");
    EXPECT_EQ(written.count(), 2);
    EXPECT_EQ(utf8(written.preset(1)->name), "zz99:Loud");

    // A cancelled dialog changes nothing.
    ASSERT_EQ(run(m, "bank-load"), "");
    loop.pump();
    chooser.cancel();
    tick();
    EXPECT_EQ(bankNames(m).size(), 6u);
    EXPECT_EQ(CFileDialog::pendingCount(), 0);

    // Before the registry subscription the audio side's banks are not saved.
    CPresetManager* unlistened = openMain("unlistened", {{"param-registry", ""}});
    ASSERT_NE(unlistened, nullptr);
    ASSERT_EQ(selectRow(unlistened, unlistened->bankList, 1), "");
    ASSERT_EQ(perform(unlistened, "perform-bank-save", folder / "none.cbf"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "none.cbf"));
}

} // namespace tml::presetmanagertest
