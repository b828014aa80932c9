/*
 * Checks the life of a CThread from start to stop: its running state, its id, its registered name,
 * its two events and the report of a failed run. Each test hands a job to a small subclass that
 * publishes its progress in atomics, while the test thread starts, signals and stops it. Since the
 * two sides overlap, progress is polled with a time limit unless stopThread has already waited for
 * the run. A thread counts as running until stopThread is called, even when its run has returned.
 */
#include "Core/CThread.h"
#include "Core/Log.h"

#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tml;
using tml::logtest::LogRecorder;

namespace {

// Runs the given job as the thread's work. The job receives the thread itself, so it can wait on
// the events without capturing the variable that holds it.
class TestThread : public CThread {
public:
    using Job = std::function<CErrorList*(TestThread&)>;
    TestThread(const char* name, Job job) : CThread(name), m_job(std::move(job)) {}
    // The stop has to happen here and not only in the base class: run() uses m_job and the
    // atomics, which are destroyed before the base destructor starts.
    ~TestThread() override { stopThread(); }

    std::atomic<uint32_t> runId{0};
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};

protected:
    CErrorList* run() override {
        runId = uint32_t(gettid());
        ++runs;
        CErrorList* result = m_job(*this);
        // Set while the thread is still inside run(), so true means the job is over, not that the
        // thread has ended.
        returned = true;
        return result;
    }

private:
    Job m_job;
};

// Waits until the condition holds; gives up after five seconds.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        // The condition is tested before the deadline, so one that already holds succeeds without
        // any sleep.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string chars8Text(const CString& s) {
    return std::string(s.chars8(), size_t(s.length()));
}

std::string firstEntry(CErrorList* error) {
    std::string result = error ? chars8Text(error->entry(0)) : "<none>";
    delete error;
    return result;
}

// The name is written only when the id is found; callers who only want to know whether there is an
// entry leave it out.
bool registered(uint32_t id, std::string* name = nullptr) {
    CString found;
    if (!findThreadName(id, found)) return false;
    if (name) *name = chars8Text(found);
    return true;
}

// The wait is limited, so a job whose stop signal never comes still ends.
CErrorList* waitForStop(TestThread& t) {
    t.stopEvent().wait(5000);
    return nullptr;
}

} // namespace

TEST(CThread, RunsItsJobUntilStoppedAndKeepsTheNameRegisteredMeanwhile) {
    // Declared before the thread, and so destroyed after it: the job writes to them by reference
    // until the thread's destructor has stopped it.
    std::atomic<bool> woke{false}, sawStop{false};
    TestThread thread("worker", [&](TestThread& t) -> CErrorList* {
        woke = t.updateEvent().wait(5000);
        sawStop = t.stopEvent().wait(5000);
        return nullptr;
    });
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.threadId(), 0u);

    ASSERT_EQ(thread.runThread(false), nullptr);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_NE(thread.threadId(), uint32_t(gettid()));
    std::string name;
    // No polling is needed, because the id and the name are in place by the time runThread
    // returns.
    EXPECT_TRUE(registered(thread.threadId(), &name));
    EXPECT_EQ(name, "worker");

    // Releases only the job's first wait. The second still holds it, which is why returned must be
    // false below.
    thread.updateEvent().set();
    ASSERT_TRUE(eventually([&] { return woke.load(); }));
    EXPECT_FALSE(thread.returned);

    // Signals the stop event and waits for the run to end, so the results can be read at once. The
    // id stays readable afterwards, but its registry entry is gone.
    thread.stopThread();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(thread.returned);
    EXPECT_EQ(thread.runId, thread.threadId());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(registered(thread.threadId()));

    thread.stopThread(); // idle: nothing happens
    EXPECT_FALSE(thread.isRunning());
}

TEST(CThread, StartingARunningThreadFailsAlsoAfterItsRunReturned) {
    TestThread waiting("waiting", waitForStop);
    ASSERT_EQ(waiting.runThread(false), nullptr);
    // Kept to show that the refused second start leaves the id of the running thread alone.
    const uint32_t id = waiting.threadId();
    CErrorList* error = waiting.runThread(false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->count(), 2); // the message and its location, no owner
    EXPECT_EQ(firstEntry(error), "Thread is already running.");
    EXPECT_EQ(waiting.threadId(), id);
    // The thread may not have entered its run yet; it runs once all the same.
    EXPECT_TRUE(eventually([&] { return waiting.runs == 1; }));

    TestThread finished("finished", [](TestThread&) -> CErrorList* { return nullptr; });
    ASSERT_EQ(finished.runThread(false), nullptr);
    // Once the job is over, the thread still counts as running and keeps its name until the owner
    // calls stopThread, so another start is refused here too.
    ASSERT_TRUE(eventually([&] { return finished.returned.load(); }));
    EXPECT_TRUE(finished.isRunning());
    EXPECT_TRUE(registered(finished.threadId()));
    EXPECT_EQ(firstEntry(finished.runThread(false)), "Thread is already running.");
    finished.stopThread(); // the thread has ended: no wait
    EXPECT_FALSE(finished.isRunning());
    EXPECT_FALSE(registered(finished.threadId()));
}

