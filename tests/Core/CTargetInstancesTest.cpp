// The reference types of the library's own classes, held as holders hold them: a timer that is only
// listened to, and a shared attribute named by an attribute.
#include "Core/CSharedAttribute.h"
#include "Core/CTimer.h"

#include "CTargetTestSupport.h"

using namespace tml;
using namespace tml::targettest;

namespace {

// Binds its timer ".store-timer" in initChilds and listens to its ticks (missing timer reported);
// names its shared attribute by "shared-attribute".
class TTimerHolder : public CObject {
    TML_OBJECT_CLASS(TTimerHolder)

public:
    CTarget<CTimer*> timer;
    CTarget<CSharedAttribute*> sharedAttribute;
    int ticks = 0;

    CErrorList* initChilds() override {
        TML_CHECK(CObject::initChilds());
        timer.init(this, CString(".store-timer"), CString::empty(), nullptr, CString::empty());
        timer.setReportMissing(true);
        timer.listen(CString("tick"), CString("store-timer"));
        sharedAttribute.init(this, CString::empty(), CString::empty(), nullptr, CString("shared-attribute"));
        return nullptr;
    }
    CErrorList* onStoreTimer() {
        ++ticks;
        return nullptr;
    }
    static void describe(CClassBinder<TTimerHolder>& binder) {
        TML_BIND_EVENT(binder, "store-timer", onStoreTimer);
    }
};

const CClassTagEntry* holderRows() {
    static const CClassTagEntry rows[] = {
        classRow<TTimerHolder>("test:timer-holder"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class TargetInstancesTest : public TargetUiTest {
protected:
    const CClassTagEntry* extraRows() const override { return holderRows(); }
};

} // namespace

TEST_F(TargetInstancesTest, ATimerReferenceCarriesTheTicksOfWhateverTimerHasItsName) {
    CObject* ui = makeTree();
    auto* holder = add<TTimerHolder>(ui, "test:timer-holder", "h", {});
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(utf8(holder->timer.fullName()), "ui.h.store-timer");

    CTimer* timer = add<CTimer>(holder, "core:timer", "store-timer", {{"fps", "60"}});
    ASSERT_NE(timer, nullptr);
    loop->advance(10);
    loop->pump();
    EXPECT_EQ(holder->ticks, 1);

    // A replacement under the same name is heard as well; the old one is gone with its ticks.
    CObject::destroyTree(timer);
    timer = add<CTimer>(holder, "core:timer", "store-timer", {{"interval", "0.02"}});
    loop->advance(20);
    loop->pump();
    EXPECT_EQ(holder->ticks, 2);
}

TEST_F(TargetInstancesTest, ASharedAttributeReferenceFindsOnlySharedAttributes) {
    CObject* ui = makeTree();
    auto* holder = add<TTimerHolder>(ui, "test:timer-holder", "h", {{"shared-attribute", "ui.volume"}});
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->sharedAttribute.resolve(), nullptr);

    // Made without its lifecycle, so that no store is touched.
    CObject* made = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(made, CString("core:shared-attribute"), CString("volume"), false)),
              "");
    auto* shared = dynamic_cast<CSharedAttribute*>(made);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(holder->sharedAttribute.get(), shared);

    CObject::destroyTree(made);
    add(ui, "test:view", "volume", {});
    EXPECT_EQ(holder->sharedAttribute.resolve(), nullptr);
}
