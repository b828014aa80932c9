#pragma once
// Helpers of the plug-in core tests: the application object with the shared tree of the embedded
// "SharedData.xml", a core whose host-side operations record what reaches the host, the settings
// items of the per-user stores, and an editor tree on a headless loop with a test client that
// records the notices the instance sends.
#include "Other/InterfaceTestSupport.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CAudioWrapperGlobalParam.h"
#include "Core/CApplication.h"
#include "Core/CCoreClassTags.h"
#include "Core/CGlobalData.h"
#include "Platform/RealFFT.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tml::wrappertest {

using namespace tml::audiotest;
using namespace tml::interfacetest;

// The core with recording host-side operations.
class TestWrapper : public CAudioWrapper {
public:
    using CAudioWrapper::beginParamEdit;
    using CAudioWrapper::endParamEdit;

    // As an adaptor does, drops automation before the end of postInit.
    void automateParam(int32_t hostIndex, double normValue) override {
        if (!isHostNotificationEnabled()) return;
        char text[64];
        std::snprintf(text, sizeof text, "automate %d %g", int(hostIndex), normValue);
        note(text);
    }
    void updateHostDisplay() override { note("display"); }
    void beginParamEdit(int32_t hostIndex) override { note("begin " + std::to_string(hostIndex)); }
    void endParamEdit(int32_t hostIndex) override { note("end " + std::to_string(hostIndex)); }
    int32_t resizeEditor(int32_t width, int32_t height) override {
        note("resize " + std::to_string(width) + "x" + std::to_string(height));
        return 1;
    }

    // What reached the host since the last call, and whether a host call ran while the calling
    // thread held the instance's control lock.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(m_calls);
        return out;
    }
    int callsUnderControlLock() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_underLock;
    }

private:
    void note(const std::string& line) {
        const bool locked = paramCollector() && paramCollector()->controlLock.isHeld();
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(line);
        if (locked) ++m_underLock;
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;
    int m_underLock = 0;
};

// Writes the 'dstr' item of a store; an empty optional text (nullptr) leaves the item without data,
// as if it were absent.
inline void writeItem(CApplicationData& store, const char* name, const char* text) {
    CMemoryBlock block;
    if (text) {
        CMemoryWriteBuffer buffer;
        EXPECT_EQ(takeMessage(buffer.writeString(CString(text))), "");
        buffer.getData(block, true);
    }
    EXPECT_TRUE(store.writeData(CString(name), block, nullptr, CApplicationData::kTypeString));
}

inline std::string readItem(CApplicationData& store, const char* name) {
    CString text;
    return utf8(CApplicationData::getStringValue(&store, text, CString(name), CString("<absent>")));
}

