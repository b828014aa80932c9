#pragma once
// The window-drag frame (class tag "ui:window-drag"): dragging the frame moves its window. It is
// the outer view of the description's dialogs (settings, messages, virtual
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

    // The frame's init; then binds the window reference to the root view's "window" (relative to
    // the root view, a missing window reported) and copies the root view's "is-window-draggable";
    // a draggable frame takes every pointer event from its press to the release.
    [[nodiscard]] CErrorList* init() override;
    // The "mouse-press" commands; then, on a draggable frame whose window resolves, notes the
    // window's "actual-x" and "actual-y" and starts the drag (pointer neither hidden nor put back).
    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    // Only while this frame drags: the "mouse-move" commands, then the window's "x" (stored) and
    // "y" (its handler moves the window to both) at the start plus the pointer's movement. (A
    // release that no window of ours heard reaches this view all the same: the window system
    // reports it at the next pointer event, or when the window hides.)
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    // The "mouse-release" commands; a draggable frame ends its drag and runs the window's
    // "constrain-window", which brings it back into the work area.
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;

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
