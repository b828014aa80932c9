// The file dialog with the scripted chooser: what a request starts the chooser with, what the
// requester receives through its event bridge, the remembered folders, the requests that end
// without a result, and the hidden windows and entries each request leaves behind (none).
#include "UI/UIParamTestSupport.h"

#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FileTestSupport.h"
#include "Platform/CScriptedFileChooser.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CFileDialog.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tml::filedialogtest {

using namespace tml::uiparamtest;

using Arguments = std::map<std::string, std::string>;

// A view that asks for files: it listens to its own result event "on-result" and records the
// result's arguments (without the notify server's own), and records the error popups it opens.
class TFileRequester : public CView {
    TML_OBJECT_CLASS(TFileRequester)

public:
    static void describe(CClassBinder<TFileRequester>& binder) {
        // Makes the method reachable under the event name that addRequester passes to
        // listenObject.
        TML_BIND_EVENT_ARGS(binder, "record-result", onRecordResult);
    }
    CErrorList* onRecordResult(CAttrMap* arguments) {
        Arguments out;
        // Copies the arguments as text, leaving out the sender, the event name and every key that
        // starts with "listener" (rfind with position 0 is a prefix test). What remains can be
        // compared with an exact map.
        for (auto* node = arguments->begin().node(); node; node = node->next()) {
            const std::string key = utf8(node->key());
            if (key == "sender" || key == "event-name" || key.rfind("listener", 0) == 0) continue;
            out[key] = utf8(arguments->getString(node->key()));
        }
        // One entry per delivered event, so the size of the list tells how often the result
        // arrived.
        results.push_back(out);
        return nullptr;
    }
    // Takes the place of the inherited popup handling: the title message is kept for the test to
    // compare, and nullptr reports no error.
    CErrorList* onPopupToggle(CAttrMap* arguments) override {
        popups.push_back(utf8(arguments->getString(CString("title-message"))));
        return nullptr;
    }
    std::vector<Arguments> results;
    std::vector<std::string> popups;
};

// The rows are static because callers keep a pointer to them after the return; kEndRow closes the
// table in place of a length.
inline const CClassTagEntry* fileDialogTestRows() {
    static const CClassTagEntry rows[] = {classRow<TFileRequester>("test:file-requester"),
                                          CClassTagTable::kEndRow};
    return rows;
}

