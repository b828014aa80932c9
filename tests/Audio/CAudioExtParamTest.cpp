// Exported parameters: the host's list built from a compiled description, host sets and their
// automation notices to the other exported parameters, texts, and the names the host refuses.
#include "ParamTestSupport.h"
#include "ParameterTestSupport.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/ParamFilters/CAudioParamFilterMult.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Ends in a dot, so install() and the tests can append a short name such as "punch" to get the
// full parameter name.
const char* const kCompressor = "plugin.modMain.modOrlanCompressor.";

// Each test starts from a freshly loaded description whose parameters have no info yet. A test
// therefore calls install() for the parameters it uses before it calls norm(), then adds further
// exports or filters, and calls number() last so that every export has its host index.
class ExtParamTest : public ParameterTest {
protected:
    void SetUp() override {
        ParameterTest::SetUp();
        ASSERT_EQ(takeMessage(root->loadDescription(CString("Test/Audio/ExtParams.xml"), true)), "");
        // The cast gives null for a missing object as well as for one of another type, so the two
        // assertions below cover both cases.
        list = dynamic_cast<CAudioExtParamList*>(root->findObject(CString("plugin.ext-param-list")));
        collector = dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(collector, nullptr);
    }

    // The compressor's parameter of that short name, with the info of the fixture's definition.
    CAudioParam* install(const char* name, const char* definitionName) {
        CAudioParam* param = collector->getParam(CString((std::string(kCompressor) + name).c_str()));
        // The definition is chosen apart from the parameter: a test can give "threshold" the
        // definition "release" just to have a converter to work with. Setting the info is also
        // what makes the exports of this parameter usable, as TextsFollowTheFirstConverter shows.
        param->setInfo(definition(definitionName), nullptr, CAudioParamChangeContext());
        return param;
    }
    // The plug-in core's numbering: every member gets its host index and the host.
    void number(CAudioExtParamHostBridge* host) {
        // The index passed here is the number that later stands in front of a notice. An export
        // added afterwards has no host until this runs again, so exportAlso() comes first.
        for (int i = 0; i < list->memberCount(); ++i) list->member(i)->setHost(host, i);
    }
    // A multiplier filter whose destination "feedback" is outgain times punch, initialised and
    // attached.
    void attachMultiplier(std::unique_ptr<CAudioParamFilter>& filter) {
        // The filter comes back through a reference because the ASSERT macros need a function
        // returning void. A fatal failure leaves this function only, which is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        CObject* object = nullptr;
        ASSERT_EQ(
            create(
                root, "audio:param-filter-mult", "mult",
                {{"src", "plugin.modMain.modOrlanCompressor.outgain,plugin.modMain.modOrlanCompressor.punch"},
                 {"dst", "plugin.modMain.modOrlanCompressor.feedback"}},
                &object),
            "");
        auto* def = dynamic_cast<CAudioParamFilterDef*>(object);
        ASSERT_NE(def, nullptr);
        // The definition only makes the filter; the caller's unique_ptr owns it and has to stay in
        // scope for as long as the test wants the product kept up to date.
        filter.reset(def->createFilter());
        ASSERT_EQ(takeMessage(filter->init(def, collector, def->sourceNames(), def->destinationNames())), "");
        filter->attach(0.0);
    }
    // Another exported parameter below the list; the message of its initialisation.
    std::string exportAlso(std::initializer_list<std::pair<const char*, const char*>> attributes,
                           CObject** made = nullptr) {
        // The new export goes behind the 34 of the description, so the first one added gets index
        // 34.
        return create(list, "audio:ext-param", "extra", attributes, made);
    }
    // Needs a parameter that went through install(), since it reads the first converter without a
    // check.
    double norm(CAudioParam* param, double value) {
        return param->info.converters[0]->toNormalized(param->info, 0, value);
    }

    // Both are looked up by SetUp in the tree below root; the fixture does not delete them.
    CAudioExtParamList* list = nullptr;
    CAudioParamCollector* collector = nullptr;
};

