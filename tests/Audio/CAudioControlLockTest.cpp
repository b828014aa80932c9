// The control lock's hand-off: the work a thread that may not wait left for the lock's next holder
// runs before that holder's own work and before the lock is left, its notices apart from the
// holder's; work left after the holder's last look is run once the lock is free; a try never
// waits and is not counted as an entry inside an audio block.
#include "Audio/CAudioControlLock.h"
#include "Core/CPoolAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace tml;

namespace {

// Writes what reaches it into the log of the test.
class LogBridge : public CAudioExtParamHostBridge {
public:
    explicit LogBridge(std::vector<std::string>& log) : m_log(log) {}
    void automateParam(int32_t hostIndex, double) override {
        m_log.push_back("notice " + std::to_string(hostIndex));
        if (onNotice) onNotice();
    }
    std::function<void()> onNotice;

private:
    std::vector<std::string>& m_log;
};

// Work that waits while waiting is set; it queues a notice of index 100 on the lock.
class LogHandOff : public CAudioControlHandOff {
public:
    LogHandOff(CAudioControlLock& lock, std::vector<std::string>& log, LogBridge& bridge)
        : m_lock(lock), m_log(log), m_bridge(bridge) {}
    bool hasWork() const override { return waiting.load(); }
    void runWork() override {
        m_log.push_back(m_lock.isHeld() ? "work under the lock" : "work without the lock");
        waiting.store(false);
        m_lock.defer(CAudioHostNotice{&m_bridge, 100, 0.0});
    }
    void sendWorkNotices(const CArray<CAudioHostNotice, 4>& notices) override {
        m_log.push_back("work's notices:");
        for (const CAudioHostNotice& notice : notices) notice.send();
    }
    std::atomic<bool> waiting{false};

private:
    CAudioControlLock& m_lock;
    std::vector<std::string>& m_log;
    LogBridge& m_bridge;
};

class AudioControlLockTest : public ::testing::Test {
protected:
    AudioControlLockTest() { lock.setHandOff(&handOff); }
    ~AudioControlLockTest() override { lock.setHandOff(nullptr); }

    // The holder's own change: a notice of index 1.
    void holdersChange() {
        log.push_back("holder's change");
        lock.defer(CAudioHostNotice{&bridge, 1, 0.0});
    }

    std::vector<std::string> log;
    LogBridge bridge{log};
    CAudioControlLock lock;
    LogHandOff handOff{lock, log, bridge};
};

} // namespace

TEST_F(AudioControlLockTest, WorkLeftBeforeTheHolderEnteredRunsBeforeItsOwnWork) {
    handOff.waiting.store(true);
    lock.enter();
    holdersChange();
    lock.leave();
    EXPECT_EQ(log, (std::vector<std::string>{"work under the lock", "holder's change", "notice 1",
                                             "work's notices:", "notice 100"}));
}

TEST_F(AudioControlLockTest, WorkLeftWhileTheLockIsHeldRunsBeforeTheOutermostRelease) {
    lock.enter();
    holdersChange();
    handOff.waiting.store(true);
    // An inner holder's release runs nothing.
    lock.enter();
    lock.leave();
    EXPECT_EQ(log, (std::vector<std::string>{"holder's change"}));
    lock.leave();
    EXPECT_EQ(log, (std::vector<std::string>{"holder's change", "work under the lock", "notice 1",
                                             "work's notices:", "notice 100"}));
    EXPECT_FALSE(lock.isHeld());
}

// The holder has looked for work and left the lock when work comes whose poster found the lock
// taken (here: while the holder's notices go out): the holder takes the lock again to run it.
TEST_F(AudioControlLockTest, WorkLeftAfterTheHoldersLastLookRunsOnceTheLockIsFree) {
    bridge.onNotice = [&] {
        if (log.back() == "notice 1") handOff.waiting.store(true);
    };
    lock.enter();
    holdersChange();
    lock.leave();
    EXPECT_EQ(log, (std::vector<std::string>{"holder's change", "notice 1", "work under the lock",
                                             "work's notices:", "notice 100"}));
    EXPECT_FALSE(lock.isHeld());
}

TEST_F(AudioControlLockTest, ATryNeverWaitsAndRunsTheWorkWhenItTakesTheLock) {
    handOff.waiting.store(true);
    std::atomic<bool> holding{false}, release{false};
    std::thread other([&] {
        lock.enter();
        holding.store(true);
        while (!release.load()) std::this_thread::yield();
        lock.leave();
    });
    // The other thread's entry ran the work.
    while (!holding.load()) std::this_thread::yield();
    handOff.waiting.store(true);
    {
        CPoolAllocator::HeapFreeScope audioBlock;
        EXPECT_FALSE(lock.tryEnter());
    }
    release.store(true);
    other.join();
    // The other thread's release ran the work left meanwhile.
    EXPECT_FALSE(handOff.waiting.load());
    handOff.waiting.store(true);
    {
        CPoolAllocator::HeapFreeScope audioBlock;
        ASSERT_TRUE(lock.tryEnter());
        EXPECT_FALSE(handOff.waiting.load());
        // The holder's own nested entries never wait.
        lock.enter();
        lock.leave();
        lock.leave();
    }
    EXPECT_EQ(lock.audioBlockEntries(), 0);
    {
        CPoolAllocator::HeapFreeScope audioBlock;
        lock.enter();
        lock.leave();
    }
    EXPECT_EQ(lock.audioBlockEntries(), 1) << "an entry that could wait is counted";
}
