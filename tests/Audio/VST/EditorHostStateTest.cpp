// What a user sets in the editor is the host's state: every parameter the editor's description
// bridges, set to another value through its bridge as the editor's controls do, tells the host
// (the automation call of an exported parameter, a display update for any other) and comes back
// from the host's chunk in a fresh instance. Parameters the plug-in writes itself (derived gains,
// host state, switches that record no undo step) are no user setting and are left out.
#include "HeadlessEditorTest.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CObject.h"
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
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editorhoststatetest {

std::string utf8Of(const CString& value) {
    const CString bytes = value.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

void walk(CObject* object, const std::function<void(CObject*)>& visit) {
    visit(object);
    for (int i = 0; i < object->childCount(); ++i) walk(object->child(i), visit);
}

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

class EditorHostStateTest : public HeadlessEditorTest {
protected:
    // A fresh effect whose editor the host has opened; null when it does not open.
    AEffect* openEditor() {
        if (!system || !loop) return nullptr;
        AEffect* effect = make();
        if (!effect) return nullptr;
        ERect* rect = nullptr;
        if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return nullptr;
        const NativeParentId window =
            system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top);
        if (dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) != 1)
            return nullptr;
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
    // The effect's state as the host keeps it.
    static std::vector<uint8_t> chunkOf(AEffect* effect) {
        void* data = nullptr;
        const intptr_t size = dispatch(effect, effGetChunk, 1, 0, &data);
        if (size <= 0 || !data) return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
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
        if (info.isUndoDisabled) {
            // Written by the plug-in, never stored: no user setting. Such a parameter must not
            // be one the host's state keeps either.
            EXPECT_FALSE(info.isStorable || info.isPersistent);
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
        const std::vector<uint8_t> chunk = chunkOf(effect);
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
    EXPECT_GE(walked, 25);
}

} // namespace editorhoststatetest
