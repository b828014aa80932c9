// The group selector: the index kept inside the listed groups and brought back to the one asked for
// when the list changes, the mirror in the group-selection parameter both ways, "group-change" to
// the UI parameters that follow it, and no re-entry from a listener.
#include "Core/NotesTestSupport.h"
#include "UIParamTestSupport.h"

using namespace tml;
using namespace tml::uiparamtest;

namespace groupseltest {

// Records the "index" of each "group-change" and, when reenter is 0 or more, selects that group from
// inside the delivery (recording what the nested call returned).
class TGroupListener : public CObject, public notestest::TNotes {
    TML_OBJECT_CLASS(TGroupListener)

public:
    static void describe(CClassBinder<TGroupListener>& binder) {
        TML_BIND_EVENT_ARGS(binder, "group-change", onGroupChange);
        TML_BIND_EVENT(binder, "group-selector-ready", onReady);
    }
    CErrorList* onGroupChange(CAttrMap* arguments) {
        log.push_back("group-change " + std::to_string(arguments->getInt(CString("index"))));
        if (reenter >= 0 && selector)
            log.push_back("nested " + takeMessage(selector->setGroupIndex(reenter)));
        return nullptr;
    }
    CErrorList* onReady() {
        log.push_back("ready");
        return nullptr;
    }
    CParamGroupSelector* selector = nullptr;
    int32_t reenter = -1;
};

inline const CClassTagEntry* groupSelRows() {
    static const CClassTagEntry rows[] = {classRow<TGroupListener>("test:group-listener"),
                                          CClassTagTable::kEndRow};
    return rows;
}

class GroupSelectorTest : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), groupSelRows()};
    }
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        selector = find<CParamGroupSelector>("groupsel");
        list = find<CValueList>("groupsel.active-groups-list");
        groupParam = uiParam("groupsel.ui-param-group");
        ASSERT_TRUE(selector && list && groupParam);
        listener = listen(selector->fullName().chars8());
    }
    TGroupListener* listen(const std::string& sender) {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "test:group-listener", ("listener" + std::to_string(++m_listeners)).c_str(), {},
                         &made),
                  "");
        made->listenObject(CString(sender.c_str()), CString("group-change"), CString("group-change"));
        made->listenObject(CString(sender.c_str()), CString("group-selector-ready"),
                           CString("group-selector-ready"));
        auto* made2 = dynamic_cast<TGroupListener*>(made);
        made2->selector = selector;
        return made2;
    }
    void setItems(std::initializer_list<const char*> texts) {
        COwnedArray<CString> items;
        for (const char* text : texts) items.add(new CString(text));
        ASSERT_EQ(list->setValues(items), nullptr);
    }

    CParamGroupSelector* selector = nullptr;
    CValueList* list = nullptr;
    CUIParam* groupParam = nullptr;
    TGroupListener* listener = nullptr;

private:
    int m_listeners = 0;
};

TEST_F(GroupSelectorTest, TheIndexIsKeptInsideTheListedGroups) {
    EXPECT_EQ(selector->currentGroup, 0);
    EXPECT_EQ(list->count(), 2);
    struct Case {
        std::initializer_list<const char*> items;
        int32_t asked;
        int32_t selected;
    };
    const Case cases[] = {
        {{"Main;1", "Side;3"}, 2, 2},   {{"Main;1", "Side;3"}, 1, 0}, {{"Main;1", "Side;3"}, 0, 0},
        {{"Side;3", "Main;1"}, 1, 2},   {{"A;x", "B;0"}, 4, 0},       {{"A;x", "B;0", "C;"}, 0, 0},
        {{"Mono", "Side;3"}, 1, 0},     {{"Mono", "Side;3"}, 2, 2},   {{"A;0x2"}, 1, 1},
        {{"A;", "B;#3"}, 0, 2},         {{"a;b;3", "Side;-1"}, 2, 2}, {{}, 6, 6},
        {{"Main;1", "Side;3"}, -1, -1},
    };
    for (const Case& c : cases) {
        setItems(c.items);
        ASSERT_EQ(selector->setGroupIndex(c.asked), nullptr);
        EXPECT_EQ(selector->currentGroup, c.selected)
            << "asked " << c.asked << ", first item " << (c.items.size() ? *c.items.begin() : "none");
        EXPECT_EQ(selector->requestedIndex, c.asked);
    }
}

