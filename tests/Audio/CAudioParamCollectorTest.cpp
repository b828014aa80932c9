// The parameter collector: parameters by name, registries, the remap table, pending changes and
// their delivery to the parameters and the modules bound to them.
#include "ParamTestSupport.h"

using namespace tml;
using namespace tml::audiotest;

namespace {

// Adds nothing to its base and only gives these tests a suite name of their own.
class CollectorTest : public ParamTestBase {};

// Real values of element size 1 throughout, so in the table below just the two flags of the format
// vary.
CAudioParamFormat ruleFormat(bool singleGroup, bool singleElement) {
    CAudioParamFormat format = formatOf(1, CAudioParamFormat::kReal);
    format.isSingleGroup = singleGroup;
    format.isSingleElement = singleElement;
    return format;
}

} // namespace

// The rule needs only the fields of the change and the binding, so it is tested without a
// collector.
TEST(ParamDeliveryRule, DecidesWhichBindingsAChangeReaches) {
    struct Row {
        int32_t group, first, count;
        bool resize, singleGroup, singleElement;
        int32_t bindingGroup, bindingElement;
        bool reaches;
    };
    // A binding's -1 stands for all groups or all elements. The range is half open: first 0 and
    // count 2 reach elements 0 and 1, not 2. With resize the same change does reach 2, as it
    // decides whether that element still exists. In a single-group or single-element parameter,
    // index 0 speaks for every binding, so a module bound to element 4 must hear of element 0.
    const Row rows[] = {
        {3, 0, 1, false, false, false, 1, -1, false},  // another group
        {1, 0, 1, false, false, false, 1, -1, true},   // its group
        {1, 0, 1, false, false, false, -1, -1, true},  // all groups
        {0, 0, 1, false, true, false, 2, -1, true},    // group 0 of a single-group parameter
        {1, 0, 1, false, true, false, 2, -1, false},   // another group of it
        {9999, 0, 1, false, false, false, 5, 7, true}, // a redefinition reaches everyone
        {1, 0, 2, true, false, false, 1, 2, true},     // resizing: every element from its first on
        {1, 0, 2, false, false, false, 1, 2, false},   // elements 0 and 1 only
        {1, 1, 2, false, false, false, 1, 2, true},    // elements 1 and 2
        {1, 3, 1, true, false, false, 1, 2, false},    // starts after the element
        {1, 0, 1, false, false, true, 1, 4, true},     // element 0 of a single-element parameter
        {1, 1, 1, false, false, true, 1, 4, false},    // element 1 of it
    };
    for (const Row& row : rows) {
        CAudioParamChange change;
        // No values are set: whether a binding is reached does not depend on them.
        change.group = row.group;
        change.firstElement = row.first;
        change.elementCount = row.count;
        change.resize = row.resize;
        change.format = ruleFormat(row.singleGroup, row.singleElement);
        CAudioParamBinding binding;
        binding.group = row.bindingGroup;
        binding.element = row.bindingElement;
        EXPECT_EQ(binding.accepts(change), row.reaches)
            << "change g" << row.group << " f" << row.first << " n" << row.count << " binding g"
            << row.bindingGroup << " e" << row.bindingElement;
    }
}

