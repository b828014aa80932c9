#pragma once
// Helpers of the event tests: a listener class with recording handlers, a bridge that records its
// posts, an event-bridge object served by it, and a fixture with a tree that has a notify server.
#include "Core/CNotifyServer.h"
#include "Core/CObjectEventBridge.h"

#include "ObjectTestSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unistd.h>

namespace tml::eventtest {

using objecttest::calls;
using objecttest::message;
using objecttest::RecordingListener;
using objecttest::takeEntries;
using objecttest::utf8;

// The text form of every entry of an argument list.
inline std::map<std::string, std::string> textsOf(const CAttrMap& arguments) {
    std::map<std::string, std::string> out;
    for (auto* entry = arguments.begin().node(); entry; entry = entry->next())
        out[utf8(entry->key())] = utf8(entry->value().getString());
    return out;
}

// A location entry of that source file ("Sources/Core/CObjectEvents.cpp") with that owner (none
// when empty).
inline bool isLocation(const std::string& entry, const std::string& file, const std::string& owner) {
    if (entry.rfind(file + "( ", 0) != 0) return false;
    const std::string end = owner.empty() ? std::string(" )") : " ) // " + owner;
    return entry.size() >= end.size() && entry.compare(entry.size() - end.size(), end.size(), end) == 0;
}

// Records every handler call in calls(): "hit a" (plain handler), "args a sender=s event=e n=k"
// (alternate handler: the sender and event-name it sees and the number of entries), "act a" (then
// the object's action runs). "fail" fails with "Handler of 'a' failed.".
class TListener : public CObject {
    TML_OBJECT_CLASS(TListener)

public:
    using Action = std::function<CErrorList*(TListener* self, CAttrMap* arguments)>;

    ~TListener() override { calls().push_back("delete " + utf8(fullName())); }

    CErrorList* onHit() {
        calls().push_back("hit " + utf8(fullName()));
        return nullptr;
    }
    CErrorList* onArgs(CAttrMap* arguments) {
        calls().push_back("args " + utf8(fullName()) +
                          " sender=" + utf8(arguments->getString(CString("sender"))) +
                          " event=" + utf8(arguments->getString(CString("event-name"))) +
                          " n=" + std::to_string(arguments->count()));
        return nullptr;
    }
    CErrorList* onAct(CAttrMap* arguments) {
        calls().push_back("act " + utf8(fullName()));
        return action ? action(this, arguments) : nullptr;
    }
    CErrorList* onFail() {
        return TML_ERROR(fullName(), "@tmlstr_Test_fail Handler of '%1' failed.", fullName());
    }

    static void describe(CClassBinder<TListener>& binder) {
        TML_BIND_EVENT(binder, "hit", onHit);
        TML_BIND_EVENT_ARGS(binder, "args", onArgs);
        TML_BIND_EVENT_ARGS(binder, "act", onAct);
        TML_BIND_EVENT(binder, "fail", onFail);
    }

    Action action;
};

// Keeps the text of every list posted to it; refuses posts while refuse is set.
class TRecordingBridge : public CObjectEventBridge {
public:
    CErrorList* post(CAttrMap& arguments) override {
        if (refuse) return TML_ERROR(CString::empty(), "@tmlstr_Test_post Post refused.");
        posts.push_back(textsOf(arguments));
        return nullptr;
    }

    std::vector<std::map<std::string, std::string>> posts;
    bool refuse = false;
};

// An event-bridge object served by a recording bridge, on the constructing thread unless told
// otherwise.
class TBridgeOwner : public CObject {
public:
    TBridgeOwner() { becomeEventBridge(&bridge, int32_t(gettid())); }
    void setBridgeThread(int32_t thread) { becomeEventBridge(&bridge, thread); }

    TRecordingBridge bridge;
};

inline const CClassTagEntry* eventRows() {
    static const CClassTagEntry rows[] = {
        classRow<TBridgeOwner>("test:bridge-owner"),
        classRow<TListener>("test:listener"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// Each test starts with the event rows (and extra rows, when given) registered, a shared root and
// a root with a notify server of its own.
class EventTestBase : public objecttest::TreeTestBase {
protected:
    void registerRows(const CClassTagEntry* extra) {
        setUpTrees({eventRows(), extra});
        root->setNotifyServer(new CNotifyServer());
    }

    TListener* listener(CObject* parent, const char* name) {
        return add<TListener>(parent, "test:listener", name);
    }

    // Listeners in ascending order of their addresses, the order of a delivery.
    static std::vector<TListener*> byAddress(std::vector<TListener*> listeners) {
        std::sort(listeners.begin(), listeners.end(), std::less<TListener*>());
        return listeners;
    }
};

// A tree with an event-bridge object "ui" served by a recording bridge and a listener "src" beside
// it, below the root.
class RecordingBridgeTest : public EventTestBase {
protected:
    void SetUp() override {
        registerRows(nullptr);
        ui = add<TBridgeOwner>(root, "test:bridge-owner", "ui");
        source = listener(root, "src");
    }

    TBridgeOwner* ui = nullptr;
    TListener* source = nullptr;
};

inline const CString kSrc("src");
inline const CString kEv("ev");

} // namespace tml::eventtest
