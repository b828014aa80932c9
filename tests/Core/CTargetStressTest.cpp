// References under load: other threads post events that create, destroy and rename targets on the
// user-interface thread, and notify under the targets' names while the references move their
// subscriptions; every reference operation stays on the user-interface thread's pump. Meant for the
// ThreadSanitizer build as much as for the others.
#include "CTargetTestSupport.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace tml;
using namespace tml::targettest;

namespace {

// The holder under load. "current" names its first target (".slot-a" or ".slot-b") and listens to
// its "ping"; the second is always ".slot-b" and listens to its "pong". (An object holds one
// subscription per sender and event, so two references of one owner must not share one.) "churn" runs one of
// five operations on the targets (by "op"): create slot-a, destroy slot-a, create slot-b, release slot-b
// through the bridge, switch "current" and bind again.
class TChurnHolder : public CObject {
    TML_OBJECT_CLASS(TChurnHolder)

public:
    CTarget<TView*> current;
    CTarget<TView*> fixed;
    int pings = 0;
    int skipped = 0;
    int changes = 0;
    int churns = 0;

    CErrorList* initChilds() override {
        TML_CHECK(CObject::initChilds());
        TML_CHECK(setAttribute(CString("current"), CString(".slot-a"), true));
        bindCurrent();
        fixed.init(this, CString(".slot-b"), CString::empty(), nullptr, CString::empty());
        fixed.listen(CString("pong"), CString("on-ping"));
        return nullptr;
    }

    CErrorList* onChurn(CAttrMap* arguments) {
        ++churns;
        switch (arguments->getInt(CString("op"))) {
        case 0:
            TML_CHECK(create("slot-a"));
            break;
        case 1:
            if (CObject* slot = findChild(CString("slot-a"))) destroyTree(slot);
            break;
        case 2:
            TML_CHECK(create("slot-b"));
            break;
        case 3:
            if (CObject* slot = findChild(CString("slot-b"))) slot->releaseBridged();
            break;
        default: {
            const bool onA = getAttrString(CString("current")) == ".slot-a";
            TML_CHECK(setAttribute(CString("current"), CString(onA ? ".slot-b" : ".slot-a"), true));
            bindCurrent();
        }
        }
        (void)current.resolve();
        (void)fixed.resolve();
        return nullptr;
    }
    CErrorList* onPing() {
        if (!current.withTarget([](TView* view) { ++view->pings; })) ++skipped;
        if (fixed.withTarget([](TView* view) { ++view->pings; })) ++pings;
        return nullptr;
    }
    CErrorList* onChanged() {
        ++changes;
        return nullptr;
    }

    static void describe(CClassBinder<TChurnHolder>& binder) {
        TML_BIND_EVENT_ARGS(binder, "churn", onChurn);
        TML_BIND_EVENT(binder, "on-ping", onPing);
        TML_BIND_EVENT(binder, "changed", onChanged);
    }

private:
    void bindCurrent() {
        current.init(this, CString::empty(), CString("changed"), nullptr, CString("current"));
        current.setReportMissing(true);
        current.listen(CString("ping"), CString("on-ping"));
    }
    CErrorList* create(const char* name) {
        if (findChild(CString(name))) return nullptr;
        TView* view = nullptr;
        TML_CHECK(createChild(view, CString("test:view"), CString(name), false, nullptr, nullptr));
        // Targets listen as well, so that deliveries also reach objects that are going away.
        view->listenObject(CString("ui.source"), CString("poke"), CString("request-view-area-updates"));
        return nullptr;
    }
};

const CClassTagEntry* churnRows() {
    static const CClassTagEntry rows[] = {
        classRow<TChurnHolder>("test:churn-holder"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// Counts lines from any thread.
class CountingLog : public CLogListener {
public:
    CountingLog() { setLogListener(this); }
    ~CountingLog() override { setLogListener(nullptr); }
    void onLogLine(const CString& line) override {
        std::lock_guard<std::mutex> guard(lock);
        const std::string text = utf8(line);
        if (text.rfind("Target object not found: ", 0) == 0) ++missing;
        if (text.rfind("worker ", 0) == 0) ++worker;
    }
    std::mutex lock;
    int missing = 0;
    int worker = 0;
};

class TargetStressTest : public TargetUiTest {
protected:
    const CClassTagEntry* extraRows() const override { return churnRows(); }
};

} // namespace

TEST_F(TargetStressTest, ReferencesResolveWhileTargetsComeAndGoOnTheUIThread) {
    constexpr int kWorkers = 2;
    constexpr int kRounds = 1500;
    // What each worker sends per round besides its "churn": events under both targets' names (to
    // the holder) and a poke that every target listens to.
    static const std::pair<const char*, const char*> kNotices[] = {
        {"ui.h.slot-a", "ping"}, {"ui.h.slot-b", "ping"}, {"ui.h.slot-b", "pong"}, {"ui.source", "poke"}};
    CObject* ui = makeTree();
    auto* holder = add<TChurnHolder>(ui, "test:churn-holder", "h", {});
    ASSERT_NE(holder, nullptr);
    CNotifyServer* server = roots.back()->notifyServer();
    CountingLog log;

    std::atomic<int> running{kWorkers};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                while (loop->pendingMessageCount() > 400) std::this_thread::yield();
                CAttrMap churn;
                churn.setInt("op", (i + w) % 5);
                holder->runEventBridged(CString("worker"), CString("churn"), churn);
                for (const auto& [sender, event] : kNotices) {
                    CAttrMap arguments;
                    if (CErrorList* error =
                            server->notify(CString(sender), CString(event), arguments, false)) {
                        delete error;
                        ++failures;
                    }
                }
                if (i % 50 == 0) logLine("worker %d line %d", w, i);
            }
            --running;
        });
    }
    // The user-interface thread: pump and read between the pumps.
    while (running.load() > 0) {
        loop->pump();
        (void)holder->current.resolve();
    }
    for (std::thread& worker : workers) worker.join();
    for (int i = 0; i < 100 && loop->pendingMessageCount() > 0; ++i) loop->pump();
    EXPECT_EQ(loop->pendingMessageCount(), 0);

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(holder->churns, kWorkers * kRounds);
    EXPECT_GT(holder->changes, 0);
    EXPECT_GT(holder->pings + holder->skipped, 0);
    // Both threads wrote diagnostic lines meanwhile.
    EXPECT_EQ(log.worker, kWorkers * (kRounds / 50));
    EXPECT_GT(log.missing, 0);

    // Whatever happened, the references end where their names point, subscribed under them only.
    const CString path = holder->getAttrString(CString("current"));
    EXPECT_EQ(holder->current.resolve(), holder->findObject(path));
    std::set<std::string> expected{"ui.h.slot-b/pong"};
    expected.insert(utf8(holder->getFullName(path)) + "/ping");
    EXPECT_EQ(subscriptions(holder), expected);
    calls().clear();
}
