#pragma once
// The window closer of an editor (the object "ui.window-shared-data.window-closer"), through which
// the window shared data closes windows: it asks every window of a close request whether it may go
// and closes them once all have agreed. Declared here for the references that name it; its class
// tag comes with its behaviour.
#include "Core/CObject.h"

namespace tml {

class CWindowCloser : public CObject {
    TML_OBJECT_CLASS(CWindowCloser)
};

} // namespace tml
