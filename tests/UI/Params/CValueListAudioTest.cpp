// The audio value lists against a real plug-in instance: every mode's items before and after the
// audio side answers, counts that change, untrusted formats and enumeration ranges, the list
// emptied while a required UI parameter is unusable, and the routing labels (pairs, side-chains,
// muted channels, the current group, group colours).
#include "UI/UIParamTestSupport.h"

#include "UI/CValueListAudio.h"

#include "Core/LogTestSupport.h"

using namespace tml;
using namespace tml::uiparamtest;

namespace valuelistaudiotest {

class ValueListAudioTest : public UIParamTestBase {
protected:
    void addDefinitions() override {
        UIParamTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString("Test/UI/ValueListsShared.xml"), false)), "");
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        for (const char* name : {"level", "grouping", "group-names", "in-names", "in-routing", "ms-pairs",
                                 "sidechain", "sidechain-mute", "group-color", "quality", "wide", "huge"})
            names.push_back(name);
        return names;
    }
    void SetUp() override {
        // The audio side's answers to the interface client's first requests.
        provider.internalChannels = 3;
        provider.inputs = 4;
        provider.sidechains = 2;
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/ValueLists.xml"), false)), "");
    }

    CValueListAudio* list(const char* name) {
        return find<CValueListAudio>((std::string("lists.") + name).c_str());
    }
    std::vector<std::string> items(const char* name) {
        std::vector<std::string> out;
        CValueListAudio* l = list(name);
        if (!l) return {"no list " + std::string(name)};
        for (int i = 0; i < l->count(); ++i) out.push_back(utf8(l->value(i)));
        return out;
    }
    std::vector<std::string> rawItems(const char* name) {
        std::vector<std::string> out;
        CValueListAudio* l = list(name);
        for (int i = 0; l && i < l->count(); ++i) out.push_back(utf8(l->rawValue(i)));
        return out;
    }
    // Sets a plain value of an element in group 0 and lets the audio side's echo come back.
    void set(const char* bridgeName, int32_t element, double value) {
        CUIParamValue v;
        v[0] = value;
        bridge(bridgeName)->setValue(0, element, v);
        loop.pump();
    }
    // The audio side's count notices as it sends them to the interface client.
    void announceIoCounts() {
        base->sendIoChannelCounts(interfaceClient->clientId);
        loop.pump();
    }
    // A list of the description made below "ui.lists" now; its error message.
    std::string make(const char* name, std::vector<std::pair<const char*, const char*>> attributes) {
        attributes.push_back({"ui-param-tag", "ui:ui-param"});
        CObject* made = nullptr;
        EXPECT_EQ(find<CObject>("lists")->addChild(made, CString("ui:value-list"), CString(name), false),
                  nullptr);
        if (!made) return "not made";
        for (const auto& [attribute, value] : attributes)
            EXPECT_EQ(made->setAttribute(CString(attribute), CString(value), false), nullptr);
        std::string message = takeMessage(made->init());
        if (message.empty()) message = takeMessage(made->postInit());
        if (message.empty()) message = takeMessage(made->initChilds());
        return message;
    }
};

