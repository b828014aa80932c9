#pragma once
// The painting side of the control surface: points, segments, sliders, rulers and hairlines are
// drawn here. It draws nothing yet: the surface paints as a plain view.
//
// CControlSurface, the class of the tag "ui:control-surface", completes the chain; it adds the
// pointer handlers and the painting when they come, and has no source of its own.
//
// User-interface thread only.
#include "UI/Controls/CControlSurfaceEvents.h"

namespace tml {

class CControlSurfaceVisual : public CControlSurfaceEvents {
    TML_OBJECT_CLASS(CControlSurfaceVisual)

public:
    CControlSurfaceVisual() = default;
    ~CControlSurfaceVisual() override = default;
};

class CControlSurface : public CControlSurfaceVisual {
    TML_OBJECT_CLASS(CControlSurface)

public:
    CControlSurface() = default;
    ~CControlSurface() override = default;
};

} // namespace tml
