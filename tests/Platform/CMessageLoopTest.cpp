#include "HeapCallCount.h"

#include "Platform/AudioThreadMark.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CMessageTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tml;

namespace {

struct Delivery {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    pid_t thread;
    uint32_t controlWord;
};

// The user data of the test windows: what their procedure received. Only the pumping thread
// touches it.
struct Recorder {
    std::vector<Delivery> deliveries;
    // A message with this number is posted again to the same window by the procedure.
    uint32_t repost = 0;
};

intptr_t recordingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Recorder* recorder = static_cast<Recorder*>(CWindowRegistry::userData(window));
    recorder->deliveries.push_back(
        Delivery{window, message, wParam, lParam, gettid(), CFloatingPointGuard::readControlWord()});
    if (message == recorder->repost) CMessageLoop::post(window, message, wParam + 1, lParam);
    return 0;
}

constexpr const char* kClass = "Tarmilo Orlan Compressor vst Test";
constexpr uint32_t kMessage = windowMessage::kUser + 1;

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CWindowRegistry::registerClass(kClass, &recordingProc), 0); }
    void TearDown() override {
        loop.reset();
        EXPECT_EQ(CWindowRegistry::unregisterClass(kClass), 0);
    }

    // Makes the loop on the test's thread (and first, so that targets go before it).
    void makeLoop() { loop = std::make_unique<CHeadlessMessageLoop>(); }

    std::unique_ptr<CHeadlessMessageLoop> loop;
};

} // namespace

TEST_F(MessageLoopTest, PostsFromAWorkerArriveInOrderOnThePumpingThreadOnlyWhenPumped) {
    makeLoop();
    Recorder recorder;
    CMessageTarget target;
    ASSERT_EQ(target.create(kClass, &recorder), 0);
    EXPECT_EQ(CWindowRegistry::windowThread(target.handle()), gettid());

    constexpr int kCount = 500;
    std::atomic<int> failures{0};
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            if (target.post(kMessage, uintptr_t(i), -i) != 0) ++failures;
    });
    worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(recorder.deliveries.empty());
    EXPECT_EQ(loop->pendingMessageCount(), kCount);

    // Deliveries run under the framework's floating-point mode.
    const uint32_t callerWord = CFloatingPointGuard::readControlWord();
    CFloatingPointGuard::writeControlWord((callerWord & ~CFloatingPointGuard::kRoundingControl) |
                                          CFloatingPointGuard::kRoundTowardZero);
    EXPECT_EQ(loop->pump(), kCount);
    const uint32_t afterPump = CFloatingPointGuard::readControlWord();
    CFloatingPointGuard::writeControlWord(callerWord);
    EXPECT_EQ(afterPump & CFloatingPointGuard::kRoundingControl, CFloatingPointGuard::kRoundTowardZero);

    ASSERT_EQ(recorder.deliveries.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Delivery& d = recorder.deliveries[size_t(i)];
        EXPECT_EQ(d.window, target.handle());
        EXPECT_EQ(d.message, kMessage);
        EXPECT_EQ(d.wParam, uintptr_t(i));
        EXPECT_EQ(d.lParam, intptr_t(-i));
        EXPECT_EQ(d.thread, gettid());
        EXPECT_EQ(d.controlWord & CFloatingPointGuard::kRoundingControl, 0u);
    }
    EXPECT_EQ(loop->pump(), 0);
}

// A thread that runs audio blocks (a host's, posting through the editor's event bridge) posts
// without a call of the C heap: into the queue's room, also across its end, and never makes it
// grow. The messages keep their order with those of other threads, whose posts make room again.
TEST_F(MessageLoopTest, AnAudioThreadPostsWithoutTheHeapAndLeavesTheQueuesGrowthToOthers) {
    makeLoop();
    Recorder recorder;
    CMessageTarget target;
    ASSERT_EQ(target.create(kClass, &recorder), 0);
    // Half a queue posted and delivered first, so that the audio thread's posts wrap around.
    constexpr int kFirst = CMessageLoop::kInitialQueue / 2;
    for (int i = 0; i < kFirst; ++i) ASSERT_EQ(target.post(kMessage, uintptr_t(i), 0), 0);
    ASSERT_EQ(loop->pump(), kFirst);
    int64_t heapCalls = -1;
    int refused = 0;
    int beyond = 0;
    std::thread audio([&] {
        markAudioThread();
        test::HeapCallCount count;
        for (int i = 0; i < CMessageLoop::kInitialQueue; ++i)
            if (target.post(kMessage, uintptr_t(kFirst + i), 0) != 0) ++refused;
        beyond = target.post(kMessage, 0, 0);
        heapCalls = count.calls();
    });
    audio.join();
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(refused, 0) << "the queue's room takes every post";
    EXPECT_EQ(beyond, windowError::kQueueFull);
    // This thread's post makes the queue grow.
    ASSERT_EQ(target.post(kMessage, uintptr_t(kFirst + CMessageLoop::kInitialQueue), 0), 0);
    EXPECT_EQ(loop->pump(), CMessageLoop::kInitialQueue + 1);
    ASSERT_EQ(recorder.deliveries.size(), size_t(kFirst + CMessageLoop::kInitialQueue + 1));
    for (size_t i = 0; i < recorder.deliveries.size(); ++i) EXPECT_EQ(recorder.deliveries[i].wParam, i);
}

