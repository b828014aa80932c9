/*
 * Drives timers in a small object tree with a clock that the test moves by hand, and counts the
 * ticks that reach a listener. The fixture builds the tree and one follower; addTimer hangs a
 * timer below ui and subscribes the follower to it, and advance moves the clock, pumps the loop
 * and returns how many ticks arrived. A tick needs both steps, since a due timer delivers nothing
 * until its thread's loop is pumped. Some tests call the window procedure directly or take the
 * window class away to reach the failure paths.
 */
#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Platform/CWindowRegistry.h"

#include "BridgedTreeTestSupport.h"

#include <thread>

using namespace tml;
using namespace tml::bridgedtest;

namespace {

class TimerTest : public BridgedTreeTest {
protected:
    void SetUp() override {
        BridgedTreeTest::SetUp();
        ui = makeTree();
        follower = add<TFollower>(ui, "test:follower", "follower", {});
    }

    // A timer below "ui" that the follower listens to.
    CTimer* addTimer(const char* name, const std::vector<std::pair<const char*, const char*>>& attributes) {
        CTimer* timer = add<CTimer>(ui, "core:timer", name, attributes);
        // Subscribing goes by full name, so the timer must have its place in the tree first. When
        // add fails there is nothing to listen to and the caller gets the null pointer.
        if (timer) follower->listenObject(timer->fullName(), CString("tick"), CString("on-tick"));
        return timer;
    }

    // Moves the clock and pumps once; the number of ticks the follower heard meanwhile.
    int advance(uint64_t ms) {
        const int before = follower->ticks;
        loop->advance(ms);
        loop->pump();
        return follower->ticks - before;
    }

    CObject* ui = nullptr;
    TFollower* follower = nullptr;
};

TEST_F(TimerTest, RatesGiveTheirPeriodsInWholeMilliseconds) {
    struct Case {
        const char* attribute;
        const char* value;
        uint64_t elapseMs;
    };
    // The rates 60, 40 and 30 have periods of their own (10, 15 and 20 ms). The other positive
    // rates here give 1000 / fps rounded: 45 is 22.2 and becomes 22, 59.999 is 16.67 and becomes
    // 17. An fps that is zero, negative or no number gives 20 ms, a zero or negative interval 33
    // ms, and 12.5 ms rounds up to 13.
    const Case cases[] = {
        {"fps", "60", 10},     {"fps", "40", 15},      {"fps", "30", 20},          {"fps", "50", 20},
        {"fps", "59.999", 17}, {"fps", "25", 40},      {"fps", "45", 22},          {"fps", "0", 20},
        {"fps", "-5", 20},     {"fps", "fast", 20},    {"fps", "true", 20},        {"interval", "0.1", 100},
        {"interval", "0", 33}, {"interval", "-1", 33}, {"interval", "0.0125", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.value);
        CTimer* timer = addTimer("timer", {{c.attribute, c.value}});
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isRunning());
        // One millisecond short of the period nothing may arrive, and the next one brings exactly
        // one tick. The second round shows that the timer repeats with the same period.
        EXPECT_EQ(advance(c.elapseMs - 1), 0);
        EXPECT_EQ(advance(1), 1);
        EXPECT_EQ(advance(c.elapseMs - 1), 0);
        EXPECT_EQ(advance(1), 1);
        CObject::destroyTree(timer);
    }
    EXPECT_EQ(loop->timerCount(), 0);
}

TEST_F(TimerTest, ChangingTheRateRestartsThePhaseButTheSamePeriodKeepsIt) {
    CTimer* timer = addTimer("timer", {{"fps", "30"}});
    EXPECT_EQ(advance(15), 0);
    // 0.02 s is the period of 30 ticks per second: the timer keeps its phase.
    ASSERT_EQ(takeMessage(timer->setAttribute(CString("interval"), CString("0.02"), true)), "");
    ASSERT_EQ(takeMessage(timer->setAttribute(CString("fps"), CString("30"), true)), "");
    // 15 ms had passed before the two attribute calls, so 5 more complete the 20 ms. A restarted
    // phase would put the tick at 35 ms.
    EXPECT_EQ(advance(5), 1);

    // A new period: the next tick comes one new period after the change.
    EXPECT_EQ(advance(10), 0);
    // 10 of the old 20 ms have passed here. They do not count towards the new period: the tick
    // comes 100 ms after this call, not 90.
    ASSERT_EQ(takeMessage(timer->setAttribute(CString("fps"), CString("10"), true)), "");
    EXPECT_DOUBLE_EQ(timer->period(), 0.1);
    EXPECT_EQ(advance(99), 0);
    EXPECT_EQ(advance(1), 1);
    ASSERT_EQ(takeMessage(timer->setAttribute(CString("interval"), CString("0.05"), true)), "");
    EXPECT_EQ(advance(49), 0);
    EXPECT_EQ(advance(1), 1);
    // After several changes of rate there is still one platform timer: a new period replaces the
    // old timer instead of adding another.
    EXPECT_EQ(loop->timerCount(), 1);
}

