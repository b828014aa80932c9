// The change combiner against a real plug-in instance: one undo entry for the changes of several
// UI parameters, its title from the changed parameters and groups, entries without change removed,
// restarts that open mergeable entries, discards, the host's edit gestures ending at the commit, and
// the entry its owner's deinit removes.
#include "UI/UIParamTestSupport.h"

#include "Audio/CAudioParamUndoData.h"
#include "UI/CUIParamChangeCombiner.h"

#include <functional>

using namespace tml;
using namespace tml::uiparamtest;

namespace uiparamcombinertest {

// An owner as the control surface is one: its UI parameters' handler, with a combiner on the
// interface client of "interface-client".
class TCombinerOwner : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(TCombinerOwner)

public:
    // The base init comes first; then the client named by the "interface-client" attribute is
    // looked up and handed to the combiner. The combiner has an open entry from here on: the cases
    // read openEntry() before they add a parameter.
    CErrorList* init() override {
        TML_CHECK_OWNER(CObject::init(), fullName());
        CAudioInterfaceClient* client = nullptr;
        TML_CHECK_OWNER(findObjectByAttr(client, CString("interface-client"), true), fullName());
        combiner.init(client);
        return nullptr;
    }
    // The combiner goes first, while the owner still stands. This call takes back the open entry,
    // which the last case sees as "remove-undo-data" when the owner's tree is destroyed.
    CErrorList* deinit() override {
        combiner.deinit();
        return CObject::deinit();
    }
    CUIParamChangeCombiner combiner;
};

// The array is static because callers keep a pointer to it after the return, and kEndRow marks its
// end, since the pointer carries no length.
const CClassTagEntry* combinerTestRows() {
    static const CClassTagEntry rows[] = {classRow<TCombinerOwner>("test:combiner-owner"),
                                          CClassTagTable::kEndRow};
    return rows;
}

// Declared ahead because CombinerTest derives from WithParamInterface<CombinerCase>, so the alias
// must be complete enough to name before the class is.
class CombinerTest;

using CombinerCase = ActionCase<CombinerTest>;

// The using declarations stand in the public part so that the lambdas of kCases, which are no
// members of the fixture, can reach these names through the reference they are given.
class CombinerTest : public UIParamTestBase, public ::testing::WithParamInterface<CombinerCase> {
public:
    using UIParamTestBase::base;
    using UIParamTestBase::bridge;
    using UIParamTestBase::connector;
    using UIParamTestBase::interfaceClient;
    using UIParamTestBase::valueOf;

