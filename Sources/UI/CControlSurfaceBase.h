#pragma once
// The base of the control surfaces: views on which the points of one or two UI parameters are
// shown and dragged as a curve (the side-chain filter editor). The UI parameter controller asks it
// which points a scale drag may move.
//
// The surface keeps no layers and no selection of points yet: with no selected points every point
// counts as selected, so a scale drag moves them all. User-interface thread only.
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CUIParam;

class CControlSurfaceBase : public CView {
    TML_OBJECT_CLASS(CControlSurfaceBase)

public:
    CControlSurfaceBase() = default;
    ~CControlSurfaceBase() override = default;

    // True when the surface has no selected points; otherwise whether a layer on param holds that
    // point (an element offset of param) in its selection.
    virtual bool isPointSelected(CUIParam* param, int32_t point);
};

} // namespace tml