TEST_F(MessageLoopTest, AMessagePostedDuringAPumpWaitsForTheNextOne) {
    makeLoop();
    Recorder recorder;
    recorder.repost = kMessage;
    CMessageTarget target;
    ASSERT_EQ(target.create(kClass, &recorder), 0);
    ASSERT_EQ(target.post(kMessage, 0, 0), 0);
    EXPECT_EQ(loop->pump(), 1);
    EXPECT_EQ(loop->pump(), 1);
    ASSERT_EQ(recorder.deliveries.size(), 2u);
    EXPECT_EQ(recorder.deliveries[1].wParam, 1u);
    EXPECT_EQ(loop->pendingMessageCount(), 1);
}

TEST_F(MessageLoopTest, MessagesForADestroyedTargetAreDroppedAndLaterPostsFail) {
    makeLoop();
    Recorder kept, destroyed;
    CMessageTarget keep, target;
    ASSERT_EQ(keep.create(kClass, &kept), 0);
    ASSERT_EQ(target.create(kClass, &destroyed), 0);
    const WindowHandle handle = target.handle();
    ASSERT_EQ(target.post(kMessage, 1, 0), 0);
    ASSERT_EQ(keep.post(kMessage, 2, 0), 0);
    ASSERT_EQ(target.post(kMessage, 3, 0), 0);
    ASSERT_EQ(CMessageLoop::setTimer(handle, 7, 20), 0);
    target.destroy();

    EXPECT_FALSE(CWindowRegistry::isWindow(handle));
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(CMessageLoop::post(handle, kMessage, 4, 0), windowError::kInvalidWindow);
    EXPECT_EQ(CMessageLoop::setTimer(handle, 7, 20), windowError::kInvalidWindow);
    loop->advance(1000);
    EXPECT_EQ(loop->pump(), 1);
    EXPECT_TRUE(destroyed.deliveries.empty());
    ASSERT_EQ(kept.deliveries.size(), 1u);
    EXPECT_EQ(kept.deliveries[0].wParam, 2u);

    // A new window never gets the old handle.
    ASSERT_EQ(target.create(kClass, &destroyed), 0);
    EXPECT_NE(target.handle(), handle);
}

TEST_F(MessageLoopTest, TimersFireOnTheLoopsClockAtMostOncePerPump) {
    makeLoop();
    Recorder recorder;
    CMessageTarget target;
    ASSERT_EQ(target.create(kClass, &recorder), 0);
    const WindowHandle w = target.handle();
    ASSERT_EQ(CMessageLoop::setTimer(w, 5, 20), 0);
    uint64_t due = 0;
    ASSERT_TRUE(loop->nextTimerDue(due));
    EXPECT_EQ(due, 20u);

    auto ticksAfter = [&](uint64_t ms) {
        recorder.deliveries.clear();
        loop->advance(ms);
        loop->pump();
        for (const Delivery& d : recorder.deliveries) {
            EXPECT_EQ(d.message, windowMessage::kTimer);
            EXPECT_EQ(d.lParam, 0);
        }
        return recorder.deliveries.size();
    };
    EXPECT_EQ(ticksAfter(19), 0u); // t = 19
    EXPECT_EQ(ticksAfter(1), 1u);  // t = 20
    EXPECT_EQ(recorder.deliveries[0].wParam, 5u);
    EXPECT_EQ(ticksAfter(15), 0u); // t = 35, next at 40
    EXPECT_EQ(ticksAfter(5), 1u);  // t = 40
    // Far behind: one tick, and the next one a period after the pump.
    EXPECT_EQ(ticksAfter(100), 1u); // t = 140
    ASSERT_TRUE(loop->nextTimerDue(due));
    EXPECT_EQ(due, 160u);

    // Setting the timer again starts a new phase.
    loop->advance(10); // t = 150
    ASSERT_EQ(CMessageLoop::setTimer(w, 5, 20), 0);
    EXPECT_EQ(ticksAfter(10), 0u); // t = 160, the old phase
    EXPECT_EQ(ticksAfter(10), 1u); // t = 170

    // Periods below the minimum run at the minimum; two timers fire earliest first.
    ASSERT_EQ(CMessageLoop::setTimer(w, 6, 1), 0); // due 180
    EXPECT_EQ(ticksAfter(30), 2u);                 // t = 200: timer 6 (180) before timer 5 (190)
    EXPECT_EQ(recorder.deliveries[0].wParam, 6u);
    EXPECT_EQ(recorder.deliveries[1].wParam, 5u);

    EXPECT_EQ(CMessageLoop::killTimer(w, 5), 0);
    EXPECT_EQ(CMessageLoop::killTimer(w, 5), windowError::kInvalidArgument);
    EXPECT_EQ(CMessageLoop::killTimer(w, 6), 0);
    EXPECT_EQ(ticksAfter(1000), 0u);
    EXPECT_FALSE(loop->nextTimerDue(due));
}