// Builds the text the recording host is expected to hold, for example "3=0.500000" for index 3 and
// value 0.5. Values are thus compared to six decimals. The host's own text carries the word
// "locked" if the control lock was held, and then no longer equals this one.
std::string notice(int index, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%d=%f", index, value);
    return text;
}

} // namespace

TEST_F(ExtParamTest, TheListNumbersItsMembersInDescriptionOrder) {
    // Two exports outside the groups plus 4 groups of 8 make 34.
    ASSERT_EQ(list->memberCount(), 34);
    EXPECT_EQ(utf8(list->member(0)->hostName()), "Bypass");
    EXPECT_EQ(utf8(*list->member(0)->param()->name), "plugin.modMain.bypass-enable");
    EXPECT_EQ(utf8(list->member(1)->hostName()), "Oversmp");
    const char* const names[] = {"Vintag", "Thresh", "Ratio", "Attack", "Releas", "OGain", "Punch", "Fback"};
    const char* const params[] = {"vintcomp", "threshold", "ratio", "attack",
                                  "release",  "outgain",   "punch", "feedback"};
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 8; ++k) {
            // Group g starts at 2 + 8 * g, so g = 1 and k = 1 give member 11, "2Thresh". The other
            // tests address their exports by indexes worked out this way.
            const CAudioExtParam* member = list->member(2 + 8 * g + k);
            EXPECT_EQ(utf8(member->hostName()), std::to_string(g + 1) + names[k]);
            EXPECT_EQ(utf8(*member->param()->name), std::string(kCompressor) + params[k]);
            EXPECT_EQ(member->group(), g);
            EXPECT_EQ(member->element(), 0);
        }
    }
    // The groups of one parameter share its run-time parameter.
    EXPECT_EQ(list->member(3)->param(), list->member(11)->param());

    // A member that leaves moves the ones behind it up.
    CAudioExtParam* first = list->member(0);
    CAudioExtParam* second = list->member(1);
    list->removeChild(first);
    CObject::destroyTree(first);
    EXPECT_EQ(list->memberCount(), 33);
    EXPECT_EQ(list->member(0), second);
    // The count is read before the object is destroyed, which shows that leaving the list is
    // enough to renumber it. Destroying the detached object remains the caller's job.
    list->removeChild(second);
    EXPECT_EQ(list->memberCount(), 32);
    CObject::destroyTree(second);
}