TEST_F(TimerTest, ATimerWithoutRateStaysIdleUntilOneIsSet) {
    CTimer* timer = addTimer("timer", {});
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->period(), 0.0);
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(advance(1000), 0);

    ASSERT_EQ(takeMessage(timer->setAttribute(CString("fps"), CString("50"), true)), "");
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(advance(19), 0);
    EXPECT_EQ(advance(1), 1);
}

TEST_F(TimerTest, NoTickAfterTheTimerIsFinishedEvenWhenItWasDue) {
    CTimer* timer = addTimer("timer", {{"fps", "60"}});
    const WindowHandle window = timer->window();
    EXPECT_TRUE(CWindowRegistry::isWindow(window));
    EXPECT_EQ(advance(10), 1);

    loop->advance(25); // due twice over, not yet pumped
    ASSERT_EQ(takeMessage(timer->deinit()), "");
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(CWindowRegistry::isWindow(window));
    EXPECT_EQ(advance(100), 0);
    CObject::destroyTree(timer);

    // Destroyed with its tree while due: the same.
    timer = addTimer("timer", {{"interval", "0.05"}});
    loop->advance(60);
    CObject::destroyTree(timer);
    // advance(0) pumps without moving the clock, so a tick left over from the 60 ms would be heard
    // here.
    EXPECT_EQ(advance(0), 0);
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(follower->ticks, 1);
}

TEST_F(TimerTest, TicksComeOnlyFromThePumpOfTheCreatingThread) {
    addTimer("timer", {{"fps", "30"}});
    loop->advance(20);
    int pumped = 0;
    // A loop cannot be pumped by a thread other than its own: the call returns -1 and the due tick
    // stays for the creating thread.
    std::thread([&] { pumped = loop->pump(); }).join();
    EXPECT_EQ(pumped, -1);
    EXPECT_EQ(follower->ticks, 0);
    loop->pump();
    ASSERT_EQ(follower->ticks, 1);
    EXPECT_EQ(follower->tickThreads[0], gettid());

    // A timer made on another thread ticks on that thread's loop; the follower, whose bridge runs
    // on this thread, hears it only when this thread pumps.
    follower->listenObject(CString("ui.worker-timer"), CString("tick"), CString("on-tick"));
    std::thread([&] {
        CHeadlessMessageLoop workerLoop(0);
        // The test thread waits in join while this thread changes the tree, so the two never use
        // it at once. The plain add is enough, because the follower subscribed beforehand on the
        // test thread.
        CTimer* timer = add<CTimer>(ui, "core:timer", "worker-timer", {{"interval", "0.04"}});
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(CWindowRegistry::windowThread(timer->window()), gettid());
        loop->advance(40); // the test thread's loop does not time it
        EXPECT_EQ(loop->timerCount(), 1);
        workerLoop.advance(40);
        EXPECT_EQ(workerLoop.pump(), 1);
        CObject::destroyTree(timer);
    }).join();
    EXPECT_EQ(follower->ticks, 1);
    loop->pump();
    // The first timer became due twice in the 40 ms, yet one pump gives a single tick for it: 1 +
    // 1 + 1 = 3.
    ASSERT_EQ(follower->ticks, 3); // the posted tick, and the test thread's own timer
    EXPECT_EQ(follower->tickThreads[1], gettid());
}

TEST_F(TimerTest, AListenerErrorIsLoggedAndTheTimerKeepsRunning) {
    CTimer* timer = addTimer("timer", {{"fps", "60"}});
    ASSERT_EQ(takeMessage(follower->setAttribute(CString("fail-ticks"), CString("true"), true)), "");
    RecordingLog log;
    // The failing handler still counts its tick, and the error ends in the log instead of stopping
    // later ticks.
    EXPECT_EQ(advance(10), 1);
    EXPECT_TRUE(log.contains("Tick handler of 'ui.follower' failed."));
    EXPECT_EQ(advance(10), 1);
    EXPECT_TRUE(timer->isRunning());
}

