// What a user sets in the editor is the host's state: every parameter the editor's description
// bridges, set to another value through its bridge as the editor's controls do, tells the host
// (the automation call of an exported parameter, a display update for any other) and comes back
// from the host's chunk in a fresh instance. Parameters the plug-in writes itself and never stores
// (host state, switches that record no undo step) are no user setting and are left out. The
// make-up gain is both: a parameter filter derives it from the compressor's settings, and its
// knob sets it by hand; state that does not hold it gets the derived value.
#include "HeadlessEditorTest.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/FourCC.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CParamGroupController.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editorhoststatetest {

// A parameter's values in every group as texts (string items by their text), for comparing two
// instances.
std::vector<std::vector<std::string>> valuesOf(CAudioParam* param) {
    std::vector<std::vector<std::string>> rows;
    const bool isString = param->info.format.dataType == CAudioParamFormat::kString;
    int groups = 0;
    {
        CCriticalSectionLock guard(param->lock);
        groups = param->values.groupCount();
    }
    for (int g = 0; g < groups; ++g) {
        std::vector<std::string> row;
        int32_t elements = 0;
        {
            CCriticalSectionLock guard(param->lock);
            elements = param->values.elementCount(g);
        }
        for (int32_t e = 0; e < elements; ++e) {
            if (isString) {
                row.push_back(utf8Of(param->getStringValue(g, e)));
            } else {
                CCriticalSectionLock guard(param->lock);
                char text[64];
                std::snprintf(text, sizeof(text), "%.9g", param->values.row(g)[e]);
                row.emplace_back(text);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// The host's preset chunk without the entry of one parameter (a relative name), as a session
// saved before that parameter was stored holds it; empty when the chunk does not read or holds no
// such entry.
std::vector<uint8_t> chunkWithout(const std::vector<uint8_t>& chunk, const char* entry) {
    const int32_t header = CAudioWrapper::kChunkHeaderSize;
    if (chunk.size() <= size_t(header)) return {};
    CMemoryBlock payload;
    {
        CMemoryReader reader(chunk.data() + header, int(chunk.size()) - header);
        if (CErrorList* error = reader.readCompressedData(payload, fourCC("aprs"))) {
            CErrorList::logAndDelete(error);
            return {};
        }
    }
    CAudioPreset preset;
    {
        CMemoryReader reader(payload.data(), payload.size());
        if (CErrorList* error = preset.load(reader)) {
            CErrorList::logAndDelete(error);
            return {};
        }
    }
    if (!preset.entries.remove(CString(entry))) return {};
    CMemoryWriteBuffer buffer;
    CErrorList* error = preset.save(buffer);
    CMemoryBlock stripped;
    buffer.getData(stripped, true);
    for (int i = 0; !error && i < header / 4; ++i) error = buffer.writeInt(0);
    if (!error) error = buffer.writeCompressedData(stripped, fourCC("aprs"));
    if (error) {
        CErrorList::logAndDelete(error);
        return {};
    }
    CMemoryBlock out;
    buffer.getData(out, false);
    const auto* bytes = static_cast<const uint8_t*>(out.data());
    return std::vector<uint8_t>(bytes, bytes + out.size());
}

class EditorHostStateTest : public HeadlessEditorTest {
protected:
    // A fresh effect whose editor the host has opened; null when it does not open.
    AEffect* openEditor() {
        if (!system || !loop) return nullptr;
        AEffect* effect = make();
        if (!effect) return nullptr;
        if (!openEditorInHostWindow(effect)) return nullptr;
        pump(effect);
        return effect;
    }
    // The host's idle calls, each after a frame's time: the editor's requests reach the audio side
    // and its answers come back.
    void pump(AEffect* effect, int times = 4) {
        for (int i = 0; i < times; ++i) {
            loop->advance(40);
            dispatch(effect, effEditIdle);
        }
    }
    // The host index of the exported parameter that is element 0 of group 0 of the parameter; -1
    // when none is.
    static int32_t exportedIndex(AEffect* effect, CAudioParam* param) {
        CAudioExtParamList* list = object(effect)->extParamList();
        for (int32_t i = 0; list && i < list->memberCount(); ++i) {
            CAudioExtParam* ext = list->member(i);
            if (ext && ext->param() == param && ext->group() == 0 && ext->element() == 0) return i;
        }
        return -1;
    }
};

TEST_F(EditorHostStateTest, EveryBridgedSettingTellsTheHostAndComesBackFromItsChunk) {
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    CObject* root = object(effect)->vstEditor()->uiRoot();
    ASSERT_NE(root, nullptr);
    CAudioParamCollector* collector = object(effect)->paramCollector();

    // The bridges the editor's views name, and those of the group controllers that a view drives
    // (a controller's own items name bridges only for it).
    std::vector<CParamBridge*> bridges;
    const auto take = [&](CParamBridge* bridge) {
        if (bridge && std::find(bridges.begin(), bridges.end(), bridge) == bridges.end())
            bridges.push_back(bridge);
    };
    std::vector<CParamGroupController*> driven;
    walk(root, [&](CObject* node) {
        const bool controllerItem = node->parent() && dynamic_cast<CParamGroupController*>(node->parent());
        const CString& named = node->getAttrString(CString("bridge"));
        if (!controllerItem && !named.isEmpty()) take(dynamic_cast<CParamBridge*>(node->findObject(named)));
        for (const char* attribute : {"run-event-target", "object"}) {
            const CString& path = node->getAttrString(CString(attribute));
            auto* controller =
                path.isEmpty() ? nullptr : dynamic_cast<CParamGroupController*>(node->findObject(path));
            if (controller && controller != node->parent()) driven.push_back(controller);
        }
    });
    for (CParamGroupController* controller : driven)
        for (int i = 0; i < controller->bridges.count(); ++i) take(controller->bridges[i]->resolve());
    ASSERT_GT(bridges.size(), 20u);

    int walked = 0;
    std::vector<std::string> leftOut;
    for (CParamBridge* bridge : bridges) {
        const std::string name = utf8Of(bridge->getAttrString(CString("param")));
        SCOPED_TRACE(name);
        ASSERT_TRUE(bridge->isActive());
        ASSERT_FALSE(bridge->getAttrString(CString("param")).isEmpty());
        CAudioParam* param = collector->getParam(bridge->getAttrString(CString("param")));
        ASSERT_NE(param, nullptr);
        const CAudioParamInfo& info = bridge->info();
        if (info.isUndoDisabled && !info.isStorable && !info.isPersistent) {
            // Written by the plug-in, never stored: no user setting. A value that a parameter
            // filter derives and a control of the editor sets as well is one.
            EXPECT_FALSE(param->isDerived()) << "a derived value the editor sets is not stored";
            leftOut.push_back(name);
            continue;
        }
        ++walked;
        const std::vector<std::vector<std::string>> before = valuesOf(param);

        host().calls.clear();
        if (info.format.dataType == CAudioParamFormat::kString) {
            bridge->setValueText(0, 0, 0, CString("Walked"));
        } else {
            const double normDefault = bridge->getNormDefaultValue(0, 0);
            CUIParamValue value;
            value[0] = std::fabs(normDefault - 0.8) > 0.2 ? 0.8 : 0.2;
            bridge->setNormValue(0, 0, value);
        }
        pump(effect);
        const std::vector<std::vector<std::string>> set = valuesOf(param);
        ASSERT_NE(set, before) << "the change did not reach the audio side";

        // The host hears of it.
        const int32_t index = exportedIndex(effect, param);
        if (index >= 0) {
            bool automated = false;
            for (const HostCall& call : host().callsOf(audioMasterAutomate)) automated |= call.index == index;
            EXPECT_TRUE(automated) << "no automation of host index " << index;
        } else {
            EXPECT_GT(host().countOf(audioMasterUpdateDisplay), 0) << "no display update";
        }

        // A fresh instance given the host's chunk holds what the user set.
        const std::vector<uint8_t> chunk = chunkOf(effect, true);
        ASSERT_FALSE(chunk.empty());
        AEffect* restored = make();
        ASSERT_NE(restored, nullptr);
        ASSERT_EQ(
            dispatch(restored, effSetChunk, 1, intptr_t(chunk.size()), const_cast<uint8_t*>(chunk.data())),
            1);
        CAudioParam* copy =
            object(restored)->paramCollector()->getParam(bridge->getAttrString(CString("param")));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(valuesOf(copy), set);
        close(restored);
    }
    // The bridges of the shipped editor: every user setting among them is walked.
    std::string left;
    for (const std::string& name : leftOut) left += name + " ";
    std::string unreached;
    walk(root, [&](CObject* node) {
        auto* bridge = dynamic_cast<CParamBridge*>(node);
        if (bridge && std::find(bridges.begin(), bridges.end(), bridge) == bridges.end())
            unreached += utf8Of(node->getAttrString(CString("param"))) + " ";
    });
    std::printf("[ walked    ] %d bridged settings; left out as the plug-in's own: %s; no control: %s\n",
                walked, left.c_str(), unreached.c_str());
    EXPECT_GE(walked, 27);
}

// A make-up gain set by hand stays only in state that holds it: an older session's chunk and a
// factory program, which hold none, give the make-up that the compressor's settings derive, not
// 0 dB and not the value set by hand before.
TEST_F(EditorHostStateTest, StateWithoutTheMakeUpGainGivesTheDerivedMakeUp) {
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    CObject* root = object(effect)->vstEditor()->uiRoot();
    ASSERT_NE(root, nullptr);
    const auto bridgeOf = [&](const char* name) {
        return dynamic_cast<CParamBridge*>(root->findObject(CString(name)));
    };
    const auto setNorm = [&](const char* name, double norm) {
        CParamBridge* bridge = bridgeOf(name);
        ASSERT_NE(bridge, nullptr) << name;
        CUIParamValue value;
        value[0] = norm;
        bridge->setNormValue(0, 0, value);
        pump(effect);
    };
    const auto gainsOf = [](AEffect* instance, const char* name) {
        return valuesOf(object(instance)->paramCollector()->getParam(
            CString((std::string("plugin.modMain.modOrlanCompressor.") + name).c_str())));
    };
    const auto makeUpOf = [&](AEffect* instance) { return gainsOf(instance, "compgain"); };
    const std::vector<std::vector<std::string>> fresh = makeUpOf(effect);

    setNorm("ui.threshold-bridge", 0.3);
    setNorm("ui.ratio-bridge", 0.6);
    const std::vector<std::vector<std::string>> derived = makeUpOf(effect);
    ASSERT_NE(derived, fresh);
    ASSERT_FALSE(derived.empty());
    ASSERT_NE(derived[0], std::vector<std::string>{"1"}) << "the settings derive 0 dB";
    setNorm("ui.compgain-bridge", 0.8);
    const std::vector<std::vector<std::string>> byHand = makeUpOf(effect);
    ASSERT_NE(byHand, derived);

    const std::vector<uint8_t> old = chunkWithout(chunkOf(effect, true), "modOrlanCompressor.compgain");
    ASSERT_FALSE(old.empty());
    const auto restore = [&](AEffect* instance) {
        ASSERT_EQ(dispatch(instance, effSetChunk, 1, intptr_t(old.size()), const_cast<uint8_t*>(old.data())),
                  1);
        pump(effect);
    };
    // Into a fresh instance and over the make-up set by hand: the gain stage gets it as well.
    AEffect* restored = make();
    ASSERT_NE(restored, nullptr);
    restore(restored);
    EXPECT_EQ(makeUpOf(restored), derived);
    EXPECT_EQ(gainsOf(restored, "resgain"), derived);
    restore(effect);
    EXPECT_EQ(makeUpOf(effect), derived);
    EXPECT_EQ(gainsOf(effect, "resgain"), derived);

    // A factory program, or the editor's reset to the default settings, after a make-up set by
    // hand sounds as in a fresh instance.
    AEffect* reference = make();
    ASSERT_NE(reference, nullptr);
    const std::vector<std::pair<const char*, std::function<void(AEffect*)>>> switches = {
        {"program 1", [](AEffect* instance) { dispatch(instance, effSetProgram, 0, 1); }},
        {"program 2", [](AEffect* instance) { dispatch(instance, effSetProgram, 0, 2); }},
        {"reset", [](AEffect* instance) { object(instance)->registry()->activateDefaultPreset(); }},
    };
    for (const auto& [what, apply] : switches) {
        SCOPED_TRACE(what);
        setNorm("ui.compgain-bridge", 0.9);
        ASSERT_NE(makeUpOf(effect), makeUpOf(reference));
        apply(effect);
        apply(reference);
        pump(effect);
        EXPECT_EQ(makeUpOf(effect), makeUpOf(reference));
        EXPECT_EQ(gainsOf(effect, "resgain"), gainsOf(reference, "resgain"));
    }
}

} // namespace editorhoststatetest