TEST_F(CollectorTest, AModuleThatBindsLateGetsTheAudioSideRowsFirstThenTheBlocksRecords) {
    // Two groups with rows of different length: {1, 2} in group 0 and {3} in group 1.
    CAudioParam* param = define(makeInfo("gain", 1, {{1, 2}, {3}}));
    deliver(0.0); // the info's rows reach the block
    // Sets element 1 of group 0 to 5. The row on the audio side still reads {1, 2} until a later
    // delivery folds this in.
    RealChange change(param, 0, 1, {5});
    param->applyChange(change.change, nullptr, CAudioParamChangeContext());
    deliver(2.5); // folds the info's rows, delivers the change at 2.5

    TestModule module;
    module.binding =
        collector->addParamListener(param, &module.queue, &module.storage, &module.dirty, -1, -1, 2.5);
    ASSERT_NE(module.binding, nullptr);
    EXPECT_TRUE(module.dirty);
    // The rows carry time -1, ahead of any block, so the module first gets the state as it was and
    // then the change of this block on top. Without the rows it would know element 1 only; without
    // the record it would miss the 5.
    EXPECT_EQ(module.records(), (std::vector<std::string>{"t-1 g0 f0 n2", "t-1 g1 f0 n1", "t2.5 g0 f1 n1"}));
    EXPECT_TRUE(module.storage.isDefined());
    EXPECT_EQ(module.storage.templateElementCount(), 2);

    // A module of group 1 gets that row only, and not the group 0 change.
    TestModule second;
    collector->addParamListener(param, &second.queue, &second.storage, &second.dirty, 1, -1, 2.5);
    EXPECT_EQ(second.records(), std::vector<std::string>{"t-1 g1 f0 n1"});

    // The next delivery stamps its records with its block start and reaches the matching modules.
    RealChange later(param, 1, 0, {8});
    param->applyChange(later.change, nullptr, CAudioParamChangeContext());
    deliver(4.0);
    // Both modules get this one: the second is bound to group 1, the first to all groups.
    EXPECT_EQ(second.records().back(), "t4 g1 f0 n1");
    EXPECT_EQ(module.records().back(), "t4 g1 f0 n1");
    // The change of 2.5 was folded in by the delivery at 4.0, which turned {1, 2} into {1, 5}. The
    // new change concerns group 1 and does not show in this row.
    EXPECT_EQ(rowOf(param->audioValues, 0), (std::vector<double>{1, 5}));
    collector->removeParamListener(second.binding);
}

TEST_F(CollectorTest, PendingChangesMergeOnlyWhileProcessingIsSuspended) {
    // The parameter's name depends on the pass, so the second pass starts with a new parameter and
    // not with the values left by the first.
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "suspended");
        CAudioParam* param = define(makeInfo(active ? "a" : "s", 1, {{0}, {0}}));
        deliver();
        TestModule module;
        collector->addParamListener(param, &module.queue, &module.storage, &module.dirty, 1, -1, 0.0);
        // Binding has just queued the current row for the module. It is dropped here so that the
        // count below covers the two changes alone.
        module.queue.clear();
        env->isActive = active;
        // Both changes set the same element of the same group with nothing between them, so they
        // could be merged in either pass and only the active flag decides.
        RealChange first(param, 1, 0, {1});
        RealChange second(param, 1, 0, {2});
        param->applyChange(first.change, nullptr, CAudioParamChangeContext());
        param->applyChange(second.change, nullptr, CAudioParamChangeContext());
        deliver();
        ASSERT_EQ(module.records().size(), active ? 2u : 1u);
        // However many records there are, the last one has to end with the later value.
        EXPECT_EQ(module.queue.tail()->record->change().values[0], 2.0);
        env->isActive = false;
    }
}

TEST_F(CollectorTest, ARedefinitionStandsBetweenChangesThatWouldMerge) {
    CAudioParam* param = define(makeInfo("p", 1, {{0}, {0}}));
    deliver();
    TestModule module;
    collector->addParamListener(param, &module.queue, &module.storage, &module.dirty, -1, -1, 0.0);
    module.queue.clear();
    RealChange before(param, 1, 0, {1});
    param->applyChange(before.change, nullptr, CAudioParamChangeContext());
    // Carries the parameter's current format, so the redefinition itself is what stands in the way
    // and not a new revision or element size.
    TestChange redefine(CAudioParamChange::kRedefine, 0, {0}, true, param->values.format());
    param->applyChange(redefine.change, nullptr, CAudioParamChangeContext());
    // The second redefinition right after the first shows that two of them do not merge with each
    // other either.
    param->applyChange(redefine.change, nullptr, CAudioParamChangeContext());
    RealChange after(param, 1, 0, {2});
    param->applyChange(after.change, nullptr, CAudioParamChangeContext());
    deliver();
    // Four changes, four records. Had the last change joined the first, its 2 would come before
    // the redefinitions and be lost to the modules that apply them in order.
    EXPECT_EQ(module.records(),
              (std::vector<std::string>{"t0 g1 f0 n1", "t0 g9999 f0 n1", "t0 g9999 f0 n1", "t0 g1 f0 n1"}));
}

