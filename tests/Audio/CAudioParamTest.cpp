// The change road of a run-time parameter: widening, undo capture, queueing, broadcast, host
// notices after the lock, infos and their revision, preset selectors and preset-name links.
#include "ParamTestSupport.h"

#include <iterator>
#include <set>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Follows a change through a parameter from applyChange to the stored row, the undo data, the
// listeners' queues, the bridges and the host. Each test defines its parameters and attaches
// recorders before making the change, since these see just what happens after they are attached.
// Other tests cover what surrounds that path: how an info is installed and outdates older changes,
// how a selector is tied to its registry, how linked preset names follow an edit, and how bindings
// are handed out and taken back.
class ParamTest : public ParamTestBase {};

// Values 10, 20, 30 as template and group 0; group 1 holds 1, group 2 holds 5.
CAudioParamInfo levelInfo() {
    return makeInfo("level", 1, {{10, 20, 30}, {1}, {5}});
}

} // namespace

TEST_F(ParamTest, AChangeBeyondTheGroupIsWidenedOnceAndCapturedQueuedAndBroadcastOnce) {
    // The first three fields describe the change; the others are the expected broadcast, the row
    // afterwards and the row the undo data must hold from before.
    struct Case {
        int32_t group;
        int32_t first;
        std::vector<double> values;
        std::string broadcast;
        std::vector<double> row;
        std::vector<double> before;
    };
    // In the first case group 2 has one element and the change starts at 3, so it is widened to
    // start at element 1 with four values: 20 and 30 from the template, then 7 and 8.
    const Case cases[] = {
        // Group 2 holds one element: elements 1 and 2 come from the template.
        {2, 3, {7, 8}, "g2 f1 n4 20 30 7 8", {5, 20, 30, 7, 8}, {5}},
        // A group that does not exist yet is widened from element 0.
        {4, 2, {9}, "g4 f0 n3 10 20 9", {10, 20, 9}, {}},
        // Inside the group: unchanged.
        {0, 1, {21}, "g0 f1 n1 21", {10, 21, 30}, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broadcast);
        CAudioParam* param = define(levelInfo(), (std::string("level") + std::to_string(c.group)).c_str());
        RecordingBridge bridge(collector, param);
        deliver();
        TestModule module;
        module.binding = collector->addParamListener(param, &module.queue, &module.storage, &module.dirty,
                                                     c.group, -1, 0.0);
        // Drops whatever binding the module has queued, so that the count at the end covers the
        // change alone.
        module.queue.clear();

        CAudioParamUndoData undo(CString("edit"), false, -1);
        CAudioParamChangeContext context;
        context.undoData = &undo;
        RealChange change(param, c.group, c.first, c.values);
        param->applyChange(change.change, nullptr, context);

        EXPECT_EQ(bridge.lines(), std::vector<std::string>{c.broadcast});
        EXPECT_EQ(rowOf(param->values, c.group), c.row);
        // One group is captured even in the second case, where the change to group 4 also skips
        // over the absent group 3.
        ASSERT_EQ(undo.groupCount(), 1);
        const CAudioParamUndoValues* captured = undo.entries.find(*param->name)->value().groups[0];
        // The row from before is the one without the filled-in elements, so undoing also takes
        // back the widening. For a group that did not exist it is empty.
        EXPECT_EQ(std::vector<double>(captured->before.begin(), captured->before.end()), c.before);
        EXPECT_EQ(std::vector<double>(captured->after.begin(), captured->after.end()), c.row);
        deliver(1.0);
        // The filled-in elements travel in the same record as the changed ones; a second record
        // would mean that the filling was queued separately.
        EXPECT_EQ(module.records().size(), 1u);
    }
}

