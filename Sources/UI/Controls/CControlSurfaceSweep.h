#pragma once
// The control surface's settings of temporary points, a member of the surface: the point that a
// sweep adds across several channel groups at once. init reads them from the surface:
// "temp-point-filter-mode" (the filter mode a temporary point takes; 0 when absent, -1 for none),
// the value list of the channel groups "temp-point-audio-groups" (bound only when a filter mode is
// set) and "temp-point-layer-name" (the first layer of that name holds the temporary points; layer
// 0 when none has it).
//
// User-interface thread only.
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "UI/Controls/CControlSurfacePointRef.h"

#include <cstdint>

namespace tml {

class CControlSurfaceBase;
class CValueList;

class CControlSurfaceSweep {
public:
    CControlSurfaceSweep() = default;
    CControlSurfaceSweep(const CControlSurfaceSweep&) = delete;
    CControlSurfaceSweep& operator=(const CControlSurfaceSweep&) = delete;

    // Reads the settings from the surface (which must have its layers registered); cannot fail.
    [[nodiscard]] CErrorList* init(CControlSurfaceBase* owner);

    // Not owned: the surface that holds this member.
    CControlSurfaceBase* surface = nullptr;
    int32_t tempPointLayer = 0;
    int32_t tempPointFilterMode = -1;
    double tempPointBandwidth = 0.5;
    CControlSurfacePointRef tempPoint;
    // Channel group -> the temporary point in that group (its point index is the element).
    CMap<int32_t, CControlSurfacePointRef> tempPointGroups;
    CTarget<CValueList*> audioGroups;
};

} // namespace tml