// The shared tree of the shipped description with the application object, the class tags of the
// audio side, the interface and the user interface, and an editor tree with one test client for
// each core made with make().
class WrapperTestBase : public objecttest::TreeTestBase {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(realFFT::planAll()); }
    void SetUp() override {
        pointStoresOnce();
        CResourceMap::fillFromLinkedTable();
        ASSERT_EQ(CBridgeWindowClass::init(CString("Test Orlan ")), nullptr);
        setUpTrees({CAudioClassTags::rows(), CParamInterfaceClassTags::rows(), CUIClassTags::rows(),
                    interfaceTestRows()});
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("SharedData.xml"), true)), "");
        project = shared->findObject(CString("project"));
        ASSERT_NE(project, nullptr);
        CApplication::setInstance(&application());
        // Settings read at init start absent.
        for (const char* item : {"oversampling-level", "force-2ch", "denorm-enable"})
            writeItem(CGlobalData::instance(), item, nullptr);
        for (const char* item :
             {"lp-oversampling-enable", "integration-time", "release-time", "peak-level-hold-time"})
            writeItem(CLocalData::instance(), item, nullptr);
    }
    void TearDown() override {
        // Items a test stored (the linear-phase oversampling above all) would stay in the per-user
        // store and change every later plug-in of this user.
        for (const char* item : {"oversampling-level", "force-2ch", "denorm-enable"})
            writeItem(CGlobalData::instance(), item, nullptr);
        for (const char* item :
             {"lp-oversampling-enable", "integration-time", "release-time", "peak-level-hold-time"})
            writeItem(CLocalData::instance(), item, nullptr);
        for (auto& editor : m_editors) CObject::destroyTree(editor->tree);
        m_editors.clear();
        cores.clear();
        CApplication::setInstance(nullptr);
        TreeTestBase::TearDown();
        CAudioVizSlotManager::destroyShared();
        CBridgeWindowClass::release();
    }

    // A project attribute's text for the next cores.
    void setProject(const char* name, const char* value) {
        ASSERT_EQ(takeMessage(project->setAttribute(CString(name), CString(value), false)), "");
    }

    // A core after init (its message, with the location entries, in entries when given).
    TestWrapper* make(std::vector<std::string>* entries = nullptr) {
        cores.push_back(std::make_unique<TestWrapper>());
        TestWrapper* core = cores.back().get();
        std::vector<std::string> got = filetest::takeEntries(core->init());
        if (entries)
            *entries = got;
        else
            EXPECT_TRUE(got.empty()) << got[0];
        return core;
    }
    // A core after init and postInit with a test client of its own.
    TestWrapper* start() {
        TestWrapper* core = make();
        core->postInit();
        clientOf(core);
        return core;
    }
    // The test client of a core's instance (made at the first call).
    TestInterfaceClient* clientOf(TestWrapper* core) {
        for (auto& editor : m_editors)
            if (editor->core == core) return editor->client;
        m_editors.push_back(std::make_unique<Editor>());
        Editor& editor = *m_editors.back();
        editor.core = core;
        editor.instanceRoot = core->instanceRoot();
        editor.tree = new CObject();
        editor.tree->initAsRoot();
        editor.tree->setNotifyServer(new CNotifyServer());
        EXPECT_EQ(editor.tree->setAttrPointer(CString("BaseConnectorRootPtr"), &editor.instanceRoot),
                  nullptr);
        CObject* ui = nullptr;
        EXPECT_EQ(create(editor.tree, "ui:ui-event-bridge", "ui", {}, &ui), "");
        EXPECT_EQ(create(ui, "other:param-interface-client-connector-uni", "connector",
                         {{"base-connector", "plugin.interface-base-connector"}}),
                  "");
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "test:interface-client", "client", {{"client-connector", "^connector"}}, &made),
                  "");
        editor.client = dynamic_cast<TestInterfaceClient*>(made);
        return editor.client;
    }
    // The messages a core's client received since the last call.
    std::vector<std::string> received(TestWrapper* core) {
        while (loop.pendingMessageCount() > 0) loop.pump();
        return clientOf(core)->take();
    }
    static int countOf(const std::vector<std::string>& lines, const std::string& line) {
        return int(std::count(lines.begin(), lines.end(), line));
    }

    static CAudioParam* param(TestWrapper* core, const char* name) {
        return core->paramCollector()->getParam(CString(name));
    }
    static double value(TestWrapper* core, const char* name, int32_t group = 0, int32_t element = 0) {
        CAudioParam* p = param(core, name);
        CCriticalSectionLock guard(p->lock);
        if (!p->values.isDefined() || p->values.groupCount() <= group ||
            p->values.elementCount(group) <= element)
            return -12345.0;
        return p->values.row(group)[element];
    }
    // Sets element 0 of a group of a real parameter as the editor would (control side, queued).
    static void set(TestWrapper* core, const char* name, int32_t group, double v) {
        CAudioParam* p = param(core, name);
        RealChange change(p, group, 0, {v}, false);
        CAudioParamLockScope scope(nullptr, &core->paramCollector()->controlLock, false);
        p->applyChange(change.change, &scope, CAudioParamChangeContext());
        scope.release();
    }

    static CApplication& application() {
        static CApplication object;
        return object;
    }

    CHeadlessMessageLoop loop;
    CObject* project = nullptr;
    std::vector<std::unique_ptr<TestWrapper>> cores;

private:
    struct Editor {
        TestWrapper* core = nullptr;
        CObject* instanceRoot = nullptr;
        CObject* tree = nullptr;
        TestInterfaceClient* client = nullptr;
    };
    // Each editor's root points at its instanceRoot field, so the records never move.
    std::vector<std::unique_ptr<Editor>> m_editors;
};

} // namespace tml::wrappertest
