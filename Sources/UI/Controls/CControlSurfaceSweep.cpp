#include "UI/Controls/CControlSurfaceSweep.h"

#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace tml {

CErrorList* CControlSurfaceSweep::init(CControlSurfaceBase* owner) {
    surface = owner;
    if (!owner) return nullptr;
    tempPointFilterMode = owner->getAttrInt(CString("temp-point-filter-mode"));
    if (tempPointFilterMode != -1) {
        audioGroups.init(owner, CString(), CString(), nullptr, CString("temp-point-audio-groups"));
        audioGroups.setReportMissing(true);
    }
    const int32_t layer = owner->findLayerByName(owner->getAttrString(CString("temp-point-layer-name")));
    if (layer >= 0) tempPointLayer = layer;
    return nullptr;
}

} // namespace tml