class FileDialogTest : public UIParamTestBase {
protected:
    // Adds the requester's class to the UI parameter rows, so that create can resolve the tag
    // "test:file-requester".
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), fileDialogTestRows()};
    }
    void SetUp() override {
        UIParamTestBase::SetUp();
        // A fatal assertion in the base leaves that function but not this one, so the failure has
        // to be checked before ui is used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(CFileDialog::init(CString("Test Orlan "))), "");
        CObject* panel = nullptr;
        ASSERT_EQ(create(ui, "ui:view", "fd-panel", {{"is-root-view", "true"}}, &panel), "");
        requester = addRequester(panel, "requester");
        ASSERT_NE(requester, nullptr);
        // Counted after the panel and the requester exist, so a higher number later can be put
        // down to the requests.
        windowsBefore = CWindowRegistry::windowCount();
    }
    void TearDown() override {
        // Runs before the base takes its tree down, so requests left by a test that failed halfway
        // do not outlive their requester.
        CFileDialog::releaseAll();
        UIParamTestBase::TearDown();
    }
    TFileRequester* addRequester(CObject* parent, const char* name) {
        CObject* made = nullptr;
        EXPECT_EQ(create(parent, "test:file-requester", name, {}, &made), "");
        // The requester listens to itself: the source is its own full name, and the result event
        // is mapped to the bound "record-result".
        if (made) made->listenObject(made->fullName(), CString("on-result"), CString("record-result"));
        return dynamic_cast<TFileRequester*>(made);
    }

    // Builds a request whose result comes back as "on-result". The tests use mode 0 to open files,
    // 1 to save and 2 to pick a folder; 3 is invalid.
    static CFileDialogRequest request(int32_t mode,
                                      std::vector<std::pair<const char*, const char*>> filters = {},
                                      const char* defaultExtension = "") {
        CFileDialogRequest r;
        r.mode = mode;
        r.resultEvent = CString("on-result");
        r.defaultExtension = CString(defaultExtension);
        for (const auto& [extension, description] : filters)
            r.filters.findOrInsert(CString(extension))->value() = CString(description);
        return r;
    }
    // Queues the request, delivers the posted message (the chooser starts) and returns the start.
    CScriptedFileChooser::Start ask(const CFileDialogRequest& r, TFileRequester* from = nullptr) {
        // Taken before the request is queued, so the two checks below can tell a start inside
        // createDialog from one made by the pump.
        const size_t before = chooser.starts.size();
        EXPECT_EQ(takeMessage(CFileDialog::createDialog(from ? from : requester, r)), "");
        EXPECT_TRUE(chooser.starts.size() == before) << "the chooser starts from the loop";
        loop.pump();
        EXPECT_EQ(chooser.starts.size(), before + 1);
        // The expectation above does not stop the test, so an empty list has to be handled here:
        // back() on it would be undefined.
        return chooser.starts.empty() ? CScriptedFileChooser::Start() : chooser.starts.back();
    }
    // Lets the hidden windows' timers poll, and the event bridges deliver.
    void tick() {
        // A full poll interval makes the timers due. The first pump then polls the chooser and
        // posts the result to the event bridge, and the second delivers it to the requester.
        loop.advance(CFileDialog::kPollMs);
        loop.pump();
        loop.pump();
    }
    // The result of one request answered with the names.
    Arguments answer(const CFileDialogRequest& r, std::vector<std::string> names) {
        ask(r);
        chooser.choose(std::move(names));
        tick();
        EXPECT_EQ(requester->results.size(), 1u);
        Arguments out = requester->results.empty() ? Arguments() : requester->results.back();
        // Cleared so that the next call can again expect exactly one result.
        requester->results.clear();
        return out;
    }
    // Nothing remains of the requests.
    void expectNothingLeft() {
        // Checks the three things a request holds: its entry, its hidden window, counted against
        // the number from SetUp, and its chooser process.
        EXPECT_EQ(CFileDialog::pendingCount(), 0);
        EXPECT_EQ(CWindowRegistry::windowCount(), windowsBefore);
        EXPECT_EQ(chooser.running, 0);
    }
    // Joins the filters in the order the chooser got them, as in "cbf=Compressed bank files;
    // cpf=Compressed preset files", so comparing the text also checks the order.
    static std::string filterText(const CFileChooserOptions& options) {
        std::string out;
        for (const CFileChooserFilter& filter : options.filters)
            out += (out.empty() ? "" : "; ") + filter.extension + "=" + filter.description;
        return out;
    }

    CScriptedFileChooser chooser;
    TFileRequester* requester = nullptr;
    int windowsBefore = 0;
};

