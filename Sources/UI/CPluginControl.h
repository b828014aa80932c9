#pragma once
// The editor's handle on the whole-state operations of the audio side's master registry (class tag
// "ui:plugin-control"): A/B comparison ("on-ab": exchange-shadow-preset), copy to the shadow state
// ("on-copy": update-shadow-preset) and reset to the defaults ("on-reset": activate-default-preset),
// and the user's own default preset, the per-product data item "default-preset" (one preset, type
// 'aprs'), which it sends to the registry ("set-default-preset") when it starts listening and
// whenever the item is written.
//
// Attributes read by init: "interface-client" (the CAudioInterfaceClient, reported when missing)
// and "param-registry", the registry to listen to (its object name or a path to it,
// "plugin.param-registry", as the interface client's listenRegistry takes it). Without a
// registry the control does not listen: A/B, copy and reset do nothing and no preset is sent.
//
// A stored preset that is missing or does not parse changes nothing: the last good one stays held.
// User-interface thread only, except the data item's notification, which the bridge posts on.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPreset.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CPluginControlDefPresetBridge.h"

#include <cstdint>

namespace tml {

class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
    TML_OBJECT_CLASS(CPluginControl)

public:
    static void describe(CClassBinder<CPluginControl>& binder);

    CPluginControl() = default;
    ~CPluginControl() override;

    // Binds the interface client, reads the stored default preset and listens to the registry.
    [[nodiscard]] CErrorList* init() override;
    // Attaches the default-preset bridge to the per-product store.
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches the bridge and stops listening.
    [[nodiscard]] CErrorList* deinit() override;

    [[nodiscard]] virtual CErrorList* onAB();
    [[nodiscard]] virtual CErrorList* onCopy();
    [[nodiscard]] virtual CErrorList* onReset();
    // Reads the stored preset again and, while listening, sends the one held.
    [[nodiscard]] virtual CErrorList* onDefaultPresetUpdate();

    // Right after "listen-registry": sends the held default preset.
    void onListen() override;

    // Reads the item "default-preset"; an empty or damaged item keeps the preset held.
    void loadDefaultPreset();

    // -1 while not listening.
    int32_t listenerId = -1;
    bool hasDefaultPreset = false;
    const CAudioPreset* defaultPreset() const { return m_defaultPreset; }

private:
    // The interface client, as a client of the parameter interface; null when it does not resolve.
    CParamInterfaceClient* client();

    CTarget<CAudioInterfaceClient*> m_interfaceClient;
    CPluginControlDefPresetBridge m_bridge{this};
    CAudioPreset* m_defaultPreset = nullptr;
};

} // namespace tml
