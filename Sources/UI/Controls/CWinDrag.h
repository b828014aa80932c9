#pragma once
// The window-drag frame (class tag "ui:window-drag"): a frame by which the user drags the window
// that holds it; the outer view of the description's dialogs (settings, messages, virtual
// keyboards, channel routing) and the base of the error-message window and the preset manager
// window. The view's description serves it unchanged.
//
// Members go in the reverse of their order: the window reference first (its subscriptions
// withdrawn through its owner), then the drag (which ends a drag still active), then the frame.
#include "Core/CTarget.h"
#include "UI/CDragInfo.h"
#include "UI/Controls/CFrame.h"

namespace tml {

class CWinDrag : public CFrame {
    TML_OBJECT_CLASS(CWinDrag)

public:
    CWinDrag() = default;
    ~CWinDrag() override = default;

    // The pointer's movement while the window is dragged.
    CDragInfo dragInfo;
    // The root view's "is-window-draggable", copied when the view is initialised.
    bool isDraggable = false;
    // A drag that this view started is in progress.
    bool isDragging = false;
    // The window's "actual-x" and "actual-y" when the drag started.
    double dragStartX = 0.0;
    double dragStartY = 0.0;
    // The window object that the root view's "window" names (owner: the root view).
    CTarget<CObject*> windowTarget;
};

} // namespace tml
