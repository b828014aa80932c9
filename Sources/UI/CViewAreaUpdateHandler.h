#pragma once
// The face through which a view takes part in layout: its CViewArea hands it the total and the
// clip rectangle after every change and asks it to measure its content.

namespace tml {

class CErrorList;
class CRect;

class CViewAreaUpdateHandler {
public:
    virtual ~CViewAreaUpdateHandler() = default;
    // The area's new total rectangle (the area with its spread) and clip rectangle, window pixels.
    [[nodiscard]] virtual CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) = 0;
    // Measures the view's content and publishes its natural size through the compact-size setters.
    [[nodiscard]] virtual CErrorList* measureContent() = 0;
};

} // namespace tml