TEST_F(ExtParamTest, AHostSetChangesOnceAndNotifiesTheOtherExportsOnceAfterUnlocking) {
    CAudioParam* threshold = install("threshold", "release");
    // The host is given the control lock so that it can tell whether a notice arrives while that
    // lock is held.
    RecordingHost host(&collector->controlLock);
    // A second export of the same element as "1Thresh" (host index 3).
    CObject* alias = nullptr;
    ASSERT_EQ(exportAlso({{"param-collector", "plugin.param-collector"},
                          {"ext-name", "Alias"},
                          {"param-name", "plugin.modMain.modOrlanCompressor.threshold"}},
                         &alias),
              "");
    ASSERT_EQ(list->memberCount(), 35);
    // Comes after the alias was added, which therefore gets index 34.
    number(&host);
    RecordingBridge bridge(collector, threshold);
    CAudioExtParam* thresh = list->member(3);
    // The export has already taken up the parameter's value when the info was set, before any
    // change was made.
    EXPECT_DOUBLE_EQ(thresh->lastNormValue(), norm(threshold, threshold->values.row(0)[0]));

    // The second set carries the value already there, so the bridge below records one change and
    // the alias gets one notice.
    thresh->setNormValue(0.5);
    thresh->setNormValue(0.5);
    const double value = threshold->info.converters[0]->fromNormalized(threshold->info, 0, 0.5);
    EXPECT_EQ(bridge.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(threshold->values.row(0)[0], value);
    // Not echoed to the exported parameter that made it; the alias hears once, unlocked.
    EXPECT_EQ(host.notices, std::vector<std::string>{notice(34, norm(threshold, value))});
    // Compared exactly, unlike the values above: the export keeps the number the host passed, with
    // no rounding from a trip through the converter and back.
    EXPECT_EQ(thresh->lastNormValue(), 0.5);
    // The change waits for the next block.
    collector->processChanges(0.0);
    // Made after the previous change was processed and before the listener exists, so this is the
    // one change still waiting for the next processChanges().
    thresh->setNormValue(0.75);
    TestModule module;
    module.binding =
        collector->addParamListener(threshold, &module.queue, &module.storage, &module.dirty, 0, -1, 0.0);
    // Drops whatever the registration itself queued. The record checked next can then only come
    // from processChanges(): group 0, first element 0, one value.
    module.queue.clear();
    collector->processChanges(0.0);
    EXPECT_EQ(module.records(), std::vector<std::string>{"t0 g0 f0 n1"});
    collector->removeParamListener(module.binding);

    // Groups 1 to 3 are other exports: group 1's set reaches neither 3 nor the alias.
    EXPECT_EQ(host.notices.size(), 2u);
    // Two notices in all, one for 0.5 and one for 0.75, both to the alias.
    EXPECT_TRUE(host.notices.back().find("locked") == std::string::npos);
    host.notices.clear();
    // Member 11 is "2Thresh", the same parameter in group 1. Nothing else exports that group's
    // element, and the export that made the change is not told, so the record stays empty.
    list->member(11)->setNormValue(0.25);
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(ExtParamTest, HostValuesThatAreNotNumbersOrOutOfRangeNeverReachTheParameter) {
    CAudioParam* mode = install("vintcomp", "mode");
    CAudioExtParam* vintage = list->member(2);
    RecordingBridge bridge(collector, mode);
    // A NaN compares false with both ends of the range, so a plain clamp cannot be relied on to
    // catch it. The parameter keeps its 1.0 and no change is made.
    vintage->setNormValue(std::nan(""));
    EXPECT_TRUE(bridge.lines().empty());
    EXPECT_EQ(mode->values.row(0)[0], 1.0);

    // 7.5 is limited to 1.0, which the three-state converter turns into 2.0. The export also
    // remembers the limited 1.0 and not the 7.5, so the following set of 1.0 finds nothing to
    // change.
    vintage->setNormValue(7.5); // the last state, not beyond
    EXPECT_EQ(mode->values.row(0)[0], 2.0);
    EXPECT_EQ(vintage->lastNormValue(), 1.0);
    vintage->setNormValue(1.0); // the same value after clamping: no change
    vintage->setNormValue(-2.0);
    EXPECT_EQ(mode->values.row(0)[0], 0.0);
    // Of the five sets, NaN and the repeated 1.0 make no change; only 7.5 and -2.0 do.
    EXPECT_EQ(bridge.lines().size(), 2u);
    EXPECT_EQ(utf8(vintage->formatCurrentValue()), "Fast");
}

TEST_F(ExtParamTest, ChangesMadeElsewhereReachTheHostOnceWithTheirLastValue) {
    CAudioParam* release = install("release", "release");
    RecordingHost host(&collector->controlLock);
    // "Releas" is the fifth name of a group (k = 4), so its exports are members 6, 14, 22 and 30.
    CAudioExtParam* release1 = list->member(6);
    CAudioExtParam* release2 = list->member(14);

    // Before the numbering: the value follows, no notice.
    RealChange early(release, 0, 0, {0.5});
    release->applyChange(early.change, nullptr, CAudioParamChangeContext());
    EXPECT_DOUBLE_EQ(release1->lastNormValue(), norm(release, 0.5));
    number(&host);

    // Several changes under one scope (a preset entry): one notice per moved export, the last value,
    // after the control lock is left.
    {
        // Holds the control lock until the closing brace. The changes are applied inside it, but
        // their notices are held back until the scope has let the lock go.
        CAudioParamLockScope scope(nullptr, &collector->controlLock, false);
        RealChange a(release, 0, 0, {1.0});
        RealChange b(release, 0, 0, {2.0});
        RealChange c(release, 1, 0, {0.1});
        // Sets group 2 to the value it already reads, so member 22 is missing from the expected
        // notices. Group 0 gets 1.0 and then 2.0, and only the 2.0 is told.
        RealChange same(release, 2, 0, {0.25});
        for (RealChange* change : {&a, &b, &c, &same}) release->applyChange(change->change, &scope, {});
        EXPECT_TRUE(host.notices.empty());
    }
    EXPECT_EQ(host.notices,
              (std::vector<std::string>{notice(6, norm(release, 2.0)), notice(14, norm(release, 0.1))}));

    // A redefinition re-reads every export of the parameter, whatever its origin.
    host.notices.clear();
    // The group argument marks a change of the whole parameter instead of one group.
    RealChange redefine(release, CAudioParamChange::kRedefine, 0, {3.0}, true);
    // For an ordinary set the export named as origin is left out. Here its notice is expected too,
    // because a redefinition can move its value like that of the others.
    redefine.change.origin = release1;
    release->applyChange(redefine.change, nullptr, {});
    // The storage's groups go with its template: every export reads the new template value.
    std::vector<std::string> notices = host.notices;
    // The order among the four notices is not part of the rule, so they are sorted before
    // comparing. Sorted as text, "14", "22" and "30" come before "6".
    std::sort(notices.begin(), notices.end());
    const double moved = norm(release, 3.0);
    EXPECT_EQ(notices, (std::vector<std::string>{notice(14, moved), notice(22, moved), notice(30, moved),
                                                 notice(6, moved)}));
    EXPECT_DOUBLE_EQ(release2->lastNormValue(), moved);
    // Nothing moved: nothing to tell.
    host.notices.clear();
    release->applyChange(redefine.change, nullptr, {});
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(ExtParamTest, AFilteredDestinationNotifiesTheHostOfItsExport) {
    CAudioParam* outgain = install("outgain", "release");
    CAudioParam* punch = install("punch", "release");
    CAudioParam* feedback = install("feedback", "release");
    std::unique_ptr<CAudioParamFilter> filter;
    ASSERT_NO_FATAL_FAILURE(attachMultiplier(filter));
    RecordingHost host(&collector->controlLock);
    // The host is set after the filter is attached, so a value written to the destination by
    // attaching leaves no notice in the record.
    number(&host);

    list->member(7)->setNormValue(0.5); // "1OGain"
    // The product is formed from the parameters' own values and not from the normalised ones.
    // Member 7 made the change and is not told; member 9, "1Fback", is told because the filter
    // moved its parameter.
    const double product = outgain->values.row(0)[0] * punch->values.row(0)[0];
    EXPECT_DOUBLE_EQ(feedback->values.row(0)[0], product);
    EXPECT_EQ(host.notices, std::vector<std::string>{notice(9, norm(feedback, product))});
}

TEST_F(ExtParamTest, TextsFollowTheFirstConverter) {
    CAudioExtParam* ratio = list->member(4);
    // No info yet.
    EXPECT_EQ(utf8(ratio->getLabel()), "");
    // Without a converter a normalised value has no text. Parsing falls back to 0.5, whatever was
    // typed, and a set is dropped, so the last value stays 0.0.
    EXPECT_EQ(utf8(ratio->formatNormValue(0.5)), "");
    EXPECT_EQ(ratio->parseNormValue(CString("2")), 0.5);
    ratio->setNormValue(0.75);
    EXPECT_EQ(ratio->lastNormValue(), 0.0);

    // Despite the variable's name this is the ratio parameter, carrying the definition "release".
    CAudioParam* release = install("ratio", "release");
    EXPECT_EQ(utf8(ratio->getLabel()), "ms");
    const CAudioParamConverter& time = *release->info.converters[0];
    EXPECT_EQ(utf8(ratio->formatNormValue(0.5)),
              utf8(time.formatText(release->info, 0, time.fromNormalized(release->info, 0, 0.5),
                                   CAudioParamData::empty(), 2)));
    bool ok = false;
    const double typed = time.parseText(release->info, 0, CString("100"), &ok);
    // Makes sure the converter really understood "100"; otherwise the comparison below could hold
    // for a fallback value.
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(ratio->parseNormValue(CString("100")), norm(release, typed));
    // Unparsable text: the element's template value.
    EXPECT_DOUBLE_EQ(ratio->parseNormValue(CString("fast")),
                     norm(release, release->values.templateValues()[0]));
}

TEST_F(ExtParamTest, ASetBeyondTheGroupFillsTheGapFromTheTemplateInOneChange) {
    CAudioParam* punch = install("punch", "label"); // template 1, 2; group 0 holds 1, 2, group 1 holds 3
    CObject* made = nullptr;
    ASSERT_EQ(exportAlso({{"param-collector", "plugin.param-collector"},
                          {"ext-name", "Far"},
                          {"group", "1"},
                          {"element-index", "3"},
                          {"param-name", "plugin.modMain.modOrlanCompressor.punch"}},
                         &made),
              "");
    RecordingBridge bridge(collector, punch);
    auto* far = dynamic_cast<CAudioExtParam*>(made);
    // Group 1 holds only element 0, and the export is element 3, so elements 1 and 2 must be
    // filled. Element 1 takes the template's second value, 2; element 2 lies beyond the template
    // and takes its first value, 1. With the set value that makes one change from element 1 with
    // three values: "g1 f1 n3 2 1" and the value.
    far->setNormValue(0.5);
    const double value = punch->info.converters[0]->fromNormalized(punch->info, 0, 0.5);
    char expected[64];
    std::snprintf(expected, sizeof expected, "g1 f1 n3 2 1 %g", value);
    EXPECT_EQ(bridge.lines(), std::vector<std::string>{expected});
}

TEST_F(ExtParamTest, AnExportCutOffByAResizeReadsItsTemplateValueAndTellsTheHost) {
    CAudioParam* punch = install("punch", "label"); // template 1, 2; group 0 holds 1, 2, group 1 holds 3
    ASSERT_EQ(exportAlso({{"param-collector", "plugin.param-collector"},
                          {"ext-name", "Second"},
                          {"element-index", "1"},
                          {"param-name", "plugin.modMain.modOrlanCompressor.punch"}}),
              "");
    RecordingHost host(&collector->controlLock);
    number(&host);
    // Moves element 1 away from its template value 2. Without this, cutting the element off would
    // leave its value the same and there would be nothing to tell the host.
    RealChange five(punch, 0, 1, {5});
    punch->applyChange(five.change, nullptr, {});
    host.notices.clear();

    struct Case {
        int32_t group;
        std::vector<double> values;
        bool resize;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        // A run that ends before the exported element leaves it alone unless it resizes the group.
        {0, {1}, false, {}},
        {0, {1}, true, {notice(34, norm(punch, 2))}},
        // A group emptied (as a preset that does not hold it empties it) reads template element 0.
        {1, {}, false, {}},
        {1, {}, true, {notice(16, norm(punch, 1))}},
    };
    // The cases share one parameter and build on each other. Member 8 exports element 0 of group
    // 0, which stays 1 throughout, so it gives no notice. Cutting group 0 to one element takes
    // member 34 from 5 to 2, and emptying group 1 takes member 16 from 3 to 1.
    for (const Case& c : cases) {
        RealChange change(punch, c.group, 0, c.values, c.resize);
        punch->applyChange(change.change, nullptr, {});
        EXPECT_EQ(host.notices, c.notices) << c.group << (c.resize ? " resized" : "");
        host.notices.clear();
    }
    EXPECT_DOUBLE_EQ(list->member(34)->lastNormValue(), norm(punch, 2));
    EXPECT_DOUBLE_EQ(list->member(16)->lastNormValue(), norm(punch, 1));
}

TEST_F(ExtParamTest, HostNamesOfOneToSevenUnitsAreAccepted) {
    struct Case {
        const char* name; // null: no "ext-name"
        const char* message;
    };
    // Seven units are the longest name accepted. An empty or missing name is refused with the same
    // "too long" message as one of eight. The accepted case also shows that an export can be
    // initialised without a "param-name".
    const Case cases[] = {
        {"Seven77", ""},
        {"Eight888", "Externalized parameter name 'Eight888' is too long"},
        {"", "Externalized parameter name '' is too long"},
        {nullptr, "Externalized parameter name '' is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "missing");
        // A missing attribute is tested by leaving its pair out, so the null pointer is not passed
        // on as a value.
        if (c.name)
            EXPECT_EQ(exportAlso({{"param-collector", "plugin.param-collector"}, {"ext-name", c.name}}),
                      c.message);
        else
            EXPECT_EQ(exportAlso({{"param-collector", "plugin.param-collector"}}), c.message);
    }
    EXPECT_EQ(exportAlso({{"ext-name", "Name"}}), "Object name attribute 'param-collector' cannot be empty.");
    EXPECT_EQ(exportAlso({{"param-collector", "plugin.audio-env"}, {"ext-name", "Name"}}),
              "Name attribute 'param-collector' refers to object 'plugin.audio-env' ('plugin.audio-env') of "
              "incompatible type.");
}

TEST_F(ExtParamTest, HostSetsEditorChangesAndFiltersRunOnSeveralThreads) {
    CAudioParam* outgain = install("outgain", "release");
    install("punch", "release");
    CAudioParam* feedback = install("feedback", "release");
    std::unique_ptr<CAudioParamFilter> filter;
    ASSERT_NO_FATAL_FAILURE(attachMultiplier(filter));
    RecordingHost host(&collector->controlLock);
    number(&host);

    constexpr int kRounds = 300;
    std::thread automation([&] {
        // Two sets in a row do not carry the same value, so repeats are not what keeps this thread
        // quiet.
        for (int i = 0; i < kRounds; ++i) list->member(7)->setNormValue((i % 10) / 10.0); // "1OGain"
    });
    std::thread editor([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Writes the filter's other source directly, so both factors of the product change
            // from different threads at once.
            RealChange change(collector->getParam(CString("plugin.modMain.modOrlanCompressor.punch")), 0, 0,
                              {double(i % 7) / 10.0});
            change.change.origin = nullptr;
            collector->getParam(CString("plugin.modMain.modOrlanCompressor.punch"))
                ->applyChange(change.change, nullptr, {});
        }
    });
    std::thread display([&] {
        // The texts are thrown away; this thread is there to read the exports while the others
        // write them.
        for (int i = 0; i < kRounds; ++i) {
            (void)list->member(9)->formatCurrentValue();
            (void)list->member(7)->parseNormValue(CString("100"));
        }
    });
    std::thread audio([&] {
        for (int i = 0; i < kRounds; ++i) collector->processChanges(double(i));
    });
    // All four threads must have ended before the values and the recorded notices are read below,
    // since those reads take no lock.
    automation.join();
    editor.join();
    display.join();
    audio.join();

    // The destination is the product of the final sources, and the host heard it last unlocked.
    const double product =
        outgain->values.row(0)[0] *
        collector->getParam(CString("plugin.modMain.modOrlanCompressor.punch"))->values.row(0)[0];
    // How the threads interleave is open, so only the end state is checked. The last sets are
    // fixed: 299 % 10 = 9 gives outgain 0.9 normalised, and 299 % 7 = 5 gives punch 0.5.
    EXPECT_DOUBLE_EQ(feedback->values.row(0)[0], product);
    EXPECT_DOUBLE_EQ(list->member(9)->lastNormValue(), norm(feedback, product));
    for (const std::string& notice : host.notices)
        ASSERT_EQ(notice.find("locked"), std::string::npos) << notice;
}