TEST_F(FileDialogTest, TheChooserStartsWithTheAdjustedRequest) {
    CFileDialogRequest save = request(1, {{"cbf", "Compressed bank files"}});
    save.fileName = CString("a|b\\c/d*e>f<g?h\"i:j");
    save.initialFolder = CString("/tmp/banks");
    CScriptedFileChooser::Start start = ask(save);
    EXPECT_FALSE(start.question);
    EXPECT_EQ(start.options.mode, 1);
    EXPECT_EQ(start.options.fileName, "a b c d e f g h i:j");
    EXPECT_EQ(start.options.initialFolder, "/tmp/banks");
    EXPECT_EQ(filterText(start.options), "cbf=Compressed bank files");
    EXPECT_EQ(start.options.ownerWindow, 0ul) << "a view without a window";
    // The name has no extension and is completed to mine.cbf. This relies on no such file being in
    // /tmp/banks: an existing one would be asked about first, and the tick below would bring no
    // result.
    chooser.choose({"/tmp/banks/mine"});
    tick();
    ASSERT_EQ(requester->results.size(), 1u);
    EXPECT_EQ(requester->results[0]["filename"], "mine.cbf") << "the only filter's extension completes";
    requester->results.clear();

    // The default extension's filter first, the others in key order; open names keep their
    // characters; "." and an empty folder leave the start to the chooser.
    const struct {
        const char* folder;
        const char* defaultExtension;
        const char* filters;
    } cases[] = {
        {".", "csv",
         "csv=Comma-separated values file; cbf=Compressed bank files; cpf=Compressed preset files"},
        {"", "", "cbf=Compressed bank files; cpf=Compressed preset files; csv=Comma-separated values file"},
        {"/x", "cpf",
         "cpf=Compressed preset files; cbf=Compressed bank files; csv=Comma-separated values file"},
    };
    for (const auto& c : cases) {
        // The filters are given as csv, cbf, cpf, which is not key order, so the request's own
        // order cannot pass for the sorted one. With "cpf" as default the chooser gets cpf, then
        // cbf and csv.
        CFileDialogRequest open = request(0,
                                          {{"csv", "Comma-separated values file"},
                                           {"cbf", "Compressed bank files"},
                                           {"cpf", "Compressed preset files"}},
                                          c.defaultExtension);
        open.initialFolder = CString(c.folder);
        open.fileName = CString("a|b");
        start = ask(open);
        EXPECT_EQ(filterText(start.options), c.filters) << c.folder;
        EXPECT_EQ(start.options.initialFolder, std::string(c.folder) == "." ? "" : c.folder);
        EXPECT_EQ(start.options.fileName, "a|b");
        // Ends this case's chooser, so that the next request starts with none running.
        chooser.cancel();
        tick();
    }
    // Without filters the chooser gets none.
    start = ask(request(0));
    EXPECT_TRUE(start.options.filters.empty());
    chooser.cancel();
    tick();
    EXPECT_TRUE(requester->results.empty()) << "a cancel sends nothing";
    expectNothingLeft();
}

TEST_F(FileDialogTest, TheResultNamesTheFolderTheFilesAndTheirExtensions) {
    CFileDialogRequest withArgs = request(1, {{"cbf", "Compressed bank files"}});
    // The request's own arguments travel with the result, but the dialog's keys win: "kind"
    // arrives as given, while "path" is replaced by the chosen folder "/tmp/a/".
    withArgs.resultArgs.setFromText("kind", CString("bank"));
    withArgs.resultArgs.setFromText("path", CString("overwritten"));
    EXPECT_EQ(
        answer(withArgs, {"/tmp/a/b.cbf"}),
        (Arguments{{"kind", "bank"}, {"path", "/tmp/a/"}, {"filename", "b.cbf"}, {"extension", "cbf"}}));
    // The path is cut after its last slash, which stays with the folder: "/root.txt" gives "/" and
    // "root.txt", and the extension comes without its dot.
    EXPECT_EQ(answer(request(0), {"/root.txt"}),
              (Arguments{{"path", "/"}, {"filename", "root.txt"}, {"extension", "txt"}}));
    // In folder mode the whole choice is the path, with no slash added. The file name and
    // extension are sent as empty texts and not left out.
    EXPECT_EQ(answer(request(2), {"/tmp/folder"}),
              (Arguments{{"path", "/tmp/folder"}, {"filename", ""}, {"extension", ""}}));

    CFileDialogRequest multi = request(0, {{"cpf", "Compressed preset files"}});
    // With multiple selection the keys are numbered from 1 and come with a count, even for a
    // single file. In the longer answer below, "a" is completed to "a.cpf" by the only filter, and
    // "b.x.cpf" keeps its name because the extension is what follows the last dot.
    multi.isMultiSelect = true;
    EXPECT_EQ(
        answer(multi, {"/p/one.cpf"}),
        (Arguments{{"path", "/p/"}, {"filecount", "1"}, {"filename1", "one.cpf"}, {"extension1", "cpf"}}));
    // Several files: the folder first, then the names in the chooser's order.
    EXPECT_EQ(answer(multi, {"/p", "c.cpf", "a", "b.x.cpf"}), (Arguments{{"path", "/p/"},
                                                                         {"filecount", "3"},
                                                                         {"filename1", "c.cpf"},
                                                                         {"extension1", "cpf"},
                                                                         {"filename2", "a.cpf"},
                                                                         {"extension2", "cpf"},
                                                                         {"filename3", "b.x.cpf"},
                                                                         {"extension3", "cpf"}}));
    // An empty first name is no choice.
    ask(request(0));
    chooser.choose({""});
    tick();
    EXPECT_TRUE(requester->results.empty());
    expectNothingLeft();
}