TEST_F(ValueListAudioTest, EachModeListsItsItemsFromTheAudioSidesCounts) {
    loop.pump();
    struct Case {
        const char* list;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"channels", {"A", "B", "C"}},
        {"outs", {"OUT1", "OUT2"}},
        {"ins", {"L", "R", "(SL)", "(SR)"}},
        {"groups", {"Main", "Side"}},
        {"curgroup", {"Main"}},
        {"min-max", {"0", "5", "10"}},
        // "%s" would read a string through the double: "%g" takes its place.
        {"min-max-string", {"0", "5", "10"}},
        {"enum-hidden", {"Off", "Low", "High"}},
        {"enum-reserve",
         {"Off", "Low", "High", "Reserve", "Reserve", "Reserve", "Reserve", "Reserve", "Reserve", "Reserve",
          "Reserve"}},
        // A range outside int32, and one of a single index, list nothing.
        {"enum-huge", {}},
        {"enum-fixed", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(items(c.list), c.items) << c.list;

    // The knob's scale: seven positions through the converter with display type 1.
    CValueListAudio* knob = list("knob-scale");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->displayType, 1);
    CParamBridge* level = bridge("level-bridge");
    ASSERT_EQ(knob->count(), 7);
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ(utf8(knob->value(m)), utf8(level->formatNormValue(m / 6.0, 0, 1))) << m;
    EXPECT_EQ(utf8(knob->value(0)), utf8(level->formatValue(-60.0, 0, 1)));
    EXPECT_EQ(utf8(knob->value(6)), utf8(level->formatValue(12.0, 0, 1)));

    // A fifth input without a name, the last two side-chain inputs; an empty name.
    provider.inputs = 5;
    announceIoCounts();
    EXPECT_EQ(items("ins"), (std::vector<std::string>{"L", "R", "SL", "(SR)", "(?)"}));
    bridge("in-channel-names-bridge")->setValueText(0, 0, 0, CString(""));
    loop.pump();
    EXPECT_EQ(items("ins"), (std::vector<std::string>{"?", "R", "SL", "(SR)", "(?)"}));
}

TEST_F(ValueListAudioTest, UntrustedFormatsAndEnumerationRangesAreBounded) {
    {
        logtest::LogRecorder log;
        ASSERT_EQ(
            make("writer",
                 {{"mode", "audio-min-max"}, {"value-count", "2"}, {"max-value", "1"}, {"format", "%n%f"}}),
            "");
        ASSERT_EQ(
            make("two",
                 {{"mode", "audio-min-max"}, {"value-count", "2"}, {"max-value", "1"}, {"format", "%f %f"}}),
            "");
        ASSERT_EQ(make("long", {{"mode", "audio-min-max"},
                                {"value-count", "1"},
                                {"max-value", "2"},
                                {"format", "%99.99f, well beyond a buffer of 128 bytes"}}),
                  "");
        int logged = 0;
        for (const std::string& line : log.lines()) logged += line.find("format") != std::string::npos;
        EXPECT_EQ(logged, 2);
    }
    EXPECT_EQ(items("writer"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(items("two"), (std::vector<std::string>{"0", "1"}));
    // Longer than any fixed buffer, printed whole.
    const std::vector<std::string> longText = items("long");
    ASSERT_EQ(longText.size(), 1u);
    EXPECT_EQ(longText[0].size(), 136u);
    EXPECT_EQ(longText[0].substr(0, 4), "1.00");

    // A million unnamed values stop at the cap, with a line in the log.
    loop.pump();
    logtest::LogRecorder log;
    ASSERT_EQ(make("wide-again", {{"mode", "audio-enum-value"}, {"bridge", "ui.wide-bridge"}}), "");
    const std::vector<std::string> wide = items("wide-again");
    ASSERT_EQ(wide.size(), size_t(CValueListAudio::kMaxEnumItems));
    EXPECT_EQ(wide[3], "Reserve") << "hide-reserve clear: every unnamed value by the converter";
    EXPECT_EQ(items("enum-wide").size(), size_t(CValueListAudio::kMaxEnumItems));
    bool cut = false;
    for (const std::string& line : log.lines()) cut = cut || line.find("cut after 4096") != std::string::npos;
    EXPECT_TRUE(cut);
}

TEST_F(ValueListAudioTest, BadDescriptionsFailWithTheirMessages) {
    EXPECT_EQ(make("bad-mode", {{"mode", "audio-everything"}}),
              "Invalid value list mode specified: audio-everything");
    EXPECT_EQ(make("bad-routing", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "half"}}),
              "Invalid routing label mode specified: half");
}