TEST_F(CollectorTest, ABatchJoinsThePendingChangesAndIsLeftEmpty) {
    CAudioParam* param = define(makeInfo("p", 1, {{0}}));
    deliver();
    TestModule module;
    collector->addParamListener(param, &module.queue, &module.storage, &module.dirty, 0, -1, 0.0);
    module.queue.clear();
    CAudioParamChangeQueue batch;
    CAudioParamChangeContext context;
    // With a batch in the context, applyChange puts the change there and not among the collector's
    // pending changes. The batch belongs to the caller and must outlive the call.
    context.batch = &batch;
    RealChange a(param, 0, 0, {1});
    param->applyChange(a.change, nullptr, context);
    EXPECT_FALSE(batch.isEmpty());
    deliver();
    EXPECT_TRUE(module.records().empty()); // not submitted yet
    // Moves the content over, so the same batch can be filled again without repeating old changes.
    collector->submitChanges(batch);
    EXPECT_TRUE(batch.isEmpty());
    deliver(1.0);
    // The time is that of the delivery that came after submitting, not of the earlier one at which
    // the change was still held back.
    EXPECT_EQ(module.records(), std::vector<std::string>{"t1 g0 f0 n1"});
}

TEST_F(CollectorTest, ChangesDeliveredAtOnceReachTheBlockAndAreFoldedAtTheNextDelivery) {
    // The parameter exists from its name alone and has no info yet, so the module is bound before
    // the parameter is defined.
    CAudioParam* param = collector->getParam(CString("meter"));
    TestModule module;
    collector->addParamListener(param, &module.queue, &module.storage, &module.dirty, 0, -1, 0.0);
    CAudioParamChangeContext now;
    now.deliverNow = true;
    now.time = 3.0;
    param->setInfo(makeInfo("meter", 1, {{0.5}}), nullptr, now);
    // setInfo reaches the module as a redefinition, group 9999, with the context's time 3. No
    // deliver has run since, so the record came directly from the call.
    EXPECT_EQ(module.records(), std::vector<std::string>{"t3 g9999 f0 n1"});
    RealChange other(collector->getParam(CString("other")), 0, 0, {});
    // Puts a change of an unrelated parameter among the pending ones. The meter has none of its
    // own there, yet the next delivery must fold what it got at once.
    collector->getParam(CString("other"))->applyChange(other.change, nullptr, CAudioParamChangeContext());
    deliver(4.0);
    EXPECT_EQ(rowOf(param->audioValues, 0), std::vector<double>{0.5});
}

TEST_F(CollectorTest, TheAudioThreadsOwnChangesAreFoldedEveryBlockWithNothingPending) {
    CAudioParam* param = collector->getParam(CString("meter"));
    CAudioParamChangeContext now;
    now.deliverNow = true;
    param->setInfo(makeInfo("meter", 1, {{0.0}}), nullptr, now);
    deliver();
    // Each round makes one change at once and then runs one delivery with an empty pending queue.
    // If folding waited for pending changes, blockChanges would grow by one entry per block.
    for (int block = 1; block <= 100; ++block) {
        RealChange level(param, 0, 0, {double(block)});
        param->applyChange(level.change, nullptr, now);
        deliver(double(block));
        EXPECT_TRUE(param->blockChanges.isEmpty()) << "block " << block;
    }
    EXPECT_EQ(rowOf(param->audioValues, 0), std::vector<double>{100.0});
}