TEST_F(FileDialogTest, AFolderKeyRemembersTheDeliveredFolder) {
    // The key carries the test's name, so other tests do not share the stored item. The first
    // check needs the store to hold nothing under it yet.
    const std::string key =
        std::string("defpath-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CFileDialogRequest keyed = request(0, {{"cbf", "Compressed bank files"}});
    keyed.folderKey = CString(key.c_str());
    keyed.initialFolder = CString("/given");
    EXPECT_EQ(ask(keyed).options.initialFolder, "/given") << "nothing remembered yet";
    // Delivering this result stores its folder under the key. The next keyed request therefore
    // opens in "/chosen/dir/", although it still asks for "/given".
    chooser.choose({"/chosen/dir/b.cbf"});
    tick();
    EXPECT_EQ(ask(keyed).options.initialFolder, "/chosen/dir/");
    chooser.cancel();
    tick();

    // A request without a key neither reads nor writes the item.
    CMemoryWriteBuffer buffer;
    // The item holds one string in the write buffer's format. "/other/" differs from every folder
    // used so far, so a later read shows who wrote last.
    ASSERT_EQ(takeMessage(buffer.writeString(CString("/other/"))), "");
    CMemoryBlock data;
    buffer.getData(data, true);
    ASSERT_TRUE(
        CLocalData::instance().writeData(CString(key.c_str()), data, nullptr, CApplicationData::kTypeData));
    CFileDialogRequest plain = request(0);
    plain.initialFolder = CString("/given");
    EXPECT_EQ(ask(plain).options.initialFolder, "/given");
    // If a request without a key wrote the item too, the keyed request below would open in
    // "/elsewhere/" and not in "/other/".
    chooser.choose({"/elsewhere/x.cbf"});
    tick();
    EXPECT_EQ(ask(keyed).options.initialFolder, "/other/");
    chooser.cancel();
    tick();

    // A remembered item that holds no string only costs the remembered folder: the dialog opens in
    // the request's own.
    const uint8_t broken[3] = {9, 9, 9};
    // Three bytes that do not read as a string.
    data.assign(broken, 3);
    ASSERT_TRUE(
        CLocalData::instance().writeData(CString(key.c_str()), data, nullptr, CApplicationData::kTypeData));
    EXPECT_EQ(ask(keyed).options.initialFolder, utf8(keyed.initialFolder));
    chooser.cancel();
    tick();
    expectNothingLeft();
}

TEST_F(FileDialogTest, RequestsThatEndWithoutAResultLeaveNothing) {
    // An id without a request, an invalid mode, a failed chooser.
    EXPECT_EQ(takeMessage(CFileDialog::handleEvent(9999)), "");
    // An unknown id gives an entry whose window is 0, which the search for the id below relies on.
    EXPECT_EQ(CFileDialog::getEntry(9999).dialogWindow, 0u);
    // An invalid mode is accepted here: the mode is checked when the request is handled, not when
    // it is queued.
    ASSERT_EQ(takeMessage(CFileDialog::createDialog(requester, request(3))), "");
    ASSERT_EQ(CFileDialog::pendingCount(), 1);
    int32_t id = 0;
    // createDialog does not return the id, so it is looked up by probing from 1. One request is
    // pending, so the first entry with a window is the right one, provided its id is below 100.
    for (int32_t i = 1; i < 100 && !id; ++i)
        if (CFileDialog::getEntry(i).dialogWindow) id = i;
    // Called directly to see the error text, which a delivery through the loop would not hand back
    // to the test.
    EXPECT_EQ(takeMessage(CFileDialog::handleEvent(id)), "Invalid file dialog mode.");
    EXPECT_TRUE(chooser.starts.empty());
    // The message posted by createDialog is still waiting. It now arrives for a request that has
    // already ended and must start nothing.
    loop.pump();
    expectNothingLeft();

    ask(request(0));
    // A chooser that breaks off ends like a cancel for the requester: the request is cleared away
    // and no result is sent.
    chooser.fail("broken");
    tick();
    EXPECT_TRUE(requester->results.empty());
    expectNothingLeft();

    // No chooser program: the requester shows it, nothing is sent or left.
    chooser.available = false;
    // Queuing succeeds even so; the absence of a chooser is noticed in the pump, when the request
    // is handled, and is then shown as a popup.
    ASSERT_EQ(takeMessage(CFileDialog::createDialog(requester, request(0))), "");
    loop.pump();
    EXPECT_EQ(requester->popups, std::vector<std::string>{"No file chooser was found (zenity or kdialog)."});
    EXPECT_TRUE(requester->results.empty());
    expectNothingLeft();
    chooser.available = true;

    // A requester whose tree is closed while its chooser runs: the chooser is ended at the next
    // tick and nothing is sent.
    CObject* other = new CObject();
    // A second tree with its own notify server, so it can be destroyed in the middle of a request
    // while the fixture's tree lives on.
    other->initAsRoot();
    other->setNotifyServer(new CNotifyServer());
    CObject* otherUi = nullptr;
    CObject* otherPanel = nullptr;
    ASSERT_EQ(other->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot), nullptr);
    ASSERT_EQ(create(other, "ui:ui-event-bridge", "ui", {}, &otherUi), "");
    ASSERT_EQ(takeMessage(otherUi->loadDescription(CString("Test/UI/UIParams.xml"), false)), "");
    ASSERT_EQ(create(otherUi, "ui:view", "panel", {{"is-root-view", "true"}}, &otherPanel), "");
    TFileRequester* gone = addRequester(otherPanel, "gone");
    ASSERT_NE(gone, nullptr);
    ask(request(0), gone);
    // Destroys the requester with the rest of its tree, so "gone" dangles from here on. The
    // pending request has to notice this by itself at its next poll.
    CObject::destroyTree(other);
    tick();
    // Exactly one: the earlier choosers in this test were not terminated by the dialog.
    EXPECT_EQ(chooser.terminated, 1);
    expectNothingLeft();
}