    // This override does not call the base's version, so the rows of the UI parameter tests have
    // to be named here again beside the owner's.
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), combinerTestRows()};
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        names.push_back("level");
        return names;
    }
    // A failed ASSERT in the base's SetUp returns from that function alone, hence the check before
    // going on. Everything is built below the owner, so the parameters find it as their update
    // handler.
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        CObject* made = nullptr;
        ASSERT_EQ(
            create(ui, "test:combiner-owner", "owner", {{"interface-client", "ui.interface-client"}}, &made),
            "");
        owner = dynamic_cast<TCombinerOwner*>(made);
        ASSERT_NE(owner, nullptr);
        // name, bridge, element, group
        struct Param {
            const char* name;
            const char* bridge;
            const char* element;
            // Counted from 0, while the titles show it plus one: group 1 of "bands-g2" appears as
            // "(2)".
            int32_t group;
        };
        for (const Param& p :
             {Param{"bands0", "ui.bands-bridge", "0", 0}, Param{"bands1", "ui.bands-bridge", "1", 0},
              Param{"bands-g2", "ui.bands-bridge", "0", 1}, Param{"taps", "ui.taps-bridge", "0", 0},
              Param{"single", "ui.single-bridge", "0", 0}, Param{"gain", "ui.level-bridge", "0", 0},
              Param{"gain-g2", "ui.level-bridge", "0", 1}}) {
            // Comparing with a std::string compares the text; two char pointers would compare
            // addresses. The bridge is made for "gain" and found again for "gain-g2", so both
            // parameters share it.
            if (p.bridge == std::string("ui.level-bridge") && !bridge("level-bridge")) {
                ASSERT_NE(makeBridge("level-bridge", "plugin.modMain.level"), nullptr);
            }
            ASSERT_EQ(
                create(owner, "ui:ui-param", p.name, {{"bridge", p.bridge}, {"element", p.element}}, &made),
                "");
            // Assigned directly, without a "group-change" event. It must be set before a case
            // writes a value, as set() leaves the group to the parameter.
            dynamic_cast<CUIParam*>(made)->currentGroup = p.group;
        }
        ASSERT_EQ(create(owner, "ui:ui-param", "text", {{"is-simple-attr", "true"}}, &made), "");
        // Drops what building sent, including the creation of the first entry. The expected lists
        // therefore show a "create-undo-data" only for entries opened later.
        connector->takeSent();
    }

    CUIParamChangeCombiner& combiner() { return owner->combiner; }
    CUIParam* param(const char* name) { return uiParam((std::string("owner.") + name).c_str()); }
    void add(std::initializer_list<const char*> names) {
        for (const char* name : names) combiner().addUIParam(param(name));
    }
    // Element 0 counts from the parameter's own element, and group -1 stands for its current
    // group: set("bands1", 60.0) writes 0:1 and set("bands-g2", 70.0) writes 1:0.
    void set(const char* name, double value) {
        CUIParamValue plain;
        plain[0] = value;
        param(name)->setValue(0, plain, -1);
    }
    // The audio side's record of the open entry, or null.
    CAudioParamUndoData* openRecord() {
        auto* node = base->undoRecords.find(combiner().openEntry());
        return node ? node->value() : nullptr;
    }
    // A copy, taken without clearing the provider's list, so a case can look midway and its row
    // still lists the gestures from the start.
    std::vector<std::string> editsSoFar() { return provider.edits; }
    void undo() { interfaceClient->setUndoHistoryPos(interfaceClient->undoHistoryPos - 1); }

    TCombinerOwner* owner = nullptr;
};

// The last part is group and element: edit("begin", "bands", "0:1") gives "begin
// plugin.modMain.bands 0:1".
std::string edit(const char* what, const char* param, const char* at) {
    return std::string(what) + " plugin.modMain." + param + " " + at;
}

