#pragma once
// Helpers of the registry tests: the definitions of the compiled fixture "Registries.xml" in the
// shared root, an instance tree with its collector, an undo object and registries made from
// attributes, preset entries written as a member stores them, banks and preset lists as resources
// and store items, and a snapshot of everything a registry's activation may change.
#include "ParamTestSupport.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoHistory.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CApplicationData.h"
#include "Core/CLocalData.h"
#include "Core/CResourceMap.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tml::audiotest {

// The application data stores of the test program point at one scratch folder, whatever test runs
// first: the stores resolve their folders once.
inline void pointStoresOnce() {
    static filetest::ScratchFolder folder;
    static const bool pointed = [] {
        filetest::pointStoresAt(folder);
        return true;
    }();
    (void)pointed;
}

// Embeds a resource of that name holding bytes, for the rest of the test program.
inline void embedResource(const std::string& name, const Bytes& bytes) {
    static std::vector<std::unique_ptr<std::string>> blobs;
    static std::vector<std::unique_ptr<std::string>> names;
    std::string blob(4, '\0');
    for (int i = 0; i < 4; ++i) blob[size_t(i)] = char((bytes.size() >> (8 * i)) & 0xFF);
    blob.append(bytes.begin(), bytes.end());
    blobs.push_back(std::make_unique<std::string>(std::move(blob)));
    names.push_back(std::make_unique<std::string>(name));
    const CResourceTableEntry table[] = {
        {reinterpret_cast<const uint8_t*>(blobs.back()->data()), names.back()->c_str()},
        {nullptr, ""},
    };
    CResourceMap::fill(table);
}

// The stored-values entry of a real parameter: its definition name and one row per group.
inline CMemoryBlock realEntry(const char* definition, std::vector<std::vector<double>> groups) {
    CAudioParamStorage storage;
    storage.setFormat(formatOf(1, CAudioParamFormat::kReal));
    for (int g = 0; g < int(groups.size()); ++g) {
        TestChange change(g, 0, groups[size_t(g)], true, storage.format());
        EXPECT_EQ(takeMessage(storage.applyChange(change.change)), "");
    }
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeMessage(out.writeString(CString(definition))), "");
    EXPECT_EQ(takeMessage(storage.save(out, -1)), "");
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

// A preset of that name with real entries: each relative name with its rows per group, its
// definition named definitionBase + the relative name.
struct EntryValues {
    const char* name;
    std::vector<std::vector<double>> groups;
};
inline void fillPreset(CAudioPreset& preset, const char* name, std::initializer_list<EntryValues> entries,
                       const char* definitionBase = "audio.modMain.") {
    preset.name = name;
    preset.clearEntries();
    for (const EntryValues& entry : entries) {
        const std::string definition = std::string(definitionBase) + entry.name;
        preset.entries.findOrInsert(CString(entry.name))->value() =
            realEntry(definition.c_str(), entry.groups);
    }
}

template <typename T> CMemoryBlock blockOfStream(const T& record) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeMessage(record.save(out)), "");
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

// The payload of a stored preset list ('alst'): the bank count and the banks.
inline CMemoryBlock listPayload(const COwnedArray<CAudioPresetBank>& banks) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeMessage(CAudioPresetBank::saveList(out, banks)), "");
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

// One compressed block of a type holding payload: an item file or an embedded item.
inline Bytes itemBytes(const CMemoryBlock& payload, uint32_t type) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeMessage(out.writeCompressedData(payload, type)), "");
    return contentOf(out);
}

// The tree of ParamTestBase with the fixture's definitions in the shared root and an undo object.
class RegistryTestBase : public ParamTestBase {
protected:
    void SetUp() override {
        pointStoresOnce();
        CResourceMap::fillFromLinkedTable();
        ParamTestBase::SetUp();
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Audio/Registries.xml"), true)), "");
        undo = makeUndo("50");
    }