TEST_F(MessageLoopTest, ClassesAndWindowsFollowTheRegistrationRules) {
    Recorder recorder;
    // Registering a name again fails with "already exists", which start-up accepts.
    EXPECT_EQ(CWindowRegistry::registerClass(kClass, &recordingProc), windowError::kClassExists);
    EXPECT_EQ(CWindowRegistry::registerClass("", &recordingProc), windowError::kInvalidArgument);

    // Without a loop on the thread no window can be made.
    CMessageTarget orphan;
    EXPECT_EQ(orphan.create(kClass, &recorder), windowError::kNoMessageLoop);
    EXPECT_FALSE(orphan.isCreated());

    makeLoop();
    CMessageTarget target;
    EXPECT_EQ(target.create("No Such Class", &recorder), windowError::kNoSuchClass);
    ASSERT_EQ(target.create(kClass, &recorder), 0);
    EXPECT_EQ(CWindowRegistry::userData(target.handle()), &recorder);
    EXPECT_EQ(CWindowRegistry::unregisterClass(kClass), windowError::kClassHasWindows);

    // Only the window's thread pumps its loop or destroys it.
    std::thread other([&] {
        EXPECT_EQ(loop->pump(), -1);
        EXPECT_EQ(CWindowRegistry::destroyWindow(target.handle()), windowError::kWrongThread);
    });
    other.join();
    EXPECT_TRUE(CWindowRegistry::isWindow(target.handle()));

    // A full queue refuses further posts.
    for (int i = 0; i < CMessageLoop::kMaxPostedMessages; ++i) ASSERT_EQ(target.post(kMessage, 0, 0), 0);
    EXPECT_EQ(target.post(kMessage, 0, 0), windowError::kQueueFull);

    // Once its loop is gone a window takes no posts, and any thread may destroy it.
    loop.reset();
    EXPECT_EQ(target.post(kMessage, 0, 0), windowError::kNoMessageLoop);
    EXPECT_EQ(CMessageLoop::setTimer(target.handle(), 1, 10), windowError::kNoMessageLoop);
    std::thread destroyer([&] { target.destroy(); });
    destroyer.join();
    EXPECT_EQ(CWindowRegistry::unregisterClass(kClass), 0);
    EXPECT_EQ(CWindowRegistry::unregisterClass(kClass), windowError::kNoSuchClass);
    EXPECT_EQ(CWindowRegistry::registerClass(kClass, &recordingProc), 0); // for TearDown
}

// Many threads post to two windows while the owner pumps; one window is destroyed part-way. Each
// poster's messages to the surviving window arrive complete and in its order.
TEST_F(MessageLoopTest, StressCrossThreadPostingWhileAWindowIsDestroyed) {
    makeLoop();
    Recorder survivor, doomed;
    CMessageTarget keep, target;
    ASSERT_EQ(keep.create(kClass, &survivor), 0);
    ASSERT_EQ(target.create(kClass, &doomed), 0);
    const WindowHandle doomedHandle = target.handle();

    constexpr int kPosters = 4;
    constexpr int kPerPoster = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i) {
                while (keep.post(kMessage, uintptr_t(i), p) == windowError::kQueueFull)
                    std::this_thread::yield();
                const int error = CMessageLoop::post(doomedHandle, kMessage, uintptr_t(i), p);
                if (error != 0 && error != windowError::kInvalidWindow && error != windowError::kQueueFull)
                    ++failures;
            }
        });

    size_t doomedAtDestroy = 0;
    bool destroyed = false;
    while (survivor.deliveries.size() < size_t(kPosters * kPerPoster)) {
        ASSERT_GE(loop->pump(), 0);
        if (!destroyed && survivor.deliveries.size() > size_t(kPerPoster)) {
            target.destroy();
            destroyed = true;
            doomedAtDestroy = doomed.deliveries.size();
        }
        std::this_thread::yield();
    }
    for (std::thread& t : posters) t.join();
    loop->pump();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(survivor.deliveries.size(), size_t(kPosters * kPerPoster));
    std::vector<uintptr_t> next(kPosters, 0);
    for (const Delivery& d : survivor.deliveries) {
        ASSERT_EQ(d.wParam, next[size_t(d.lParam)]);
        ++next[size_t(d.lParam)];
    }
    EXPECT_EQ(doomed.deliveries.size(), doomedAtDestroy);
}