TEST(CThread, RestartReusesTheEventsUnderANewId) {
    // The run returns without consuming the stop signal, which is therefore still set at the next
    // start.
    std::vector<bool> stopSetAtStart;
    // The vector needs no lock: the two runs never overlap, and the test reads it only after the
    // last stopThread.
    TestThread thread("again", [&](TestThread& t) -> CErrorList* {
        stopSetAtStart.push_back(t.stopEvent().tryWait());
        return nullptr;
    });
    ASSERT_EQ(thread.runThread(false), nullptr);
    const uint32_t firstId = thread.threadId();
    const int stopHandle = thread.stopEvent().pollHandle();
    const int updateHandle = thread.updateEvent().pollHandle();
    ASSERT_TRUE(eventually([&] { return thread.returned.load(); }));
    thread.stopThread();

    // Must be cleared before the restart, or the wait below would end at once on the first run's
    // value.
    thread.returned = false;
    ASSERT_EQ(thread.runThread(false), nullptr);
    ASSERT_TRUE(eventually([&] { return thread.returned.load(); }));
    EXPECT_NE(thread.threadId(), firstId);
    EXPECT_EQ(thread.runId, thread.threadId());
    EXPECT_TRUE(registered(thread.threadId()));
    EXPECT_FALSE(registered(firstId));
    EXPECT_EQ(thread.stopEvent().pollHandle(), stopHandle);
    EXPECT_EQ(thread.updateEvent().pollHandle(), updateHandle);
    thread.stopThread();
    // The first run finds no signal; the first stopThread sets it after that run has returned, so
    // the second run finds it.
    EXPECT_EQ(stopSetAtStart, (std::vector<bool>{false, true}));
}

TEST(CThread, UnnamedTimeCriticalThreadRunsWithoutRegistryEntry) {
    // Real-time scheduling is usually refused here; the start succeeds either way.
    TestThread thread("", waitForStop);
    ASSERT_EQ(thread.runThread(true), nullptr);
    EXPECT_TRUE(eventually([&] { return thread.runs.load() == 1; }));
    // An empty name is not registered, even though the run has demonstrably begun.
    EXPECT_FALSE(registered(thread.threadId()));
    thread.stopThread();
    EXPECT_TRUE(thread.returned);
}

TEST(CThread, DestroyingARunningThreadWaitsForItsRun) {
    std::atomic<bool> finished{false};
    auto* thread = new TestThread("doomed", [&](TestThread& t) -> CErrorList* {
        t.stopEvent().wait(5000);
        // Delays the flag past the stop signal, so a delete that only signalled and did not wait
        // would find finished still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
        return nullptr;
    });
    ASSERT_EQ(thread->runThread(false), nullptr);
    // Saved because the object can't be asked for its id after the delete.
    const uint32_t id = thread->threadId();
    delete thread;
    EXPECT_TRUE(finished);
    EXPECT_FALSE(registered(id));
}

TEST(CThread, AnErrorOfTheRunIsReportedOnTheThreadAndTheOwnerStillStopsIt) {
    // Declared before the thread, so it is still there for lines written until the thread has been
    // stopped.
    LogRecorder listener;
    TestThread thread("failing", [](TestThread&) -> CErrorList* {
        return TML_ERROR(CString::empty(), "@tmlstr_Test_run_Failed Job failed with %1.", "7");
    });
    ASSERT_EQ(thread.runThread(false), nullptr);
    // The error is reported after run() has returned it, on the other thread, so the line has to
    // be polled for. "7" takes the place of %1.
    const bool logged = eventually([&] {
        for (const std::string& line : listener.lines())
            if (line == "Job failed with 7.") return true;
        return false;
    });
    EXPECT_TRUE(logged);
    // A failed run changes nothing about the state: the owner must still call stopThread.
    EXPECT_TRUE(thread.isRunning());
    thread.stopThread();
    EXPECT_FALSE(thread.isRunning());
}
