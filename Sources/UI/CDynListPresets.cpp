#include "UI/CDynListPresets.h"

#include "Core/ObjectClass.h"

namespace tml {

void CDynListPresets::describe(CClassBinder<CDynListPresets>& binder) {
    TML_BIND_EVENT_ARGS(binder, "activate-preset", onActivatePreset);
    TML_BIND_EVENT(binder, "shared-banks-update", onSharedBanksUpdate);
}

CErrorList* CDynListPresets::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    isCheckRoutingCompatibility = getAttrBool(CString("is-check-routing-compatibility"));
    isGlobalData = getAttrBool(CString("is-global-data"));
    isMidSide = getAttrBool(CString("is-mid-side"));
    isSidechain = getAttrBool(CString("is-sidechain"));
    isShowBanks = getAttrBool(CString("is-show-banks"));
    return nullptr;
}

CErrorList* CDynListPresets::onActivatePreset(CAttrMap*) {
    return nullptr;
}

CErrorList* CDynListPresets::onSharedBanksUpdate() {
    return nullptr;
}

void CDynListPresets::getListItems(int32_t, COwnedArray<CString>&) {}

void CDynListPresets::onListen() {}

} // namespace tml
