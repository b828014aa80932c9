#pragma once
// Helpers of the timer and shared attribute tests: object trees as the editor has them, with a
// notify server at the root and a "ui:ui-event-bridge" object "ui" whose bridge runs on the test
// thread, driven by a headless message loop whose clock the test moves.
#include "Core/CClassRegistry.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CUIClassTags.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tml::bridgedtest {

using filetest::takeEntries;
using filetest::takeMessage;
using filetest::utf8;

// Counts the ticks it hears ("on-tick", with the thread they ran on) and records its "value".
// duringTick, when set, runs in each tick; "fail-ticks" set to true makes the tick handler fail.
class TFollower : public CObject {
    TML_OBJECT_CLASS(TFollower)

public:
    int ticks = 0;
    std::vector<pid_t> tickThreads;
    std::vector<std::string> values;
    std::function<void()> duringTick;

    CErrorList* onTick() {
        ++ticks;
        tickThreads.push_back(gettid());
        if (duringTick) duringTick();
        if (getAttrBool(CString("fail-ticks")))
            return TML_ERROR(fullName(), "@tmlstr_Test_tick Tick handler of '%1' failed.", fullName());
        return nullptr;
    }
    CErrorList* onValue(CAttrValue* value) {
        values.push_back(utf8(value->getString()));
        return nullptr;
    }

    static void describe(CClassBinder<TFollower>& binder) {
        TML_BIND_EVENT(binder, "on-tick", onTick);
        TML_BIND_ATTR(binder, "value", onValue);
    }
};

inline const CClassTagEntry* followerRows() {
    static const CClassTagEntry rows[] = {
        classRow<TFollower>("test:follower"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class RecordingLog : public CLogListener {
public:
    RecordingLog() { setLogListener(this); }
    ~RecordingLog() override { setLogListener(nullptr); }
    void onLogLine(const CString& line) override { lines.push_back(utf8(line)); }
    bool contains(const std::string& part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Each test starts with the core and UI classes and the test's own rows (testRows: the follower
// classes unless a fixture names others) registered, the timer and bridge window classes
// registered, a headless loop on the test thread at 1000 ms and a shared root; trees made with
// makeTree are destroyed at the end.
class BridgedTreeTest : public ::testing::Test {
protected:
    static constexpr const char* kClassBase = "Orlan Test ";

    // The rows registered beside the core and UI classes, each table ended by its end row.
    virtual std::vector<const CClassTagEntry*> testRows() const { return {followerRows()}; }

    void SetUp() override {
        loop = std::make_unique<CHeadlessMessageLoop>(1000);
        ASSERT_EQ(takeMessage(CTimerClass::init(CString(kClassBase))), "");
        ASSERT_EQ(takeMessage(CBridgeWindowClass::init(CString(kClassBase))), "");
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        for (const CClassTagEntry* table : testRows()) CClassTagTable::appendRows(rows, table);
        CClassTagTable::sort(rows);
        ASSERT_EQ(takeMessage(CClassRegistry::registerRows(rows)), "");
        shared = new CObject();
        shared->initAsRoot();
        CObject::setSharedRoot(shared);
    }
    void TearDown() override {
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) CObject::destroyTree(*it);
        roots.clear();
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(shared);
        CClassRegistry::clear();
        CBridgeWindowClass::release();
        CTimerClass::release();
        loop.reset();
    }

    // A root with its own notify server and the event-bridge object "ui" below it; returns "ui".
    CObject* makeTree() {
        CObject* root = new CObject();
        root->initAsRoot();
        root->setNotifyServer(new CNotifyServer());
        roots.push_back(root);
        return add(root, "ui:ui-event-bridge", "ui", {});
    }

    // Creates a child with attributes given as texts, with its whole lifecycle; expects success.
    template <typename T = CObject>
    T* add(CObject* parent, const char* tag, const char* name,
           const std::vector<std::pair<const char*, const char*>>& attributes) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        T* child = nullptr;
        const std::vector<std::string> errors =
            takeEntries(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
        EXPECT_TRUE(errors.empty()) << errors[0];
        return child;
    }

    std::unique_ptr<CHeadlessMessageLoop> loop;
    CObject* shared = nullptr;
    std::vector<CObject*> roots;
};

} // namespace tml::bridgedtest