TEST_F(GroupSelectorTest, TheAskedGroupReturnsWhenItBecomesActive) {
    setItems({"Main;1", "Side;2"});
    listener->take();
    ASSERT_EQ(selector->setGroupIndex(3), nullptr);
    EXPECT_EQ(selector->currentGroup, 0);
    // Selecting the current index again sends nothing.
    ASSERT_EQ(selector->setGroupIndex(0), nullptr);
    ASSERT_EQ(selector->setGroupIndex(3), nullptr);
    EXPECT_EQ(listener->take(), std::vector<std::string>{});

    setItems({"Main;1", "Side;4"});
    EXPECT_EQ(selector->currentGroup, 3);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"group-change 3"});

    // Group 3 goes away and comes back through the interface client's count event.
    setItems({"Main;1"});
    EXPECT_EQ(selector->currentGroup, 0);
    list->values.clear();
    list->rawValues.clear();
    ASSERT_EQ(interfaceClient->notifyEvent(CString("update-group-count"), false), nullptr);
    EXPECT_EQ(selector->currentGroup, 3);
    EXPECT_EQ(listener->take(), (std::vector<std::string>{"group-change 0", "group-change 3"}));
}

TEST_F(GroupSelectorTest, TheIndexIsMirroredInTheGroupParameterAndFollowed) {
    CParamBridge* groupBridge = bridge("groupsel-bridge");
    CUIParam* follower = uiParam("follower.bands");
    auto* followerHandler = find<TUIParamHandler>("follower");
    ASSERT_TRUE(groupBridge && follower && followerHandler);
    EXPECT_TRUE(selector->active);
    EXPECT_EQ(follower->groupSelector(), selector);
    followerHandler->take();

    // A selection writes the parameter and moves the UI parameters that follow.
    ASSERT_EQ(selector->setGroupIndex(2), nullptr);
    EXPECT_EQ(lastChange(), "g0 f0 n1 u-1: 2");
    EXPECT_EQ(bridged(groupBridge, 0, 0), 2.0);
    EXPECT_EQ(follower->currentGroup, 2);
    EXPECT_EQ(followerHandler->take(), std::vector<std::string>{"update bands 0 0"});
    CUIParamValue value;
    EXPECT_EQ(follower->getValue(value, 0, -1)[0], 30.0); // group 2 of "bands"

    // The parameter's value is adopted through its UI parameter's report, rounded half away from
    // zero, and a new group is written back (the list is emptied so that every group is taken).
    setItems({});
    struct Case {
        double value;
        int32_t group;
        double written;
    };
    for (const Case& c : {Case{1.5, 2, 1.5}, Case{2.5, 3, 3.0}, Case{0.4, 0, 0.0}, Case{6.6, 7, 7.0}}) {
        groupBridge->setValue(0, 0, [&] {
            CUIParamValue v;
            v[0] = c.value;
            return v;
        }());
        EXPECT_EQ(selector->currentGroup, c.group) << c.value;
        EXPECT_EQ(bridged(groupBridge, 0, 0), c.written) << c.value;
    }

    // Without a usable parameter a selection is not written.
    connector->takeSent();
    ASSERT_EQ(groupBridge->setAttribute(CString("param"), CString(""), true), nullptr);
    connector->takeSent();
    ASSERT_EQ(selector->setGroupIndex(5), nullptr);
    EXPECT_EQ(selector->currentGroup, 5);
    EXPECT_TRUE(connector->takeSent().empty());
}

TEST_F(GroupSelectorTest, ANewSelectorStartsOnItsGroupIndexAndListenersCannotReenter) {
    TGroupListener* early = listen("ui.made-selector");
    CObject* made = nullptr;
    ASSERT_EQ(create(ui, "ui:param-group-selector", "made-selector",
                     {{"interface-client", "ui.interface-client"}, {"group-index", "4"}}, &made),
              "");
    auto* fresh = dynamic_cast<CParamGroupSelector*>(made);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->currentGroup, 4); // no list: taken as asked
    EXPECT_FALSE(fresh->active);       // no ".ui-param-group"
    EXPECT_EQ(early->take(), (std::vector<std::string>{"group-change 4", "ready"}));

    early->selector = fresh;
    early->reenter = 1;
    ASSERT_EQ(fresh->setGroupIndex(6), nullptr);
    EXPECT_EQ(fresh->currentGroup, 6);
    EXPECT_FALSE(fresh->busy);
    EXPECT_EQ(early->take(), (std::vector<std::string>{"group-change 6", "nested "}));
}

} // namespace groupseltest
