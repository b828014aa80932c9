// References: every read looks the target up afresh, announces a different target exactly once and
// reports missing targets with the names that explain them.
#include "CTargetTestSupport.h"

#include <functional>

using namespace tml;
using namespace tml::targettest;

namespace {

using Names = std::vector<std::string>;

// Passed to init where a fixed path, a change event or a naming attribute isn't wanted; an empty
// attribute name lets the fixed path apply.
const CString kEmptyName = CString::empty();

// Keeps every diagnostic line as its bytes, and whether it was 8-bit.
class RawLog : public CLogListener {
public:
    // The destructor sets no listener instead of restoring an earlier one, so the lifetimes of two
    // such logs must not overlap.
    RawLog() { setLogListener(this); }
    ~RawLog() override { setLogListener(nullptr); }
    void onLogLine(const CString& line) override {
        // Stays false once a wide line has come in; take doesn't reset it.
        allNarrow = allNarrow && !line.isWide();
        // A narrow line is copied byte for byte: going through UTF-8 would turn a single A9 byte
        // into C2 A9 and hide the narrowing.
        lines.push_back(line.isWide() ? utf8(line) : std::string(line.chars8(), size_t(line.length())));
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Leaves lines empty, so the next take returns only what was logged since.
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
    bool allNarrow = true;
};

} // namespace

TEST_F(TargetTest, EachReadLooksUpAfreshAndAnnouncesEveryChangeOnce) {
    CTarget<TView*> ref;
    ref.init(holder, kEmptyName, CString("changed"), nullptr, CString("target"));
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"});

    // The steps share one reference and one tree, so each starts from what the one before left. A
    // notice comes when the result differs from the last one: nothing to a is 1, a to a is 0, b to
    // nothing is 1. The emptied attribute gives 0, because ui.plain, not being a TView, had
    // already resolved to nothing.
    struct Step {
        const char* what;
        std::function<void()> change;
        // Called after change, because re-creating the view assigns b anew; a pointer stored in
        // the table would be the old object.
        std::function<CObject*()> expected;
        int notices;
    } steps[] = {
        {"named", [&] { ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.a"), true), nullptr); },
         [&] { return a; }, 1},
        {"unchanged tree", [] {}, [&] { return a; }, 0},
        {"attribute switched",
         [&] { ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.b"), true), nullptr); },
         [&] { return b; }, 1},
        {"target destroyed", [&] { CObject::destroyTree(b); }, [] { return nullptr; }, 1},
        {"still gone", [] {}, [] { return nullptr; }, 0},
        {"re-created under the name", [&] { b = add<TView>(ui, "test:view", "b"); }, [&] { return b; }, 1},
        {"an object of another class",
         [&] { ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.plain"), true), nullptr); },
         [] { return nullptr; }, 1},
        {"attribute emptied",
         [&] { ASSERT_EQ(holder->setAttribute(CString("target"), kEmptyName, true), nullptr); },
         [] { return nullptr; }, 0},
    };
    for (Step& step : steps) {
        step.change();
        // Drops whatever the change itself caused, so the count covers the read alone.
        calls().clear();
        EXPECT_EQ(ref.resolve(), step.expected()) << step.what;
        EXPECT_EQ(int(calls().size()), step.notices) << step.what;
        // get looks up again and announces nothing new.
        EXPECT_EQ(ref.cachedTarget(), step.expected()) << step.what;
    }

    // For CObject every object is accepted.
    CTarget<CObject*> any;
    any.init(holder, CString("ui.plain"), kEmptyName, nullptr, kEmptyName);
    EXPECT_EQ(any.resolve(), plain);
}

TEST_F(TargetTest, AChangeHandlerThatReadsTheReferenceSeesTheNewTarget) {
    CTarget<TView*> ref;
    ref.init(holder, CString("ui.a"), CString("changed"), nullptr, kEmptyName);
    std::vector<TView*> seen;
    // Set after init, so that it runs only for the reads below. The nested get finds the target
    // already stored and announces nothing, which is why a single "changed" is expected; otherwise
    // the handler would call itself again.
    holder->onChanged = [&](THolder*) {
        if (TView* view = ref.get()) seen.push_back(view);
    };
    calls().clear();
    EXPECT_EQ(ref.resolve(), a);
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"});
    EXPECT_EQ(seen, std::vector<TView*>{a});

    // A change event that the receiver lacks: logged, and the read still gives the new target.
    RawLog log;
    ref.init(holder, CString("ui.b"), CString("nope"), nullptr, kEmptyName);
    // init raises the unknown event as well, so its line is removed to leave the one from the read
    // first.
    log.take();
    EXPECT_EQ(ref.resolve(), b);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Unknown event 'nope'.");
}

TEST_F(TargetTest, MissingTargetsAreReportedWithTheNamesThatExplainThem) {
    ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.missing"), true), nullptr);
    // resolve returns null quietly unless reporting is on; get adds its own lines about null use
    // whether or not it is on.
    enum class Read { kResolve, kGet };
    // The two kinds of report add up: with an owner, a missing target gives two lines when
    // reported and get gives three more, five in all. An unbound reference has no Owner lines, so
    // the same read gives one and two.
    struct Case {
        const char* what;
        std::function<void(CTarget<TView*>&)> bind;
        bool report;
        Read read;
        Names lines;
    } cases[] = {
        {"attribute, reported, resolve",
         [&](CTarget<TView*>& r) { r.init(holder, kEmptyName, kEmptyName, nullptr, CString("target")); },
         true,
         Read::kResolve,
         {"Target object not found: ui.missing (attr: target)", "Owner: ui.h"}},
        {"attribute, reported, get",
         [&](CTarget<TView*>& r) { r.init(holder, kEmptyName, kEmptyName, nullptr, CString("target")); },
         true,
         Read::kGet,
         {"Target object not found: ui.missing (attr: target)", "Owner: ui.h", "NULL pointer usage detected!",
          "Owner: ui.h", "ObjectName: ui.missing"}},
        {"attribute, silent, resolve",
         [&](CTarget<TView*>& r) { r.init(holder, kEmptyName, kEmptyName, nullptr, CString("target")); },
         false,
         Read::kResolve,
         {}},
        {"attribute, silent, get",
         [&](CTarget<TView*>& r) { r.init(holder, kEmptyName, kEmptyName, nullptr, CString("target")); },
         false,
         Read::kGet,
         {"NULL pointer usage detected!", "Owner: ui.h", "ObjectName: ui.missing"}},
        {"fixed path",
         [&](CTarget<TView*>& r) { r.init(holder, CString(".nothing"), kEmptyName, nullptr, kEmptyName); },
         true,
         Read::kResolve,
         {"Target object not found: .nothing (attr: )", "Owner: ui.h"}},
        {"another class",
         [&](CTarget<TView*>& r) { r.init(holder, CString("ui.plain"), kEmptyName, nullptr, kEmptyName); },
         true,
         Read::kResolve,
         {"Target object not found: ui.plain (attr: )", "Owner: ui.h"}},
        {"attribute the owner lacks",
         [&](CTarget<TView*>& r) { r.init(holder, CString("ui.a"), kEmptyName, nullptr, CString("none")); },
         true,
         Read::kResolve,
         {"Target object not found:  (attr: none)", "Owner: ui.h"}},
        {"unbound, resolve",
         [](CTarget<TView*>&) {},
         true,
         Read::kResolve,
         {"Target object not found:  (attr: )"}},
        {"unbound, get",
         [](CTarget<TView*>&) {},
         true,
         Read::kGet,
         {"Target object not found:  (attr: )", "NULL pointer usage detected!", "ObjectName: "}},
    };
    for (const Case& c : cases) {
        CTarget<TView*> ref;
        c.bind(ref);
        // Must follow the binding, because init switches reporting off.
        ref.setReportMissing(c.report);
        RawLog log;
        TView* found = c.read == Read::kGet ? ref.get() : ref.resolve();
        EXPECT_EQ(found, nullptr) << c.what;
        EXPECT_EQ(log.take(), c.lines) << c.what;
        // Reported at every read while missing.
        if (c.read == Read::kResolve) {
            (void)ref.resolve();
            EXPECT_EQ(log.take(), c.lines) << c.what;
        }
    }
}

TEST_F(TargetTest, DiagnosticLinesAreEightBitAndCutToTheirBuffer) {
    // 16-bit names reach the log narrowed to their low bytes.
    CString wideAttr;
    // The low byte of 0x03A9 is A9, which is the single byte expected in both names of the logged
    // line.
    wideAttr.assignUTF8("t\xCE\xA9"); // "t" and U+03A9
    ASSERT_TRUE(wideAttr.isWide());
    CString widePath;
    widePath.assignUTF8("ui.\xCE\xA9");
    ASSERT_EQ(holder->setAttribute(wideAttr, widePath, true), nullptr);
    CTarget<TView*> ref;
    ref.init(holder, kEmptyName, kEmptyName, nullptr, wideAttr);
    ref.setReportMissing(true);
    RawLog log;
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_TRUE(log.allNarrow);
    EXPECT_EQ(log.take(), (Names{"Target object not found: ui.\xA9 (attr: t\xA9)", "Owner: ui.h"}));

    // A path longer than a line's buffer: the line is cut to 1023 characters.
    const std::string longPath = "ui." + std::string(3000, 'x');
    // The path has 3003 characters. After the 25 characters of "Target object not found: " a line
    // of 1023 has room for 998 of them, so the closing attribute part is lost.
    ref.init(holder, CString(longPath.c_str()), kEmptyName, nullptr, kEmptyName);
    ref.setReportMissing(true);
    EXPECT_EQ(ref.get(), nullptr);
    const Names lines = log.take();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].size(), size_t(kLogLineBufferSize - 1));
    EXPECT_EQ(lines[0], ("Target object not found: " + longPath).substr(0, kLogLineBufferSize - 1));
    // The last of the five is the ObjectName line, which carries the same path and is cut in the
    // same way.
    EXPECT_EQ(lines[4].size(), size_t(kLogLineBufferSize - 1));
}

TEST_F(TargetTest, AHolderThatReadsAMissingTargetGoesWithoutIt) {
    // The holder's own reference names its view by "view" and uses it at each "ping".
    THolder* user = nullptr;
    CAttrMap attributes;
    // Given at creation, so the new holder's reference already names ui.later when createChild
    // returns.
    attributes.setFromText("view", CString("ui.later"));
    ASSERT_EQ(
        message(ui->createChild(user, CString("test:holder"), CString("user"), false, nullptr, &attributes)),
        "");
    EXPECT_EQ(utf8(user->view.fullName()), "ui.later");
    RawLog log;
    sendAs("ui.later", "ping"); // subscribed before the view exists; the view is missing
    EXPECT_EQ(user->skipped, 1);
    EXPECT_EQ(log.take(), (Names{"Target object not found: ui.later (attr: view)", "Owner: ui.user",
                                 "NULL pointer usage detected!", "Owner: ui.user", "ObjectName: ui.later"}));

    // No binding is repeated here: the next ping makes the holder's reference look up the name and
    // find the new view.
    TView* later = add<TView>(ui, "test:view", "later");
    send(later, "ping");
    EXPECT_EQ(later->pings, 1);
    EXPECT_EQ(user->skipped, 1);
    EXPECT_TRUE(log.take().empty());

    CObject::destroyTree(later);
    // After the destruction the lookup gives null again, so the holder counts a second skip and
    // doesn't touch the deleted view.
    sendAs("ui.later", "ping");
    EXPECT_EQ(user->skipped, 2);
}