// A second editor whose interface client gets no answer (the audio side has no plug-in core): the
// lists show the client's defaults; a list made before the client fails.
TEST_F(ValueListAudioTest, BeforeTheAudioSideAnswersTheListsShowTheClientsDefaults) {
    base->setDataProvider(nullptr);
    CObject* second = new CObject();
    second->initAsRoot();
    second->setNotifyServer(new CNotifyServer());
    ASSERT_EQ(second->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot), nullptr);
    CObject* secondUi = nullptr;
    ASSERT_EQ(create(second, "ui:ui-event-bridge", "ui", {}, &secondUi), "");
    EXPECT_EQ(create(secondUi, "ui:value-list", "early", {{"mode", "audio-outs"}}),
              "Unable to locate interface client.");
    ASSERT_EQ(create(secondUi, "other:param-interface-client-connector-uni", "connector",
                     {{"base-connector", "plugin.interface-base-connector"}}),
              "");
    ASSERT_EQ(
        create(secondUi, "audio:interface-client", "interface-client", {{"client-connector", "^connector"}}),
        "");
    CObject* made = nullptr;
    ASSERT_EQ(create(secondUi, "ui:value-list", "channels", {{"mode", "audio-channels"}}, &made), "");
    auto* channels = dynamic_cast<CValueList*>(made);
    ASSERT_EQ(create(secondUi, "ui:value-list", "outs", {{"mode", "audio-outs"}}, &made), "");
    auto* outs = dynamic_cast<CValueList*>(made);
    loop.pump();
    ASSERT_TRUE(channels && outs);
    EXPECT_EQ(channels->count(), 2);
    EXPECT_EQ(utf8(channels->value(1)), "B");
    EXPECT_EQ(outs->count(), 2);
    EXPECT_EQ(utf8(outs->value(1)), "OUT2");
    CObject::destroyTree(second);
    base->setDataProvider(&provider);
}

TEST_F(ValueListAudioTest, AnUnusableRequiredParameterEmptiesTheListUntilItIsUsableAgain) {
    loop.pump();
    CValueListAudio* groups = list("groups");
    ASSERT_NE(groups, nullptr);
    TestEventCounter* changes = countEvents(groups, "values-changed");
    CUIParam* names = find<CUIParam>("lists.groups.ui-param-group-names");
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->setAttribute(CString("element"), CString("-1"), true), nullptr);
    EXPECT_EQ(items("groups"), std::vector<std::string>{});
    EXPECT_EQ(changes->count, 1);
    ASSERT_EQ(names->setAttribute(CString("element"), CString("0"), true), nullptr);
    EXPECT_EQ(items("groups"), (std::vector<std::string>{"Main", "Side"}));
    EXPECT_EQ(changes->count, 2);

    // A count that changes rebuilds; an unchanged one sends nothing.
    provider.outputs = 3;
    TestEventCounter* outs = countEvents(list("outs"), "values-changed");
    announceIoCounts();
    EXPECT_EQ(items("outs"), (std::vector<std::string>{"OUT1", "OUT2", "OUT3"}));
    announceIoCounts();
    EXPECT_EQ(outs->count, 1);
}

