#pragma once
// Helpers of the run-time parameter tests: an instance tree with its audio environment and
// parameter collector, infos, and recording stand-ins for what later layers attach (bridges, the
// host, registries, filters, modules).
#include "AudioTestSupport.h"

#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBroadcast.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilterHooks.h"
#include "Audio/CAudioParamRegistryHooks.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CBridge.h"
#include "Core/LogTestSupport.h"
#include "Core/ObjectTestSupport.h"

#include <mutex>
#include <string>
#include <vector>

namespace tml::audiotest {

// An info of a real (or string) parameter with default rows given per group.
inline CAudioParamInfo makeInfo(const char* name, int32_t elementSize, std::vector<std::vector<double>> rows,
                                int32_t dataType = CAudioParamFormat::kReal) {
    CAudioParamInfo info;
    info.name = CString(name);
    info.format.elementSize = elementSize;
    info.format.dataType = dataType;
    for (int c = 0; c < elementSize; ++c) {
        info.minimumValues.add(-1000.0);
        info.maximumValues.add(1000.0);
    }
    for (const auto& row : rows) info.defaultRows.addNew()->assign(row.data(), int(row.size()));
    return info;
}

// A string parameter's info whose default row 0 holds the texts.
inline CAudioParamInfo makeTextInfo(const char* name, const std::vector<std::string>& texts) {
    CAudioParamInfo info = makeInfo(name, 1, {}, CAudioParamFormat::kString);
    CAudioParamValueArray* row = info.defaultRows.addNew();
    for (const std::string& text : texts) row->add(info.data.addString(CString(text.c_str())));
    return info;
}

// A change record of real values in the parameter's current format.
struct RealChange : TestChange {
    RealChange(CAudioParam* param, int32_t group, int32_t first, std::vector<double> values,
               bool resize = false)
        : TestChange(group, first, std::move(values), resize, param->values.format()) {}
};

// Records every broadcast of one parameter: "g<group> f<first> n<count> [values]".
class RecordingBridge : public CBridge {
public:
    explicit RecordingBridge(CAudioParamCollector* collector, CAudioParam* param) {
        attach(collector, int64_t(reinterpret_cast<intptr_t>(param)));
    }
    ~RecordingBridge() override { detach(); }
    void onBridgeNotify(const CBridgeNotification* notification) override {
        const auto* broadcast = static_cast<const CAudioParamBroadcast*>(notification);
        const CAudioParamChange& c = *broadcast->change;
        char head[64];
        std::snprintf(head, sizeof head, "g%d f%d n%d", int(c.group), int(c.firstElement),
                      int(c.elementCount));
        std::string line = head;
        for (int i = 0; i < c.elementCount * c.format.elementSize && c.values; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, " %g", c.values[i]);
            line += text;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
        lastScope = broadcast->scope;
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    CAudioParamLockScope* lastScope = nullptr;

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The host: records each notice and whether the instance's control lock was held when it came.
class RecordingHost : public CAudioExtParamHostBridge {
public:
    explicit RecordingHost(CAudioControlLock* control) : m_control(control) {}
    void automateParam(int32_t hostIndex, double normValue) override {
        char text[64];
        std::snprintf(text, sizeof text, "%d=%f%s", int(hostIndex), normValue,
                      m_control && m_control->isHeld() ? " locked" : "");
        std::lock_guard<std::mutex> guard(m_lock);
        notices.emplace_back(text);
    }
    std::vector<std::string> notices;

private:
    CAudioControlLock* m_control;
    std::mutex m_lock;
};

// An exported parameter as far as the change road goes: defers a host notice for each change.
class DeferringBridge : public CBridge {
public:
    DeferringBridge(CAudioParamCollector* collector, CAudioParam* param, CAudioExtParamHostBridge* host,
                    int32_t index)
        : m_host(host), m_index(index) {
        attach(collector, int64_t(reinterpret_cast<intptr_t>(param)));
    }
    ~DeferringBridge() override { detach(); }
    void onBridgeNotify(const CBridgeNotification* notification) override {
        const auto* broadcast = static_cast<const CAudioParamBroadcast*>(notification);
        const CAudioParamChange& c = *broadcast->change;
        broadcast->scope->defer(m_host, m_index, c.values && c.elementCount > 0 ? c.values[0] : -1.0);
    }

private:
    CAudioExtParamHostBridge* m_host;
    int32_t m_index;
};

// A registry as the collector and the parameters see it.
class TestRegistry : public CObject, public CAudioParamRegistryHooks {
public:
    TestRegistry() = default;
    TestRegistry(const char* name, int32_t prefixLength, bool enumerated, const char* prefix) {
        configure(name, prefixLength, enumerated, prefix);
    }
    void configure(const char* name, int32_t prefixLength, bool enumerated, const char* prefix) {
        m_name = CString(name);
        m_prefix = prefix;
        m_prefixLength = prefixLength;
        m_enumerated = enumerated;
    }
    const CString& registryName() const override { return m_name; }
    int32_t hierarchyPrefixLength() const override { return m_prefixLength; }
    bool isEnumerated() const override { return m_enumerated; }
    bool bindParam(const CString& fullName, CAudioParam*) override {
        if (!m_prefix.empty() && utf8(fullName).rfind(m_prefix, 0) != 0) return false;
        bound.push_back(utf8(fullName));
        return true;
    }
    void applyInitialPreset() override { ++initialPresets; }
    void onSelectorChange(const CAudioParamChange& change, const CAudioParamChangeContext&) override {
        selections.push_back(change.group);
    }
    std::vector<std::string> bound;
    std::vector<int32_t> selections;
    int initialPresets = 0;

private:
    CString m_name;
    std::string m_prefix;
    int32_t m_prefixLength = 0;
    bool m_enumerated = false;
};

// The undo object as the parameter interface derives it: counts its history notifications.
class TestUndo : public CAudioParamUndo {
public:
    void onUndoHistoryChanged() override { ++notifications; }
    int notifications = 0;
};

// The test's own class rows: a registry that a parameter's info can name.
inline const CClassTagEntry* testRows() {
    static const CClassTagEntry rows[] = {
        classRow<TestRegistry>("test:registry"),
        classRow<TestUndo>("test:undo"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// A module's side of a binding: its queue, its copy of the values and its dirty flag.
struct TestModule {
    CAudioParamChangeQueue queue;
    CAudioParamStorage storage;
    bool dirty = false;
    CAudioParamBinding* binding = nullptr;

    // "t<time> g<group> f<first> n<count>" of each queued record, in order.
    std::vector<std::string> records() const {
        std::vector<std::string> out;
        for (auto* node = queue.head(); node; node = node->next) {
            const CAudioParamChange& c = node->record->change();
            char text[96];
            std::snprintf(text, sizeof text, "t%g g%d f%d n%d", node->record->time, int(c.group),
                          int(c.firstElement), int(c.elementCount));
            out.emplace_back(text);
        }
        return out;
    }
};

// An instance tree: "audio-env" and "param-collector" below the root.
class ParamTestBase : public objecttest::TreeTestBase {
protected:
    void SetUp() override {
        setUpTrees({CAudioClassTags::rows(), testRows()});
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_NE(collector, nullptr);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(takeMessage(object->init()), "");
    }

    // A parameter of the collector with the info installed.
    CAudioParam* define(const CAudioParamInfo& info, const char* fullName = nullptr) {
        CAudioParam* param = collector->getParam(CString(fullName ? fullName : utf8(info.name).c_str()));
        param->setInfo(info, nullptr, CAudioParamChangeContext());
        return param;
    }

    // An undo object with "undo-count-max" (none when null) working on the collector.
    TestUndo* makeUndo(const char* countMax, const char* name = "undo") {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString("test:undo"), CString(name), false), nullptr);
        auto* undo = dynamic_cast<TestUndo*>(object);
        if (!undo) return nullptr;
        if (countMax) {
            EXPECT_EQ(object->setAttribute(CString("undo-count-max"), CString(countMax), false), nullptr);
        }
        EXPECT_EQ(takeMessage(object->init()), "");
        undo->collector = collector;
        return undo;
    }

    // The pending changes delivered at once, as the next block would.
    void deliver(double blockStart = 0.0) { collector->processChanges(blockStart); }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

} // namespace tml::audiotest