    // An object below the root made from attributes; its lifecycle's first message in message
    // (expected empty when message is null).
    template <typename T>
    T* makeObject(const char* tag, const char* name,
                  const std::vector<std::pair<const char*, const char*>>& attributes,
                  std::string* message = nullptr) {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString(tag), CString(name), false), nullptr);
        if (!object) return nullptr;
        for (const auto& [attribute, value] : attributes)
            EXPECT_EQ(object->setAttribute(CString(attribute), CString(value), false), nullptr);
        std::string first = takeMessage(object->init());
        if (first.empty()) first = takeMessage(object->postInit());
        if (first.empty()) first = takeMessage(object->initChilds());
        if (message)
            *message = first;
        else
            EXPECT_EQ(first, "") << name;
        return dynamic_cast<T*>(object);
    }
    // A registry of the instance (its collector set) made from attributes.
    CAudioParamRegistry* makeRegistry(const char* name,
                                      std::initializer_list<std::pair<const char*, const char*>> attributes,
                                      std::string* message = nullptr) {
        std::vector<std::pair<const char*, const char*>> all = {{"param-collector", "^param-collector"}};
        all.insert(all.end(), attributes.begin(), attributes.end());
        return makeObject<CAudioParamRegistry>("audio:param-registry", name, all, message);
    }

    // The master registry of the fixture ("zz99" over plugin.modMain), with a factory bank
    // resource when one is named.
    CAudioParamRegistry* makeMaster(const char* file = "") {
        return makeRegistry("param-registry", {{"hierarchy", "plugin.modMain"},
                                               {"id", "zz99"},
                                               {"is-master", "true"},
                                               {"def-name-remap", "plugin=audio"},
                                               {"param-undo", "^undo"},
                                               {"preset-naming", "Master preset"},
                                               {"preset-name-param", "plugin.modMain.preset-name"},
                                               {"group-names-param", "plugin.modMain.io-params.group-names"},
                                               {"file", file}});
    }

    // The parameters of the master's members, created in the collector.
    void createMembers() {
        for (const char* name :
             {"gain", "mix", "instance-name", "meter", "preset-name", "io-params.group-names"})
            member(name);
    }
    CAudioParam* member(const char* relative) {
        return collector->getParam(CString((std::string("plugin.modMain.") + relative).c_str()));
    }

    // Element e of group g of a member's values; NaN when the group does not hold it.
    double valueOf(const char* relative, int32_t group = 0, int32_t element = 0) {
        CAudioParam* param = member(relative);
        CCriticalSectionLock guard(param->lock);
        if (param->values.elementCount(group) <= element) return std::nan("");
        return param->values.row(group)[element];
    }
    int32_t groupsOf(const char* relative) {
        CAudioParam* param = member(relative);
        CCriticalSectionLock guard(param->lock);
        return param->values.groupCount();
    }
    // Sets a member's group to values as one undo step titled title (none when null).
    void edit(const char* relative, int32_t group, std::vector<double> values, const char* title = "Edit") {
        CAudioParam* param = member(relative);
        RealChange change(param, group, 0, std::move(values), true);
        CAudioParamChangeContext context;
        context.undoData = title ? new CAudioParamUndoData(CString(title), false, -1) : nullptr;
        param->applyChange(change.change, nullptr, context);
        if (context.undoData) undo->submitUndoData(context.undoData, false);
    }
    // The titles of the undo object's current history and its position, "title|title@position".
    std::string history() {
        COwnedArray<CString> list;
        int32_t position = 0;
        undo->getUndoHistory(list, position);
        std::string out;
        for (int i = 1; i < list.count(); ++i) {
            if (i > 1) out += '|';
            out += utf8(*list[i]);
        }
        return out + "@" + std::to_string(position);
    }

    // Everything an activation may change: each member's stored form, the session bank, the
    // current program and the undo history.
    std::string snapshot(CAudioParamRegistry* registry) {
        CAudioPreset state;
        registry->capturePreset(state, false, -1);
        std::string out;
        for (auto* node : state.entries) {
            const CMemoryBlock& data = node->value();
            out += utf8(node->key()) + "=" +
                   std::string(reinterpret_cast<const char*>(data.data()), size_t(data.size()));
        }
        if (registry->sessionBank()) {
            CMemoryWriteBuffer stream;
            {
                CCriticalSectionLock guard(registry->lock);
                EXPECT_EQ(takeMessage(registry->saveSessionBank(stream)), "");
            }
            CMemoryBlock bank;
            stream.getData(bank, true);
            out += "|bank=" + std::string(reinterpret_cast<const char*>(bank.data()), size_t(bank.size()));
        }
        return out + "|current=" + std::to_string(registry->getCurrentPreset()) + "|history=" + history();
    }

    TestUndo* undo = nullptr;
};

} // namespace tml::audiotest
