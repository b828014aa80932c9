// libFuzzer target: arbitrary bytes handed to the master registry as a bank stream to activate, as
// a host's state chunk would. The registry is built once from a small description (the registry
// test fixture's definitions) with a factory bank of three programs, its members created and its
// collector started. Activation either succeeds or fails with an error; a failure changes nothing
// (members' values, the session bank, the current program). Members are made for defined names
// before the entries are checked, so a failure may leave a new member of a defined name at its
// default; no input makes a parameter that no definition knows.
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace tml;

namespace {

// A real member's stored-values entry with one value in group 0.
CMemoryBlock entryOf(const char* definition, double value) {
    CAudioParamStorage storage;
    CAudioParamFormat format;
    format.elementSize = 1;
    storage.setFormat(format);
    CAudioParamChange change;
    change.group = 0;
    change.elementCount = 1;
    change.resize = true;
    change.format = format;
    change.values = &value;
    require(storage.applyChange(change) == nullptr);
    CMemoryWriteBuffer out;
    require(out.writeString(CString(definition)) == nullptr);
    require(storage.save(out, -1) == nullptr);
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

struct Instance {
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* registry = nullptr;
};

CObject* addChild(CObject* parent, const char* tag, const char* name,
                  std::initializer_list<std::pair<const char*, const char*>> attributes) {
    CObject* child = nullptr;
    require(parent->addChild(child, CString(tag), CString(name), false) == nullptr && child);
    for (const auto& [attribute, value] : attributes)
        require(child->setAttribute(CString(attribute), CString(value), false) == nullptr);
    require(child->init() == nullptr);
    require(child->postInit() == nullptr);
    require(child->initChilds() == nullptr);
    return child;
}

Instance& instance() {
    static Instance* made = [] {
        fuzzsupport::startQuietFramework("orlan-registry-fuzz", {CAudioClassTags::rows()},
                                         "Fuzz/Registries.xml");

        // The factory bank: three programs.
        CAudioPresetBank bank;
        const char* names[] = {"zz99:A", "zz99:B", "zz99:C"};
        for (int i = 0; i < 3; ++i) {
            CAudioPreset* preset = bank.addPreset();
            preset->name = names[i];
            preset->entries.findOrInsert(CString("gain"))->value() = entryOf("audio.modMain.gain", i);
            preset->entries.findOrInsert(CString("mix"))->value() = entryOf("audio.modMain.mix", 10 * i);
        }
        fuzzsupport::embedFactoryBank(bank, "Fuzz/FactoryROM.cbf");

        auto* made = new Instance();
        made->root = new CObject();
        made->root->initAsRoot();
        addChild(made->root, "audio:audio-env", "audio-env", {});
        made->collector = dynamic_cast<CAudioParamCollector*>(
            addChild(made->root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        made->registry =
            dynamic_cast<CAudioParamRegistry*>(addChild(made->root, "audio:param-registry", "param-registry",
                                                        {{"param-collector", "^param-collector"},
                                                         {"hierarchy", "plugin.modMain"},
                                                         {"id", "zz99"},
                                                         {"is-master", "true"},
                                                         {"def-name-remap", "plugin=audio"},
                                                         {"preset-name-param", "plugin.modMain.preset-name"},
                                                         {"file", "Fuzz/FactoryROM.cbf"}}));
        require(made->collector && made->registry);
        for (const char* name : {"gain", "mix", "instance-name", "meter", "preset-name", "mode-params.knee"})
            made->collector->getParam(CString((std::string("plugin.modMain.") + name).c_str()));
        made->collector->start();
        return made;
    }();
    return *made;
}

// What a failed activation must leave alone: the stored forms of the members (of those named, when
// names is given; every member's name is added to names otherwise), the session bank and the
// current program.
std::string stateOf(CAudioParamRegistry& registry, std::set<std::string>& names, bool collect) {
    CAudioPreset captured;
    registry.capturePreset(captured, false, -1);
    CAudioPreset state;
    for (auto* node : captured.entries) {
        const CString bytes = node->key().toUTF8();
        const std::string name(bytes.chars8(), size_t(bytes.length()));
        if (collect)
            names.insert(name);
        else if (!names.count(name))
            continue;
        state.entries.findOrInsert(node->key())->value() = node->value();
    }
    CMemoryWriteBuffer out;
    require(state.save(out) == nullptr);
    CCriticalSectionLock guard(registry.lock);
    require(registry.saveSessionBank(out) == nullptr);
    CMemoryBlock block;
    out.getData(block, true);
    return std::string(reinterpret_cast<const char*>(block.data()), size_t(block.size())) + "#" +
           std::to_string(registry.getCurrentPreset());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Instance& made = instance();
    std::set<std::string> names;
    const std::string before = stateOf(*made.registry, names, true);
    CMemoryReader in(data, int(size));
    if (CErrorList* error = made.registry->activateBank(in, size % 2 == 0)) {
        require(error->count() > 0);
        delete error;
        require(stateOf(*made.registry, names, false) == before);
    }
    // The session bank keeps its programs; the audio side takes what was queued.
    {
        CCriticalSectionLock guard(made.registry->lock);
        require(made.registry->sessionBank()->count() == 3);
    }
    require(made.registry->memberCount() <= 11); // the definitions below "audio.modMain"
    made.collector->processChanges(0.0);
    return 0;
}
