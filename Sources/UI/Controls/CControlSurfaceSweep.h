#pragma once
// The control surface's settings of temporary points, a member of the surface: the point that a
// sweep adds across several channel groups at once. init reads them from the surface:
// "temp-point-filter-mode" (the filter mode a temporary point takes; 0 when absent, -1 for none),
// the value list of the channel groups "temp-point-audio-groups" (bound only when a filter mode is
// set) and "temp-point-layer-name" (the first layer of that name holds the temporary points; layer
// 0 when none has it).
//
// A sweep tries a point out across channel groups: a Ctrl press on empty ground adds a temporary
// point at the pointer in each group the value list names (the number after an entry's last ';',
// one-based) and in the current layer's group, the latter last: it is the main point, the only
// selected one, which the pointer drags. While it runs the unit labels ("label-units-x",
// "label-units-y") read "Hz" and "dB"; the release removes every temporary point, keeps the main
// point's bandwidth for the next sweep and gives the labels their titles back. In simple x-y mode
// the sweep works in the temporary-point layer and the current layer comes back at its end.
//
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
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

    // Adds the temporary points at (x, y) (view pixels). A failure leaves the points made so far
    // in the map, so that the release still removes them.
    [[nodiscard]] CErrorList* start(double x, double y);
    // Removes the temporary points, each leaving the map as it goes (a failed end tried again
    // never removes a point twice), and restores the labels and the current layer.
    [[nodiscard]] CErrorList* end();
    // The groups of the value list's entries, each once, then the current layer's count group.
    void collectGroups();
    // A sweep is in progress.
    bool isActive() const { return !tempPointGroups.isEmpty(); }

    // Not owned: the surface that holds this member.
    CControlSurfaceBase* surface = nullptr;
    int32_t tempPointLayer = 0;
    int32_t tempPointFilterMode = -1;
    double tempPointBandwidth = 0.5;
    CControlSurfacePointRef tempPoint;
    // Channel group -> the temporary point in that group (its point index is the element).
    CMap<int32_t, CControlSurfacePointRef> tempPointGroups;
    CTarget<CValueList*> audioGroups;
    // The groups of the present sweep.
    CArray<int32_t, 8> groups;
    // Simple x-y mode: the current layer before the sweep; -1 for none.
    int32_t savedLayer = -1;
    CString savedXTitle;
    CString savedYTitle;
};

} // namespace tml
