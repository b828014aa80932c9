// The teardown of bound views: a reference's reset withdraws exactly its own subscriptions and
// leaves it as a new one, and a level meter destroyed while its group selector lives is reached
// by none of the selector's later "group-change" events, and does not touch its listeners, which
// are gone before it.
#include "UI/Controls/GroupControlsTestSupport.h"
#include "UI/Meters/MeterTestSupport.h"

#include <string>

namespace tml::boundviewteardowntest {

using namespace tml::groupcontrolstest;

using TargetResetTest = GroupControlsTestBase;

// Every field of a reset reference is as in a new one.
void expectFresh(const CTarget<CParamGroupSelector*>& reference) {
    EXPECT_EQ(reference.owner(), nullptr);
    EXPECT_EQ(reference.receiver(), nullptr);
    EXPECT_TRUE(reference.attrName().isEmpty());
    EXPECT_TRUE(reference.fixedPath().isEmpty());
    EXPECT_TRUE(reference.changeEvent().isEmpty());
    EXPECT_TRUE(reference.fullName().isEmpty());
    EXPECT_EQ(reference.cachedTarget(), nullptr);
    EXPECT_FALSE(reference.reportMissing());
    EXPECT_FALSE(reference.followsViewArea());
    EXPECT_EQ(reference.listenMap().count(), 0);
}

TEST_F(TargetResetTest, ResetWithdrawsExactlyTheReferencesSubscriptionAndBindsAgain) {
    TestEventCounter* owner = countEvents(groupList, "values-changed");
    CTarget<CParamGroupSelector*> reference;
    reference.init(owner, CString("ui.groupsel"), CString("count"), nullptr, CString());
    reference.setReportMissing(true);
    reference.listen(CString("group-change"), CString("count"));
    EXPECT_EQ(reference.resolve(), groupSelector);
    const int bound = owner->count; // the change notice of the binding
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(2)), "");
    EXPECT_EQ(owner->count, bound + 1);

    reference.reset();
    expectFresh(reference);
    EXPECT_EQ(owner->count, bound + 1); // no change notice
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(3)), "");
    EXPECT_EQ(owner->count, bound + 1);
    // The owner's own subscription to the group list stays.
    setTexts(groupList, {";1"});
    EXPECT_EQ(owner->count, bound + 2);

    // A second reset is the first one's equal.
    reference.reset();
    expectFresh(reference);
    setTexts(groupList, {";2"});
    EXPECT_EQ(owner->count, bound + 3);

    // Bound again as a new reference.
    reference.init(owner, CString("ui.groupsel"), CString(), nullptr, CString());
    reference.listen(CString("group-change"), CString("count"));
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(4)), "");
    EXPECT_EQ(owner->count, bound + 4);
    EXPECT_EQ(reference.resolve(), groupSelector);
}

TEST_F(TargetResetTest, AnUnboundReferenceWithdrawsNothingAndForgetsItsEvents) {
    TestEventCounter* owner = countEvents(groupSelector, "group-change");
    CTarget<CParamGroupSelector*> reference;
    reference.listen(CString("group-change"), CString("count"));
    ASSERT_EQ(reference.listenMap().count(), 1);
    reference.reset();
    expectFresh(reference);
    // The owner's subscription, made under the same sender and event, still delivers.
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(1)), "");
    EXPECT_EQ(owner->count, 1);
}

using MeterTeardownTest = metertest::MeterTestBase;

TEST_F(MeterTeardownTest, ADestroyedMeterHearsNoGroupChangeAndLeavesItsListenersAlone) {
    auto* meter = find<CLevelMeterBase>("meter");
    auto* selector = find<CParamGroupSelector>("groupsel");
    ASSERT_TRUE(meter && selector);
    TestEventCounter* witness = countEvents(selector, "group-change");

    // Destroyed outside the tree's teardown (no deinit), so that only the meter's destructor
    // withdraws its subscription; its children, the listener among them, go first, as in a
    // teardown, and leave the meter's list of listeners pointing at freed objects.
    while (meter->childCount() > 0) CObject::destroyTree(meter->child(meter->childCount() - 1));
    ASSERT_EQ(meter->listeners.count(), 1);
    meter->detach();
    delete meter;

    // Under the address sanitizer a delivery to the meter, or a use of a listener by its
    // destructor, is a use after free.
    ASSERT_EQ(takeMessage(selector->setGroupIndex(2)), "");
    EXPECT_EQ(witness->count, 1);

    // A meter torn down with its tree is not reached either.
    auto* owner = find<CObject>("owner");
    ASSERT_NE(owner, nullptr);
    CObject::destroyTree(owner);
    ASSERT_EQ(takeMessage(selector->setGroupIndex(3)), "");
    EXPECT_EQ(witness->count, 2);
}

} // namespace tml::boundviewteardowntest
