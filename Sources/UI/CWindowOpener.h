#pragma once
// The window opener of an editor (the object "ui.window-shared-data.window-opener"), through which
// the window shared data opens windows: it creates a window from a run-time template once the
// window it replaces is gone. Declared here for the references that name it; its class tag comes
// with its behaviour.
#include "Core/CObject.h"

namespace tml {

class CWindowOpener : public CObject {
    TML_OBJECT_CLASS(CWindowOpener)
};

} // namespace tml
