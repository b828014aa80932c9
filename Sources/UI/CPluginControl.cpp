/*
 * Keeps a default preset in memory and passes whole-state commands to a registry through the
 * interface client. The preset goes from the store through loadDefaultPreset into m_defaultPreset,
 * and from there through onListen to the registry; a later write to the item takes the same path
 * by way of the bridge's event. listenerId gates every call to the registry, and hasDefaultPreset
 * keeps the empty preset made by init from being sent.
 */
#include "UI/CPluginControl.h"

#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/ObjectClass.h"

namespace tml {

void CPluginControl::describe(CClassBinder<CPluginControl>& binder) {
    TML_BIND_EVENT(binder, "on-ab", onAB);
    TML_BIND_EVENT(binder, "on-copy", onCopy);
    TML_BIND_EVENT(binder, "on-reset", onReset);
    TML_BIND_EVENT(binder, "default-preset-update", onDefaultPresetUpdate);
}

CPluginControl::~CPluginControl() {
    m_bridge.detach();
    delete m_defaultPreset;
}

CParamInterfaceClient* CPluginControl::client() {
    return m_interfaceClient.resolve();
}

CErrorList* CPluginControl::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    m_interfaceClient.setReportMissing(true);
    // Replaces the preset of an earlier init, so running init again does not leak it.
    delete m_defaultPreset;
    m_defaultPreset = new CAudioPreset();
    hasDefaultPreset = false;
    // Must come before listenRegistry: onListen sends only a preset that is already loaded.
    loadDefaultPreset();
    const CString& registry = getAttrString(CString("param-registry"));
    if (!registry.isEmpty())
        if (CParamInterfaceClient* interfaceClient = client())
            interfaceClient->listenRegistry(registry, this, listenerId);
    return nullptr;
}

CErrorList* CPluginControl::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    m_bridge.attachItem(&CLocalData::instance(), CString("default-preset"));
    return nullptr;
}

CErrorList* CPluginControl::deinit() {
    m_bridge.detach();
    if (listenerId != -1) {
        if (CParamInterfaceClient* interfaceClient = client()) interfaceClient->unlistenRegistry(listenerId);
        // Reset even when the client does not resolve, so a second deinit does not unlisten again
        // and the event handlers do nothing.
        listenerId = -1;
    }
    TML_CHECK_OWNER(CObject::deinit(), fullName());
    return nullptr;
}

void CPluginControl::onListen() {
    if (listenerId == -1 || !hasDefaultPreset) return;
    if (CParamInterfaceClient* interfaceClient = client())
        interfaceClient->setDefaultPreset(listenerId, *m_defaultPreset);
}

void CPluginControl::loadDefaultPreset() {
    CMemoryBlock stored;
    CLocalData::instance().readData(CString("default-preset"), stored, CApplicationData::kTypePreset, false);
    if (stored.size() == 0) return;
    // Parsed into a separate object, so a load that fails halfway leaves the held preset intact.
    // The error is owned here and dropped, which means callers are not told of the failure.
    auto* preset = new CAudioPreset();
    CMemoryReader reader(stored.data(), stored.size());
    if (CErrorList* error = preset->load(reader)) {
        delete error;
        delete preset;
        return;
    }
    delete m_defaultPreset;
    m_defaultPreset = preset;
    hasDefaultPreset = true;
}

// Doing nothing for lack of a listener or client still returns null, so it is not reported as an
// error; onCopy and onReset behave alike.
CErrorList* CPluginControl::onAB() {
    if (listenerId != -1)
        if (CParamInterfaceClient* interfaceClient = client())
            interfaceClient->exchangeShadowPreset(listenerId);
    return nullptr;
}

CErrorList* CPluginControl::onCopy() {
    if (listenerId != -1)
        if (CParamInterfaceClient* interfaceClient = client())
            interfaceClient->updateShadowPreset(listenerId);
    return nullptr;
}

CErrorList* CPluginControl::onReset() {
    if (listenerId != -1)
        if (CParamInterfaceClient* interfaceClient = client())
            interfaceClient->activateDefaultPreset(listenerId);
    return nullptr;
}

CErrorList* CPluginControl::onDefaultPresetUpdate() {
    loadDefaultPreset();
    // Runs whether or not the load succeeded, so after a damaged write the registry gets the
    // preset still held.
    onListen();
    return nullptr;
}

} // namespace tml