TEST_F(CollectorTest, ParametersAreMadeOnceAndOfferedToTheRegistriesWhenTheCollectorStarts) {
    // The number given here sets the order in the collector: 24 comes first although it was added
    // second, and the two with 15 keep the order in which they were added.
    TestRegistry longer("long", 24, false, "");
    TestRegistry firstShort("first", 15, false, "");
    TestRegistry secondShort("second", 15, false, "");
    collector->addRegistry(&firstShort);
    collector->addRegistry(&longer);
    collector->addRegistry(&secondShort);
    ASSERT_EQ(collector->registries().count(), 3);
    EXPECT_EQ(collector->registries()[0], &longer);
    EXPECT_EQ(collector->registries()[1], &firstShort);
    EXPECT_EQ(collector->registries()[2], &secondShort);
    EXPECT_EQ(collector->findRegistry(CString("second")), &secondShort);
    EXPECT_EQ(collector->findRegistry(CString("none")), nullptr);

    // Both of these match band.low.gain, but a name goes to just one of them: the inner registry
    // with 10 is preferred to the outer one with 5. The registries made with false do not get such
    // a name at all.
    TestRegistry outer("outer", 5, true, "band.");
    TestRegistry inner("inner", 10, true, "band.low.");
    collector->addRegistry(&outer);
    collector->addRegistry(&inner);

    // Before the start a parameter is made and remembered but offered to nobody, which is why the
    // inner registry is still empty below.
    CAudioParam* early = collector->getParam(CString("band.low.gain"));
    EXPECT_EQ(collector->getParam(CString("band.low.gain")), early);
    EXPECT_TRUE(inner.bound.empty());
    collector->start();
    // A second start must change nothing: one name bound and one round of initial presets, not
    // two.
    collector->start();
    EXPECT_EQ(inner.bound, std::vector<std::string>{"band.low.gain"});
    EXPECT_TRUE(outer.bound.empty());
    EXPECT_TRUE(longer.bound.empty());
    EXPECT_EQ(longer.initialPresets, 1);

    // Once started, the collector offers a new parameter as soon as it is made. This name matches
    // the outer registry only.
    collector->getParam(CString("band.high.gain"));
    EXPECT_EQ(outer.bound, std::vector<std::string>{"band.high.gain"});
    // Belongs to neither band registry, so it goes to the others, and to more than one of them.
    collector->getParam(CString("output"));
    EXPECT_EQ(longer.bound, std::vector<std::string>{"output"});
    EXPECT_EQ(secondShort.bound, std::vector<std::string>{"output"});

    collector->removeRegistry(&longer);
    // Removing a registry that is no longer there has no effect: five less one leaves four.
    collector->removeRegistry(&longer);
    EXPECT_EQ(collector->registries().count(), 4);
    // The registries are locals of this test while the collector belongs to the fixture and lives
    // longer, so they have to be taken out before they go.
    for (TestRegistry* registry : {&firstShort, &secondShort, &outer, &inner})
        collector->removeRegistry(registry);
}

TEST_F(CollectorTest, RemapEntriesAreCountedAndALoopingChainIsAnError) {
    collector->addRemap(CString("a"), CString("b"));
    collector->addRemap(CString("b"), CString("c"));
    CAudioParam* param = nullptr;
    // Follows the chain to its end: a leads to b, b to c, and c has no entry, so c's parameter is
    // the result.
    EXPECT_EQ(takeMessage(collector->getRemappedParam(CString("a"), param)), "");
    EXPECT_EQ(param, collector->getParam(CString("c")));
    EXPECT_TRUE(collector->isParamRemapped(CString("a")));
    EXPECT_FALSE(collector->isParamRemapped(CString("c")));

    // Two processes register the same name: it stays until both give their use back.
    collector->addRemap(CString("a"), CString("b"));
    // Adding the same pair again raises the count of the one entry. The first release brings it
    // down to 1 and keeps it; the second removes it.
    EXPECT_EQ(collector->findRemap(CString("a"))->uses, 2);
    collector->releaseRemap(CString("a"));
    ASSERT_NE(collector->findRemap(CString("a")), nullptr);
    collector->releaseRemap(CString("a"));
    EXPECT_EQ(collector->findRemap(CString("a")), nullptr);

    collector->addRemap(CString("self"), CString("self"));
    // An entry that leads to itself does not count as a remapping here, but resolving the name is
    // still an error.
    EXPECT_FALSE(collector->isParamRemapped(CString("self")));
    EXPECT_EQ(takeMessage(collector->getRemappedParam(CString("self"), param)),
              "Parameter remapping of 'self' loops at 'self'.");
    // param held c's parameter until now, so null shows that a failed lookup clears the result and
    // does not leave an old pointer behind.
    EXPECT_EQ(param, nullptr);
    // A loop over two names: x leads to y and y back to x. Following it must end with an error and
    // not run forever.
    collector->addRemap(CString("x"), CString("y"));
    collector->addRemap(CString("y"), CString("x"));
    EXPECT_NE(takeMessage(collector->getRemappedParam(CString("x"), param)), "");
    EXPECT_EQ(param, nullptr);
}

TEST_F(CollectorTest, TheEnvironmentIsRequired) {
    CObject* object = nullptr;
    // The object can be added without its environment. The attribute is checked by init, which is
    // called by hand here.
    ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("bad"), false), nullptr);
    EXPECT_EQ(takeMessage(object->init()), "Object name attribute 'env' cannot be empty.");
    // Setting a path that leads nowhere is accepted; it is looked up in init, so the error appears
    // there.
    ASSERT_EQ(object->setAttribute(CString("env"), CString("^nothing"), false), nullptr);
    EXPECT_NE(takeMessage(object->init()).find("non-existent object '^nothing'"), std::string::npos);
}
