#pragma once
// The editor's end of an effect's visualisation traffic, as the VST tests play it: a tree of its
// own on a headless message loop whose root points at the effect's instance, with the event
// bridge, the in-process client connector and the audio interface client, and a visualisation
// processor that reads every "viz-data" payload into counts of items per visualisation name.
//
// Everything here runs on the thread that made the client (the user interface's thread).
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioVizData.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Core/CNotifyServer.h"
#include "Core/FileTestSupport.h"
#include "Platform/CHeadlessMessageLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace tml::vsttest {

class VstVizClient : public CAudioInterfaceVizProcessor {
public:
    explicit VstVizClient(CAudioWrapperVST* core) : m_instanceRoot(core->instanceRoot()) {
        m_tree = new CObject();
        m_tree->initAsRoot();
        m_tree->setNotifyServer(new CNotifyServer());
        EXPECT_EQ(m_tree->setAttrPointer(CString("BaseConnectorRootPtr"), &m_instanceRoot), nullptr);
        CObject* ui = make(m_tree, "ui:ui-event-bridge", "ui", nullptr, nullptr);
        if (!ui) return;
        make(ui, "other:param-interface-client-connector-uni", "connector", "base-connector",
             "plugin.interface-base-connector");
        m_client = dynamic_cast<CAudioInterfaceClient*>(
            make(ui, "audio:interface-client", "client", "client-connector", "^connector"));
        if (m_client) m_client->setVizProcessor(this);
        pump();
    }
    ~VstVizClient() override {
        if (m_client) m_client->setVizProcessor(nullptr);
        CObject::destroyTree(m_tree);
    }
    VstVizClient(const VstVizClient&) = delete;
    VstVizClient& operator=(const VstVizClient&) = delete;

    bool ready() const { return m_client != nullptr; }
    int32_t listen(const char* name) { return m_client->listenViz(-1, CString(name)); }
    void unlisten(int32_t id) { m_client->unlistenViz(id); }
    // Asks for the queued items and reads the answer.
    void pull() {
        m_client->requestVizData();
        pump();
    }
    // Items received per visualisation name since the last call.
    std::map<std::string, int> take() {
        std::map<std::string, int> out;
        out.swap(m_items);
        return out;
    }
    int payloads() const { return m_payloads; }
    const std::string& error() const { return m_error; }

    void onStartViz() override {}
    void onStopViz() override {}
    void onClearClient() override {}
    double getFps() const override { return 30.0; }
    CErrorList* onExportSlotNames(CPosInputStream&) override { return nullptr; }
    CErrorList* onVizData(CPosInputStream& in) override {
        ++m_payloads;
        double time = 0.0;
        TML_CHECK(in.readDouble(time));
        for (;;) {
            int32_t count = 0;
            TML_CHECK(in.readInt(count));
            if (count == 0) break;
            CString name;
            TML_CHECK(in.readString(name));
            for (int32_t i = 0; i < count; ++i) {
                CAudioVizData* item = nullptr;
                if (CErrorList* error = CAudioVizData::readObject(in, item)) {
                    m_error = filetest::takeMessage(error);
                    return nullptr;
                }
                std::unique_ptr<CAudioVizData> owned(item);
                ++m_items[filetest::utf8(name)];
            }
        }
        return nullptr;
    }

private:
    CObject* make(CObject* parent, const char* tag, const char* name, const char* attribute,
                  const char* value) {
        CObject* made = nullptr;
        EXPECT_EQ(parent->addChild(made, CString(tag), CString(name), false), nullptr) << tag;
        if (!made) return nullptr;
        if (attribute) {
            EXPECT_EQ(made->setAttribute(CString(attribute), CString(value), false), nullptr);
        }
        std::string message = filetest::takeMessage(made->init());
        if (message.empty()) message = filetest::takeMessage(made->postInit());
        if (message.empty()) message = filetest::takeMessage(made->initChilds());
        EXPECT_EQ(message, "") << tag;
        return message.empty() ? made : nullptr;
    }
    void pump() {
        while (m_loop.pendingMessageCount() > 0) m_loop.pump();
    }

    // Made before the tree and gone after it: the event bridge's window lives on it.
    CHeadlessMessageLoop m_loop;
    CObject* m_instanceRoot;
    CObject* m_tree = nullptr;
    CAudioInterfaceClient* m_client = nullptr;
    std::map<std::string, int> m_items;
    int m_payloads = 0;
    std::string m_error;
};

} // namespace tml::vsttest