// A row holds the name, the action, the messages sent, the host's edit gestures and the titles of
// the history. A commit, restart or discard opens the next entry at once, so the lists end in
// "create-undo-data" or follow it with what came after.
const CombinerCase kCases[] = {
    {"an action that sent nothing removes its entry",
     [](CombinerTest& t) {
         t.add({"bands0", "taps", "text"});
         EXPECT_EQ(t.combiner().touched().count(), 2); // the text mode has no bridge
         // Nothing was changed, so the title goes nowhere: the entry is removed instead of
         // submitted and the list of titles stays empty.
         t.combiner().commit(CString("Edit"));
     },
     {"remove-undo-data", "create-undo-data"},
     {},
     {}},
    {"a parameter added twice is listed once and two on one bridge share the entry and the name",
     [](CombinerTest& t) {
         // Read before the first add, to show below that adding does not open an entry but uses
         // the one already open.
         const int32_t entry = t.combiner().openEntry();
         t.add({"bands0", "bands0"});
         t.set("bands0", 50.0);
         // Added after the first change of the action: the later parameter still joins the same
         // entry, and the doubled "bands0" keeps the count at 2.
         t.add({"bands1"});
         t.set("bands1", 60.0);
         EXPECT_EQ(t.combiner().touched().count(), 2);
         // Adding a parameter puts the entry's number on its bridge, which is how its changes come
         // to be recorded there. The commit sets it back to -1, so later changes do not land in a
         // finished entry.
         EXPECT_EQ(t.param("bands0")->bridge()->undoId(), entry);
         // One name in the first group: the name wins over the title.
         t.combiner().commit(CString("Edit"));
         EXPECT_EQ(t.param("bands0")->bridge()->undoId(), -1);
         EXPECT_EQ(t.combiner().touched().count(), 0);
         // A single step back restores both elements, 50 to 10 and 60 to 11, which proves that
         // they shared one entry.
         t.undo();
         EXPECT_EQ(t.valueOf("bands", 0, 0), 10.0);
         EXPECT_EQ(t.valueOf("bands", 0, 1), 11.0);
     },
     {"change-param", "change-param", "submit-undo-data", "create-undo-data", "set-undo-history-pos"},
     {edit("begin", "bands", "0:0"), edit("begin", "bands", "0:1"), edit("end", "bands", "0:0"),
      edit("end", "bands", "0:1")},
     {"Bands change (1)"}},
    {"single-group parameters give no group part",
     [](CombinerTest& t) {
         t.add({"single"});
         t.set("single", 7.0);
         t.combiner().commit(CString());
     },
     {"change-param", "submit-undo-data", "create-undo-data"},
     {edit("begin", "single", "0:0"), edit("end", "single", "0:0")},
     {"Single change"}},
    {"one multi-group parameter adds every changed group",
     [](CombinerTest& t) {
         // Only "single" changed in the first group, so it gives the name. The multi-group
         // "bands-g2" brings in the group numbers, and then the group of "single" is listed too:
         // "(1) (2)".
         t.add({"single", "bands-g2"});
         t.set("single", 7.0);
         t.set("bands-g2", 70.0);
         t.combiner().commit(CString());
     },
     {"change-param", "change-param", "submit-undo-data", "create-undo-data"},
     {edit("begin", "single", "0:0"), edit("begin", "bands", "1:0"), edit("end", "bands", "1:0"),
      edit("end", "single", "0:0")},
     {"Single change (1) (2)"}},
    {"one changed multi-group parameter names itself and its group",
     [](CombinerTest& t) {
         t.add({"gain"});
         // The name in the title is not taken from the path: the parameter is "level", the step
         // says "Gain". With just one name the title given to commit() is not used.
         t.set("gain", -6.0);
         t.combiner().commit(CString("Control point remove"));
     },
     {"change-param", "submit-undo-data", "create-undo-data"},
     {edit("begin", "level", "0:0"), edit("end", "level", "0:0")},
     {"Gain change (1)"}},
    {"two names in the first group keep the title",
     [](CombinerTest& t) {
         // "Bands" and "Taps" both change in the first group, so no single name fits and the given
         // title stays. The gestures end grouped by parameter, not in the order they began.
         t.add({"bands0", "taps", "bands-g2"});
         t.set("bands0", 50.0);
         t.set("taps", 1.0);
         t.set("bands-g2", 70.0);
         t.combiner().commit(CString("Control point remove"));
     },
     {"change-param", "change-param", "change-param", "submit-undo-data", "create-undo-data"},
     {edit("begin", "bands", "0:0"), edit("begin", "taps", "0:0"), edit("begin", "bands", "1:0"),
      edit("end", "bands", "0:0"), edit("end", "bands", "1:0"), edit("end", "taps", "0:0")},
     {"Control point remove (1) (2)"}},
    {"one name in each group",
     [](CombinerTest& t) {
         // Both UI parameters sit on one bridge, so either group yields the same name and the
         // title needs it once.
         t.add({"gain", "gain-g2"});
         t.set("gain", -6.0);
         t.set("gain-g2", -3.0);
         t.combiner().commit(CString("Control point remove"));
     },
     {"change-param", "change-param", "submit-undo-data", "create-undo-data"},
     {edit("begin", "level", "0:0"), edit("begin", "level", "1:0"), edit("end", "level", "0:0"),
      edit("end", "level", "1:0")},
     {"Gain change (1) (2)"}},
    {"restarts submit and open one mergeable entry each",
     [](CombinerTest& t) {
         // The entry opened by init() is not mergeable. restart() opens mergeable ones, and the
         // commit at the end goes back to an ordinary one.
         EXPECT_FALSE(t.openRecord()->mergeFlag);
         t.combiner().restart(); // nothing changed: removed
         EXPECT_TRUE(t.openRecord()->mergeFlag);
         t.add({"bands0"});
         t.set("bands0", 50.0);
         t.combiner().restart();
         EXPECT_TRUE(t.openRecord()->mergeFlag);
         EXPECT_EQ(t.editsSoFar().size(), 2u); // the first action's gesture has ended
         // The same parameters again: merged into the step before.
         t.add({"bands0"});
         t.set("bands0", 55.0);
         // Submits the change to 55 into a mergeable entry on the same parameter, so the history
         // keeps one title for two submits.
         t.combiner().restart();
         // No change since the restart, so this removes the open entry and adds no step.
         t.combiner().commit(CString());
         EXPECT_FALSE(t.openRecord()->mergeFlag);
         // One step back leads to 10 and not to 50, so the two actions really became one step.
         t.undo();
         EXPECT_EQ(t.valueOf("bands", 0, 0), 10.0);
     },
     {"remove-undo-data", "create-undo-data", "change-param", "submit-undo-data", "create-undo-data",
      "change-param", "submit-undo-data", "create-undo-data", "remove-undo-data", "create-undo-data",
      "set-undo-history-pos"},
     {edit("begin", "bands", "0:0"), edit("end", "bands", "0:0"), edit("begin", "bands", "0:0"),
      edit("end", "bands", "0:0")},
     {"Bands change (1)"}},
    {"a discard keeps the values and adds no step",
     [](CombinerTest& t) {
         t.add({"bands0"});
         t.set("bands0", 50.0);
         // Sends "remove-undo-data" in place of a submit. The new value stays, the gesture still
         // ends and the bridge is released, so only the history is left without a trace.
         t.combiner().discard();
         EXPECT_EQ(t.valueOf("bands", 0, 0), 50.0);
         EXPECT_EQ(t.param("bands0")->bridge()->undoId(), -1);
         EXPECT_FALSE(t.openRecord()->mergeFlag);
     },
     {"change-param", "remove-undo-data", "create-undo-data"},
     {edit("begin", "bands", "0:0"), edit("end", "bands", "0:0")},
     {}},
    {"the host's gestures of an action end at the commit",
     [](CombinerTest& t) {
         t.add({"bands0", "taps"});
         t.set("bands0", 50.0);
         t.set("taps", 1.0);
         // A second change of the same element sends another "change-param" but begins no second
         // gesture, so the host sees one gesture from 50 to 51.
         t.set("bands0", 51.0);
         EXPECT_EQ(t.editsSoFar(),
                   (std::vector<std::string>{edit("begin", "bands", "0:0"), edit("begin", "taps", "0:0")}));
         t.combiner().commit(CString());
     },
     {"change-param", "change-param", "change-param", "submit-undo-data", "create-undo-data"},
     {edit("begin", "bands", "0:0"), edit("begin", "taps", "0:0"), edit("end", "bands", "0:0"),
      edit("end", "taps", "0:0")},
     {"Bands change (1)"}},
    {"deinitialising the owner removes the open entry",
     [](CombinerTest& t) {
         t.add({"bands0"});
         t.set("bands0", 50.0);
         // Kept before the owner goes, because the combiner is its member. After destroyTree()
         // neither t.owner nor the helpers that go through it may be used; the bridge lies outside
         // the owner and can still be asked.
         const int32_t entry = t.combiner().openEntry();
         CObject::destroyTree(t.owner);
         EXPECT_EQ(t.base->undoRecords.find(entry), nullptr);
         EXPECT_EQ(t.bridge("bands-bridge")->undoId(), -1);
     },
     {"change-param", "remove-undo-data"},
     {edit("begin", "bands", "0:0"), edit("end", "bands", "0:0")},
     {}},
};

TEST_P(CombinerTest, SendsRecordsAndGestures) {
    playActionCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, CombinerTest, ::testing::ValuesIn(kCases));

} // namespace uiparamcombinertest