TEST_F(TimerTest, AListenerThatDestroysTheTimerAndFailsIsLoggedWithTheTimersName) {
    CTimer* timer = addTimer("timer", {{"fps", "60"}});
    ASSERT_EQ(takeMessage(follower->setAttribute(CString("fail-ticks"), CString("true"), true)), "");
    // The lambda holds timer by reference, so the null check after the pump proves that it ran.
    // The timer is gone when the handler returns, yet the log line must still carry its name.
    follower->duringTick = [&] {
        CObject::destroyTree(timer);
        timer = nullptr;
    };
    RecordingLog log;
    EXPECT_EQ(advance(10), 1);
    ASSERT_EQ(timer, nullptr);
    EXPECT_TRUE(log.contains("Tick handler of 'ui.follower' failed."));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("Sources/Core/CTimer.cpp"), std::string::npos) << log.lines.back();
    EXPECT_NE(log.lines.back().find(" // ui.timer"), std::string::npos) << log.lines.back();
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(advance(100), 0);
}

TEST_F(TimerTest, TheWindowProcedureTicksOnlyForTimerMessagesToATimersWindow) {
    CTimer* timer = addTimer("timer", {});
    EXPECT_EQ(CTimer::timerWindowProc(timer->window(), windowMessage::kClose, 0, 0), 0);
    EXPECT_EQ(follower->ticks, 0);
    EXPECT_EQ(CTimer::timerWindowProc(timer->window(), windowMessage::kTimer, CTimer::kTimerId, 0), 0);
    EXPECT_EQ(follower->ticks, 1);

    // A window of the class whose user data is not set yet.
    const std::string className = utf8(CTimerClass::className().toUTF8());
    const WindowHandle bare = CWindowRegistry::createWindow(className, nullptr);
    ASSERT_NE(bare, 0u);
    EXPECT_EQ(CTimer::timerWindowProc(bare, windowMessage::kTimer, CTimer::kTimerId, 0), 0);
    EXPECT_EQ(follower->ticks, 1);
    CWindowRegistry::destroyWindow(bare);
}

TEST_F(TimerTest, WindowAndTimerFailuresAreReported) {
    // A timer that never got its window cannot set a platform timer.
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(object, CString("core:timer"), CString("bare"), false)), "");
    CTimer* bare = dynamic_cast<CTimer*>(object);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(takeMessage(bare->setAttribute(CString("fps"), CString("30"), true)),
              "Timer creation error " + std::to_string(windowError::kInvalidWindow) + ".");
    EXPECT_FALSE(bare->isRunning());
    // The rate is kept although the platform timer could not be set: the period reads 0.02 while
    // the timer is not running.
    EXPECT_DOUBLE_EQ(bare->period(), 0.02);
    CObject::destroyTree(bare);

    // Without the window class no timer can be made.
    CTimerClass::release();
    CTimer* timer = nullptr;
    EXPECT_EQ(takeMessage(
                  ui->createChild(timer, CString("core:timer"), CString("orphan"), false, nullptr, nullptr)),
              "Timer window creation error " + std::to_string(windowError::kNoSuchClass) + ".");
    // A child whose creation fails is still handed out, so the caller has to destroy it.
    ASSERT_NE(timer, nullptr);
    CObject::destroyTree(timer);
}

TEST_F(TimerTest, TheClassIsRegisteredOnceAndOnlyItsRegistrarUnregistersIt) {
    const std::string className = "Orlan Test Timer";
    EXPECT_EQ(utf8(CTimerClass::className()), className);
    EXPECT_TRUE(CTimerClass::className().isWide());
    EXPECT_TRUE(CTimerClass::isRegistered());
    CTimerClass::release();
    EXPECT_FALSE(CWindowRegistry::isClassRegistered(className));

    // Another copy of the library made the class: registering succeeds and leaves it in place.
    ASSERT_EQ(CWindowRegistry::registerClass(className, &CTimer::timerWindowProc), 0);
    EXPECT_EQ(takeMessage(CTimerClass::init(CString("Orlan Test "))), "");
    EXPECT_FALSE(CTimerClass::isRegistered());
    CTimer* timer = addTimer("timer", {{"fps", "60"}});
    EXPECT_EQ(advance(10), 1);
    CObject::destroyTree(timer);
    // init found the class already there, so release leaves it in place. The test registered it by
    // hand and therefore unregisters it by hand.
    CTimerClass::release();
    EXPECT_TRUE(CWindowRegistry::isClassRegistered(className));
    EXPECT_EQ(CWindowRegistry::unregisterClass(className), 0);
}

} // namespace
