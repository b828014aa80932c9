#pragma once
// What a text model (CTextWrapper) asks of the view that owns it. The model calls these on the
// user-interface thread from its setters, its layout and its editing operations; rectangles are in
// the view's own coordinates (its total rectangle's origin at 0, 0).
#include "Core/CString.h"
#include "UI/CRect.h"

namespace tml {

class CImage;

class CTextWrapperOwner {
public:
    virtual ~CTextWrapperOwner() = default;

    // Bring the cells of the paragraph bars, the text selection and the caret up to date with the
    // model's state. The model calls it before each invalidation that follows a change.
    virtual void refreshTextCells() = 0;
    // Paint the rectangle again.
    virtual void invalidateTextRect(const CRect& rect) = 0;
    // Paint the whole view again (after a paste, an undo or a redo).
    virtual void redrawText() = 0;
    // Mark the view's layout area as changed and put it on its layout store's apply list, so that
    // the view is laid out and measured again.
    virtual void requestTextLayout() = 0;
    // The image of an inline image tag: the image named name (empty: the set's first) of the image
    // set at path; a set that has no such image gives its first image. Null when there is none.
    virtual const CImage* findTextImage(const CString& path, const CString& name) = 0;
};

} // namespace tml