TEST_F(ParamTest, ARedefinitionIsNeverWidened) {
    CAudioParam* param = define(levelInfo());
    RecordingBridge bridge(collector, param);
    CAudioParamFormat format = param->values.format();
    // kRedefine stands in the place of a group index and shows up as g9999 in the broadcast. The
    // two values replace the whole storage, so the template's third element is not filled in and
    // groups 1 and 2 disappear.
    TestChange change(CAudioParamChange::kRedefine, 0, {1, 2}, true, format);
    param->applyChange(change.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(bridge.lines(), std::vector<std::string>{"g9999 f0 n2 1 2"});
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(param->values.groupCount(), 1);
}

TEST_F(ParamTest, HostNoticesGoOutAfterTheOutermostReleaseOfTheControlLock) {
    CAudioParam* param = define(levelInfo());
    RecordingHost host(&collector->controlLock);
    // The 3 is the index under which the host hears of this parameter, and appears before the
    // equals sign in its notices.
    DeferringBridge exported(collector, param, &host, 3);

    // A change of its own: the notice comes after its lock was left.
    RealChange first(param, 0, 0, {1});
    param->applyChange(first.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(host.notices, std::vector<std::string>{"3=1.000000"});

    // Nested changes under one outermost scope: nothing until it is released, then in order.
    host.notices.clear();
    {
        // Passing this scope to applyChange makes both changes share it, so their notices gather
        // there until it is released.
        CAudioParamLockScope outer(nullptr, &collector->controlLock, false);
        RealChange a(param, 0, 0, {2});
        RealChange b(param, 0, 1, {3});
        param->applyChange(a.change, &outer, CAudioParamChangeContext());
        param->applyChange(b.change, &outer, CAudioParamChangeContext());
        EXPECT_TRUE(host.notices.empty());
        // Released by hand, so the notices can be checked while the scope object still exists.
        outer.release();
        EXPECT_EQ(host.notices, (std::vector<std::string>{"3=2.000000", "3=3.000000"}));
    }

    // A caller that holds the control lock around several changes with scopes of their own: the
    // notices wait for its release.
    host.notices.clear();
    {
        // Here the changes get no scope and open their own inside the guard. The end of an inner
        // scope is not the outermost release, so it must not send anything.
        CAudioControlLockGuard guard(collector->controlLock);
        RealChange a(param, 0, 0, {4});
        param->applyChange(a.change, nullptr, CAudioParamChangeContext());
        param->resetToDefault(0, 0, nullptr, CAudioParamChangeContext(), false);
        EXPECT_TRUE(host.notices.empty());
    }
    // The reset brings element 0 back to its default of 10, and its notice follows that of the
    // change, in the order of the calls.
    EXPECT_EQ(host.notices, (std::vector<std::string>{"3=4.000000", "3=10.000000"}));

    // The audio side takes no control lock and sends its notices when its scope ends.
    host.notices.clear();
    CAudioParamChangeContext audio;
    // With deliverNow set the change does not wait for a release of the control lock, as there is
    // none to come on this side.
    audio.deliverNow = true;
    RealChange c(param, 0, 0, {5});
    param->applyChange(c.change, nullptr, audio);
    EXPECT_EQ(host.notices, std::vector<std::string>{"3=5.000000"});
    // Unless its thread holds the control lock: then they wait for it.
    host.notices.clear();
    {
        CAudioControlLockGuard guard(collector->controlLock);
        // The same change is applied again and is announced again, although the value is already
        // 5.
        param->applyChange(c.change, nullptr, audio);
        EXPECT_TRUE(host.notices.empty());
    }
    EXPECT_EQ(host.notices, std::vector<std::string>{"3=5.000000"});
}

TEST_F(ParamTest, UndoDisabledChangesAreAppliedButNotCaptured) {
    CAudioParamInfo info = levelInfo();
    // The undo object is still passed in below, so it is this flag alone that keeps the change out
    // of it.
    info.isUndoDisabled = true;
    CAudioParam* param = define(info);
    RecordingBridge bridge(collector, param);
    CAudioParamUndoData undo(CString("edit"), false, -1);
    CAudioParamChangeContext context;
    context.undoData = &undo;
    RealChange change(param, 0, 0, {4});
    param->applyChange(change.change, nullptr, context);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{4, 20, 30}));
    EXPECT_EQ(bridge.lines().size(), 1u);
    EXPECT_EQ(undo.groupCount(), 0);
}

TEST_F(ParamTest, AnInfoIsInstalledOnlyWhenItsNameOrShapeDiffersAndRaisesTheRevisionByOne) {
    CAudioParam* param = define(levelInfo());
    EXPECT_TRUE(param->info.valid);
    EXPECT_EQ(param->info.format.revision, 1);
    EXPECT_EQ(rowOf(param->values, 1), std::vector<double>{1});
    EXPECT_EQ(rowOf(param->defaults, 2), std::vector<double>{5});

    // The name and shape are those already installed, so the info is ignored along with its new
    // default of 99, and the revision stays at 1.
    CAudioParamInfo sameShape = makeInfo("level", 1, {{99}});
    param->setInfo(sameShape, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(param->info.format.revision, 1);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{10, 20, 30}));

    // Going from 1 to 2 in the second argument changes the shape. The info is installed, its row
    // replaces the values, and the revision rises in both the info and the storage.
    param->setInfo(makeInfo("level", 2, {{1, 2}}), nullptr, CAudioParamChangeContext());
    EXPECT_EQ(param->info.format.revision, 2);
    EXPECT_EQ(param->values.format().revision, 2);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{1, 2}));

    // A change of the old revision no longer fits.
    CAudioParamFormat old = param->values.format();
    old.revision = 1;
    TestChange stale(0, 0, {7, 7}, false, old);
    param->applyChange(stale.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{1, 2}));
}

