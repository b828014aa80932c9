// The undo history control against the interface client of the UI parameter tests: the history the
// client reports becomes the list, the shown position and the buttons' states; clicks and popup
// choices become position requests; broken descriptions fail initChilds.
#include "UI/UIParamTestSupport.h"

#include "Core/CMemoryReader.h"
#include "UI/CValueList.h"
#include "UI/Controls/CUndoHistory.h"

#include <string>
#include <vector>

namespace tml::undohistorytest {

using namespace tml::uiparamtest;

class UndoHistoryTest : public UIParamTestBase {
protected:
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/UndoHistory.xml"), false)), "");
    }

    // Makes the client hold the history and announce it, as an "update-undo-history" does.
    void report(const std::vector<const char*>& names, int32_t position) {
        for (CString* name : interfaceClient->undoHistoryNames) delete name;
        interfaceClient->undoHistoryNames.clear();
        for (const char* name : names) interfaceClient->undoHistoryNames.add(new CString(name));
        interfaceClient->undoHistoryPos = position;
        ASSERT_EQ(takeMessage(interfaceClient->notifyEvent(CString("undo-history-changed"), false)), "");
    }
    // The position of the last "set-undo-history-pos" sent, or a description of what went out.
    std::string requested() {
        const std::vector<std::string> sent = connector->takeSent();
        if (sent != std::vector<std::string>{"set-undo-history-pos"}) {
            std::string out = "sent:";
            for (const std::string& line : sent) out += " " + line;
            return out;
        }
        CMemoryReader reader(connector->last.data(), int(connector->last.size()));
        CString event;
        int32_t position = 0;
        EXPECT_EQ(takeMessage(reader.readString(event)), "");
        EXPECT_EQ(takeMessage(reader.readInt(position)), "");
        return std::to_string(position);
    }
    // A control from a run-time template, made and initialised as the editor makes it; the error.
    std::string make(const char* tag, const char* name, CObject** made) {
        return takeMessage(find<CObject>("history-panel")
                               ->createChild(*made, CString(tag), CString(name), true, nullptr, nullptr));
    }
    static bool disabled(CObject* button) { return button->getAttrInt(CString("is-disabled")) != 0; }
};

TEST_F(UndoHistoryTest, TheClientsHistoryDrivesTheListTheSelectionAndTheButtons) {
    CObject* made = nullptr;
    ASSERT_EQ(make("test:history", "history", &made), "");
    auto* history = dynamic_cast<CUndoHistory*>(made);
    ASSERT_NE(history, nullptr);
    TEventRecorder* changes = recordEvents(history->historyList, "values-changed");

    const struct {
        std::vector<const char*> names;
        int32_t position;
        bool undoDisabled;
        bool redoDisabled;
        const char* undo; // what a click on undo requests, then one on redo
        const char* redo;
    } cases[] = {
        {{"Undo history start"}, 0, true, true, "-1", "1"},
        {{"Undo history start", "A", "B"}, 2, false, true, "1", "3"},
        {{"Undo history start", "A", "B"}, 1, false, false, "0", "2"},
        {{"Undo history start", "A", "B"}, 0, true, false, "-1", "1"},
        {{}, 0, true, true, "-1", "1"},
        {{"Undo history start", "A", "B"}, -1, true, true, "-2", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.names.size()) + " at " + std::to_string(c.position));
        connector->takeSent();
        changes->take();
        report(c.names, c.position);
        std::vector<std::string> shown;
        for (const CString* value : history->historyList->values) shown.push_back(utf8(*value));
        EXPECT_EQ(shown, std::vector<std::string>(c.names.begin(), c.names.end()));
        EXPECT_EQ(changes->take(), std::vector<std::string>{"values-changed"});
        EXPECT_EQ(history->selectButton->getAttrInt(CString("selected-item")), c.position);
        EXPECT_EQ(disabled(history->undoButton), c.undoDisabled);
        EXPECT_EQ(disabled(history->redoButton), c.redoDisabled);
        EXPECT_TRUE(connector->takeSent().empty()) << "a history change asks nothing";

        // The buttons' own commands run the clicks.
        ASSERT_EQ(takeMessage(history->undoButton->runEvent(CString("mouse-release"))), "");
        EXPECT_EQ(requested(), c.undo);
        report(c.names, c.position); // the audio side's answer may have moved it
        connector->takeSent();
        ASSERT_EQ(takeMessage(history->redoButton->runEvent(CString("mouse-release"))), "");
        EXPECT_EQ(requested(), c.redo);
    }

    // A popup choice requests its index, 0 without one; it changes nothing here.
    report({"Undo history start", "A", "B"}, 1);
    connector->takeSent();
    const struct {
        const char* index;
        const char* requests;
    } choices[] = {{"2", "2"}, {"0", "0"}, {nullptr, "0"}};
    for (const auto& choice : choices) {
        CAttrMap arguments;
        if (choice.index) arguments.setFromText("index", CString(choice.index));
        ASSERT_EQ(takeMessage(history->runEvent(CString("popup-result"), arguments)), "");
        EXPECT_EQ(requested(), choice.requests) << (choice.index ? choice.index : "none");
        EXPECT_EQ(history->selectButton->getAttrInt(CString("selected-item")), 1);
    }

    // A selection that reads as no number counts as 0.
    ASSERT_EQ(
        takeMessage(history->selectButton->setAttribute(CString("selected-item"), CString("none"), true)),
        "");
    ASSERT_EQ(takeMessage(history->runEvent(CString("undo-clicked"))), "");
    EXPECT_EQ(requested(), "-1");
}

TEST_F(UndoHistoryTest, AMissingButtonOrAListOfAnotherClassFailsInitChilds) {
    const struct {
        const char* tag;
        const char* message;
    } cases[] = {
        {"test:history-no-undo", "Unable to find object '.button-undo' ("},
        {"test:history-no-list", "Incompatible type of object '.history-list' ("},
    };
    for (const auto& c : cases) {
        CObject* made = nullptr;
        const std::string error = make(c.tag, "broken", &made);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.tag << ": " << error;
        if (made) CObject::destroyTree(made);
    }
}

} // namespace tml::undohistorytest