TEST_F(ValueListAudioTest, RoutingLabelsShowWhichInputsFeedEachChannel) {
    loop.pump();
    // Inputs L, R and SC.
    provider.inputs = 3;
    provider.sidechains = 0;
    announceIoCounts();
    bridge("in-channel-names-bridge")->setValueText(0, 2, 0, CString("SC"));
    loop.pump();

    using Items = std::vector<std::string>;
    EXPECT_EQ(items("full"), (Items{"(L+R):sc(SC)[SUP]A[/SUP]", "SC[SUP]B[/SUP]"}));
    EXPECT_EQ(items("active-channels"), (Items{"A", "B"}));
    EXPECT_EQ(items("channel-names"), (Items{"L", "R", "SC"}));
    EXPECT_EQ(items("active-groups"), (Items{"Main;1"}));
    EXPECT_EQ(items("groups-disabled"), (Items{"[N/A]Main;1"}));
    EXPECT_EQ(items("per-channel"), (Items{"0", "0"}));
    EXPECT_EQ(items("coloured"), (Items{"Custom1 Main;1"}));

    struct Step {
        const char* bridge;
        int32_t element;
        double value;
        Items full;
        Items perChannel;
        Items coloured;
    };
    const Step steps[] = {
        // Channel 1 in group 1: the current group's lists leave it out.
        {"grouping-bridge",
         1,
         1,
         {"(L+R):sc(SC)[SUP]A[/SUP]"},
         {"0", "-1"},
         {"Custom1 Main;1", "Custom2 Side;2"}},
        // A colour the swatch does not hold adds none; a negative one neither.
        {"group-color-bridge", 0, 7, {"(L+R):sc(SC)[SUP]A[/SUP]"}, {"0", "-1"}, {"Main;1", "Custom2 Side;2"}},
        {"group-color-bridge",
         0,
         -1,
         {"(L+R):sc(SC)[SUP]A[/SUP]"},
         {"0", "-1"},
         {"Main;1", "Custom2 Side;2"}},
        {"grouping-bridge", 1, 0, {"(L+R):sc(SC)[SUP]A[/SUP]", "SC[SUP]B[/SUP]"}, {"0", "0"}, {"Main;1"}},
        // A side-chain from the channel itself adds nothing.
        {"sidechain-bridge", 0, 0, {"(L+R)[SUP]A[/SUP]", "SC[SUP]B[/SUP]"}, {"0", "0"}, {"Main;1"}},
        // Channels 0 and 1 a mid/side pair.
        {"ms-pairs-bridge", 0, 1, {"(L+R)[SUP]A[/SUP]", "SC[SUP]B[/SUP]"}, {"0", "0"}, {"Main;1"}},
        {"ms-pairs-bridge",
         1,
         1,
         {"m(L+R & SC)[SUP]A[/SUP]", "s(L+R & SC)[SUP]B[/SUP]"},
         {"0", "0"},
         {"Main;1"}},
        // A muted channel is never listed; its group goes when no other channel holds it.
        {"sidechain-mute-bridge", 1, 1, {"m(L+R & SC)[SUP]A[/SUP]"}, {"0", "-1"}, {"Main;1"}},
        {"sidechain-mute-bridge", 0, 1, {}, {"-1", "-1"}, {}},
    };
    for (const Step& s : steps) {
        set(s.bridge, s.element, s.value);
        SCOPED_TRACE(std::string(s.bridge) + " " + std::to_string(s.element) + " = " +
                     std::to_string(s.value));
        EXPECT_EQ(items("full"), s.full);
        EXPECT_EQ(items("per-channel"), s.perChannel);
        EXPECT_EQ(items("coloured"), s.coloured);
    }
}

TEST_F(ValueListAudioTest, AMissingColourSwatchFailsTheRebuildAndKeepsTheItems) {
    loop.pump();
    CValueListAudio* coloured = list("coloured");
    ASSERT_NE(coloured, nullptr);
    const std::vector<std::string> before = items("coloured");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(coloured->setAttribute(CString("group-color-swatch"), CString("ui.nowhere"), true), nullptr);
    const std::string message = takeMessage(coloured->updateValues());
    EXPECT_NE(message.find("non-existent object"), std::string::npos) << message;
    EXPECT_EQ(items("coloured"), before);
}

TEST_F(ValueListAudioTest, AGroupSelectorThatIsNotThereYetLeavesTheCurrentGroupUnknown) {
    loop.pump();
    ASSERT_EQ(make("orphan", {{"mode", "audio-curgroup"}, {"group-selector", "ui.later"}}), "");
    CValueListAudio* orphan = list("orphan");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->currentGroupIndex, -1);
    EXPECT_EQ(items("orphan"), (std::vector<std::string>{"?"}));
    // The selector's report names the group; an index that is no number unsets it.
    CAttrMap arguments;
    arguments.setFromText("index", CString("1"));
    ASSERT_EQ(orphan->onGroupChange(&arguments), nullptr);
    EXPECT_EQ(items("orphan"), (std::vector<std::string>{"Side"}));
    arguments.setFromText("index", CString("abc"));
    ASSERT_EQ(orphan->onGroupChange(&arguments), nullptr);
    EXPECT_EQ(orphan->currentGroupIndex, -1);
    EXPECT_EQ(items("orphan"), (std::vector<std::string>{"?"}));
}

} // namespace valuelistaudiotest