TEST_F(ParamTest, ASelectorParameterTellsItsRegistryOfEveryChange) {
    // The registry has to exist before the selector is defined, because the info's registry name
    // is looked up at that time.
    TestRegistry* registry = add<TestRegistry>(root, "test:registry", "reg");
    ASSERT_NE(registry, nullptr);
    CAudioParamInfo info = makeInfo("selector", 1, {{0}});
    info.registryName = CString("^reg");
    CAudioParam* selector = define(info);
    EXPECT_EQ(selector->presetSelector, registry);
    RealChange change(selector, 0, 0, {2});
    selector->applyChange(change.change, nullptr, CAudioParamChangeContext());
    // The first entry comes from defining the parameter, which counts as a change of 9999, and the
    // second from the change to group 0.
    EXPECT_EQ(registry->selections, (std::vector<int32_t>{9999, 0}));

    CAudioParamInfo wide = makeInfo("wide", 2, {{0, 0}});
    wide.registryName = CString("^reg");
    // The registry is found, but a parameter of shape 2 is not accepted as a selector. An unknown
    // registry name, as below, also leaves the pointer null, and in both cases the parameter is
    // still defined.
    EXPECT_EQ(define(wide)->presetSelector, nullptr);
    CAudioParamInfo missing = makeInfo("missing", 1, {{0}});
    missing.registryName = CString("^nothing");
    EXPECT_EQ(define(missing)->presetSelector, nullptr);
}

TEST_F(ParamTest, TextsAreSetReadAndLinkedPresetNamesBecomeUser) {
    CAudioParam* source = define(levelInfo());
    CAudioParam* named = define(makeTextInfo("name-a", {"Preset A"}));
    CAudioParam* user = define(makeTextInfo("name-b", {"User"}));
    CAudioParam* lower = define(makeTextInfo("name-c", {"user"}));
    // The three links cover a name to be replaced, one that already reads "User" and one that
    // differs from it just in case.
    source->presetNameLinks.add(named);
    source->presetNameLinks.add(user);
    source->presetNameLinks.add(lower);
    RecordingBridge userBridge(collector, user);

    EXPECT_EQ(utf8(named->getStringValue(0, 0)), "Preset A");
    EXPECT_EQ(utf8(named->getStringValue(3, 5)), "Preset A"); // the template beyond the row
    EXPECT_EQ(utf8(source->getStringValue(0, 0)), "");        // not a string parameter

    source->setPresetNamesToUser(0, nullptr);
    EXPECT_EQ(utf8(named->getStringValue(0, 0)), "User");
    // The comparison respects case, so "user" is rewritten as "User".
    EXPECT_EQ(utf8(lower->getStringValue(0, 0)), "User");
    // A name that already matches is left alone, which spares its listeners a broadcast without
    // news.
    EXPECT_TRUE(userBridge.lines().empty());

    named->setStringValue(1, 0, CString("Other"), nullptr, nullptr, nullptr);
    EXPECT_EQ(utf8(named->getStringValue(1, 0)), "Other");
    EXPECT_EQ(textsOf(named->values, 1), std::vector<std::string>{"Other"});
}

TEST_F(ParamTest, BindingsStopAtTheirBoundAndAReleasedOneIsTakenAgain) {
    CAudioParam* param = define(levelInfo());
    constexpr int kBound = CAudioParam::kMaxBindingBlocks * CAudioParam::kBindingBlockSize;
    std::set<CAudioParamBinding*> taken;
    for (int i = 0; i < kBound; ++i) {
        CAudioParamBinding* binding = param->takeBinding();
        ASSERT_NE(binding, nullptr) << i;
        EXPECT_EQ(binding->param, param);
        taken.insert(binding);
    }
    // A set keeps one copy of equal pointers, so reaching the full bound proves that no binding
    // was handed out twice.
    EXPECT_EQ(int(taken.size()), kBound);
    EXPECT_EQ(param->takeBinding(), nullptr);

    // The set is ordered by address, so this is a binding from the middle of the addresses, not
    // the one taken halfway through the loop.
    CAudioParamBinding* released = *std::next(taken.begin(), kBound / 2);
    param->releaseBinding(released);
    // With all the others in use, the released binding is the one free place, so the same pointer
    // must come back and the next request must fail again.
    EXPECT_EQ(param->takeBinding(), released);
    EXPECT_EQ(param->takeBinding(), nullptr);
    // The binding taken again is still in the set, so this loop releases each one once, after
    // which the parameter lists no bindings.
    for (CAudioParamBinding* binding : taken) param->releaseBinding(binding);
    EXPECT_EQ(param->bindings(), nullptr);
}
