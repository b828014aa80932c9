// libFuzzer target: arbitrary client messages run on the audio interface base of an instance built
// from the message interface tests' description (a master and a plain registry, their members, the
// visualisation collector), as a user interface would send them. The input is a sequence of
// messages, each a uint16 little-endian byte count and that many bytes, so that a later message
// can build on what an earlier one set up (a listener, an undo record). A message either runs or
// fails with an error; a failed one changes nothing the base or the parameters hold. Replies are
// queued for one registered client connector and dropped after each message. The instance is
// built afresh for every input, so every run starts from the same state.
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "FuzzSupport.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Other/CParamInterfaceUni.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tml;

namespace {

void setUpOnce() {
    static const bool done = [] {
        fuzzsupport::startQuietFramework("orlan-interface-fuzz",
                                         {CAudioClassTags::rows(), CParamInterfaceClassTags::rows()},
                                         "Fuzz/Interface.xml");
        // The master's factory bank: two empty programs.
        CAudioPresetBank bank;
        bank.addPreset()->name = "zz99:Init";
        bank.addPreset()->name = "zz99:Loud";
        fuzzsupport::embedFactoryBank(bank, "Test/Interface/FactoryROM.cbf");
        return true;
    }();
    (void)done;
}

// The data provider: fixed answers, no host.
class Provider : public CAudioInterfaceDataProvider {
public:
    int32_t getInternalChannelCount() override { return 2; }
    int32_t getGroupCount() override { return 1; }
    int32_t getInputChannelCount() override { return 2; }
    int32_t getOutputChannelCount() override { return 2; }
    int32_t getSidechainChannelCount() override { return 0; }
    double getSampleRate() override { return 48000.0; }
    void beginParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void endParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void importChannelLabels() override {}
};

std::string valuesOf(CAudioParam* param) {
    CCriticalSectionLock guard(param->lock);
    std::string out;
    for (int g = 0; g < param->values.groupCount(); ++g) {
        const double* row = param->values.row(g);
        const int32_t n = param->values.elementCount(g) * param->values.format().elementSize;
        out += std::to_string(g) + ":";
        if (row) out.append(reinterpret_cast<const char*>(row), size_t(n) * sizeof(double));
    }
    return out;
}

// What a failed message must leave alone.
std::string stateOf(CAudioInterfaceBase& base, CAudioParamCollector& collector, CAudioParamRegistry& master) {
    std::string out;
    for (const char* name : {"plugin.modMain.gain", "plugin.modMain.mix", "plugin.modMain.preset-name"})
        out += valuesOf(collector.getParam(CString(name))) + "|";
    CCriticalSectionLock guard(base.lock);
    out += std::to_string(base.paramListeners.count()) + "/" +
           std::to_string(base.registryListeners.count()) + "/" + std::to_string(base.undoRecords.count()) +
           "/" + std::to_string(base.vizListeners.count());
    int32_t position = 0;
    COwnedArray<CString> entries;
    base.getUndoHistory(entries, position);
    out += "/" + std::to_string(entries.count()) + "@" + std::to_string(position);
    COwnedArray<CString> names;
    int32_t current = 0;
    master.getPresetNames(false, names, current);
    for (CString* name : names) {
        const CString bytes = name->toUTF8();
        out += "/" + std::string(bytes.chars8(), size_t(bytes.length()));
    }
    return out + "#" + std::to_string(current);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    setUpOnce();
    Provider provider;
    auto* root = new CObject();
    root->initAsRoot();
    CObject* plugin = nullptr;
    require(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr) ==
            nullptr);
    auto* base = dynamic_cast<CAudioInterfaceBase*>(plugin->findChild(CString("interface-base")));
    auto* collector = dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
    auto* master = dynamic_cast<CAudioParamRegistry*>(plugin->findChild(CString("param-registry")));
    require(base && collector && master);
    for (const char* name : {"gain", "mix", "preset-name", "io-params.group-names"})
        collector->getParam(CString((std::string("plugin.modMain.") + name).c_str()));
    collector->start();
    base->setDataProvider(&provider);
    // One client connector, registered as client 0, with no client: its messages are dropped.
    CParamInterfaceClientConnectorUni* connector = nullptr;
    {
        CObject* object = nullptr;
        require(root->addChild(object, CString("other:param-interface-client-connector-uni"),
                               CString("connector"), false) == nullptr);
        require(object->setAttribute(CString("base-connector"), CString("plugin.interface-base-connector"),
                                     false) == nullptr);
        require(object->init() == nullptr);
        connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(object);
        require(connector && connector->clientId == 0);
    }

    size_t offset = 0;
    while (offset + 2 <= size) {
        size_t n = size_t(data[offset]) | (size_t(data[offset + 1]) << 8);
        offset += 2;
        if (n > size - offset) n = size - offset;
        const std::string before = stateOf(*base, *collector, *master);
        CMemoryReader reader(data + offset, int(n));
        if (CErrorList* error = base->connector->processClientData(reader)) {
            require(error->count() > 0);
            delete error;
            require(stateOf(*base, *collector, *master) == before);
        }
        offset += n;
        if (CErrorList* error = connector->onProcessBaseData()) delete error; // no client: dropped
        require(connector->pendingCount() == 0);
    }
    CObject::destroyTree(root);
    CAudioVizSlotManager::destroyShared();
    return 0;
}
