#pragma once
// Helpers of the reference tests: a holder class whose handlers record what reaches them, a view-like
// target that answers "request-view-area-updates", an interface that target objects carry as a
// further base, and a fixture with a tree under an event-bridge object on the test thread, so that
// notifications reach their listeners at once.
#include "Core/CTarget.h"

#include "BridgedTreeTestSupport.h"
#include "EventTestSupport.h"

#include <functional>
#include <set>

namespace tml::targettest {

using eventtest::calls;
using eventtest::message;
using eventtest::RecordingListener;
using eventtest::takeEntries;
using eventtest::utf8;
using filetest::takeMessage;

// Records "request <full name>" when asked for view-area notices.
class TView : public CObject {
    TML_OBJECT_CLASS(TView)

public:
    bool followed = false;
    int pings = 0;

    CErrorList* onRequestViewAreaUpdates() {
        followed = true;
        calls().push_back("request " + utf8(fullName()));
        return nullptr;
    }
    static void describe(CClassBinder<TView>& binder) {
        TML_BIND_EVENT(binder, "request-view-area-updates", onRequestViewAreaUpdates);
    }
};

// An interface that some objects carry beside CObject, as dynamic lists do.
class TRange {
public:
    virtual ~TRange() = default;
    virtual int span() const = 0;
};

class TRangeView : public TView, public TRange {
public:
    int span() const override { return 7; }
};

// The holder: "changed" records "changed <name>" and then runs onChanged; "on-a", "on-b" and
// "on-ping" record "<handler> <name> <sender>". Its own reference "view", bound in initChilds when
// the attribute "view" is given (listening "ping" with "on-ping", missing targets reported), is
// used through get at each ping: the holder counts the ping on the view, or records that it went
// without when there is none.
class THolder : public CObject {
    TML_OBJECT_CLASS(THolder)

public:
    std::function<void(THolder*)> onChanged;
    CTarget<TView*> view;
    int skipped = 0;

    CErrorList* initChilds() override {
        TML_CHECK(CObject::initChilds());
        if (hasAttr(CString("view"))) {
            view.init(this, CString::empty(), CString::empty(), nullptr, CString("view"));
            view.setReportMissing(true);
            view.listen(CString("ping"), CString("on-ping"));
        }
        return nullptr;
    }

    CErrorList* onChangedEvent() {
        calls().push_back("changed " + utf8(fullName()));
        if (onChanged) onChanged(this);
        return nullptr;
    }
    CErrorList* onA(CAttrMap* arguments) { return record("on-a", arguments); }
    CErrorList* onB(CAttrMap* arguments) { return record("on-b", arguments); }
    CErrorList* onPing(CAttrMap* arguments) {
        if (!view.withTarget([](TView* target) { ++target->pings; })) ++skipped;
        return record("on-ping", arguments);
    }

    static void describe(CClassBinder<THolder>& binder) {
        TML_BIND_EVENT(binder, "changed", onChangedEvent);
        TML_BIND_EVENT_ARGS(binder, "on-a", onA);
        TML_BIND_EVENT_ARGS(binder, "on-b", onB);
        TML_BIND_EVENT_ARGS(binder, "on-ping", onPing);
    }

private:
    CErrorList* record(const char* handler, CAttrMap* arguments) {
        calls().push_back(std::string(handler) + " " + utf8(fullName()) + " " +
                          utf8(arguments->getString(CString("sender"))));
        return nullptr;
    }
};

// Records "init <name>" and "deinit <name>"; its init fails when "fail-init" reads as true.
class TStaged : public CObject {
public:
    CErrorList* init() override {
        TML_CHECK(CObject::init());
        calls().push_back("init " + utf8(getAttrString(CString("name"))));
        if (getAttrBool(CString("fail-init")))
            return TML_ERROR(fullName(), "@tmlstr_Test_init Init of '%1' failed.", fullName());
        return nullptr;
    }
    CErrorList* deinit() override {
        calls().push_back("deinit " + utf8(getAttrString(CString("name"))));
        return CObject::deinit();
    }
};

// An object's subscriptions as "sender/event".
inline std::set<std::string> subscriptions(const CObject* owner) {
    std::set<std::string> out;
    for (auto* sender = owner->listenMap().begin().node(); sender; sender = sender->next())
        for (auto* event = sender->value().begin().node(); event; event = event->next())
            out.insert(utf8(sender->key()) + "/" + utf8(event->key()));
    return out;
}

inline const CClassTagEntry* targetRows() {
    static const CClassTagEntry rows[] = {
        classRow<THolder>("test:holder"),
        classRow<TView>("test:view"),
        classRow<TRangeView>("test:range-view"),
        classRow<TStaged>("test:staged"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// root (with a notify server) > "ui" (event bridge on this thread) > holder "h", views "a" and "b"
// and a plain object "plain".
class TargetTest : public eventtest::EventTestBase {
protected:
    void SetUp() override {
        registerRows(targetRows());
        ui = add(root, "test:bridge-owner", "ui");
        holder = add<THolder>(ui, "test:holder", "h");
        a = add<TView>(ui, "test:view", "a");
        b = add<TView>(ui, "test:view", "b");
        plain = add(ui, "test:listener", "plain");
        calls().clear();
    }

    // Sends the event of sender to its subscribers; expects success.
    void send(CObject* sender, const char* event) {
        EXPECT_EQ(message(sender->notifyEvent(CString(event), false)), "");
    }
    // Sends an event in the name of a full name (whether or not an object has it).
    void sendAs(const char* sender, const char* event) {
        CAttrMap arguments;
        EXPECT_EQ(message(root->notifyServer()->notify(CString(sender), CString(event), arguments, false)),
                  "");
    }

    // Takes the recorded calls.
    static std::vector<std::string> takeCalls() {
        std::vector<std::string> out;
        out.swap(calls());
        return out;
    }

    CObject* ui = nullptr;
    THolder* holder = nullptr;
    TView* a = nullptr;
    TView* b = nullptr;
    CObject* plain = nullptr;
};

// Trees as the editor has them (bridgedtest::BridgedTreeTest: a notify server at each root, a
// "ui:ui-event-bridge" object "ui" served on this thread by a headless loop), with the classes
// above and the rows that extraRows gives registered beside the core and UI classes.
class TargetUiTest : public bridgedtest::BridgedTreeTest {
protected:
    virtual const CClassTagEntry* extraRows() const { return nullptr; }

    std::vector<const CClassTagEntry*> testRows() const override {
        std::vector<const CClassTagEntry*> tables{targetRows()};
        if (const CClassTagEntry* extra = extraRows()) tables.push_back(extra);
        return tables;
    }

    void SetUp() override {
        BridgedTreeTest::SetUp();
        calls().clear();
    }
    void TearDown() override {
        BridgedTreeTest::TearDown();
        calls().clear();
    }
};

} // namespace tml::targettest