TEST_F(FileDialogTest, TheResultArrivesThroughTheEventBridgeAfterTheTick) {
    ask(request(0));
    chooser.choose({"/tmp/x.cpf"});
    // The steps of tick() are written out here because tick() pumps twice and would hide the
    // moment in between.
    loop.advance(CFileDialog::kPollMs);
    // One pump: the timer polls and the result is posted to the bridge, not handled yet.
    loop.pump();
    EXPECT_TRUE(requester->results.empty());
    loop.pump();
    EXPECT_EQ(requester->results.size(), 1u);
}

TEST_F(FileDialogTest, ACompletedSaveNameThatExistsIsAskedAbout) {
    filetest::ScratchFolder folder;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before any chooser returns its name.
    std::ofstream(folder / "taken.cbf") << "x";
    const std::string chosen = folder / "taken";
    // Answers no first and then yes. The results are not cleared between the rounds, so a result
    // sent after the no would make the second round count 2 and not 1.
    for (const bool yes : {false, true}) {
        ask(request(1, {{"cbf", "Compressed bank files"}}));
        chooser.choose({chosen});
        tick();
        // Each round starts two programs, the chooser and then the question, so the total is 2
        // after the first round and 4 after the second.
        ASSERT_EQ(chooser.starts.size() % 2, 0u);
        EXPECT_TRUE(chooser.starts.back().question);
        // The question names the completed path, since that is the file that would be overwritten,
        // not the name as it was typed.
        EXPECT_EQ(chooser.starts.back().questionPath, chosen + ".cbf");
        EXPECT_TRUE(requester->results.empty()) << "not before the answer";
        if (yes)
            chooser.answerYes();
        else
            chooser.answerNo();
        // The answer is polled like a choice, so it takes another tick to arrive.
        tick();
        EXPECT_EQ(requester->results.size(), yes ? 1u : 0u);
        expectNothingLeft();
    }
    // A name the chooser returned as it is was confirmed there: no question.
    ask(request(1, {{"cbf", "Compressed bank files"}}));
    // The same existing file as before, but this time nothing is appended to the name.
    chooser.choose({chosen + ".cbf"});
    tick();
    EXPECT_FALSE(chooser.starts.back().question);
    // One result from the round answered yes and one from this request.
    EXPECT_EQ(requester->results.size(), 2u);
}

} // namespace tml::filedialogtest
