#pragma once
// The face through which a view takes part in layout: its CViewArea hands it the total and the
// clip rectangle after every change and asks it to measure its content.
#include "Core/CString.h"

namespace tml {

class CErrorList;
struct CRect;

class CViewAreaUpdateHandler {
public:
    virtual ~CViewAreaUpdateHandler() = default;
    // The area's new total rectangle (the area with its spread, for a scrollable area its whole
    // scrolled content) and clip rectangle, window pixels. The default writes a debug line when
    // isDebug is set and succeeds; views call it first from their own.
    [[nodiscard]] virtual CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip);
    // Measures the view's content and publishes its natural size through the compact-size setters.
    // The default measures nothing.
    [[nodiscard]] virtual CErrorList* measureContent();

    // The view's "debug" attribute: log every hand-over, under debugName (the view's full name).
    bool isDebug = false;
    CString debugName;
};

} // namespace tml
