#pragma once
// A single-line text view for texts too wide for it. With the pointer over the view, the text
// slides with the pointer: at the left edge its start shows, at the right edge its end. The arrow
// children ".auto-scroll-arrow-left" and ".auto-scroll-arrow-right" take the view state "show"
// while some text is cut off on their side. Once the pointer is gone the text slides back to its
// start, and then the animation timer ("timer-tag", 50 ticks a second) is released. A text
// that fits never moves and shows no arrows.
//
// No class tag of its own: a subclass binds "auto-scroll-timer" to onAutoScrollTimer.
//
// User-interface thread only; no lock.
#include "UI/CTextView.h"

namespace tml {

class CTextViewAutoScroll : public CTextView {
    TML_OBJECT_CLASS(CTextViewAutoScroll)

public:
    // Positions: the pointer's place across the view, 0 at the left edge, 1 at the right.
    static constexpr double kSmoothing = 0.9;
    static constexpr double kLeftArrowAbove = 0.3;
    static constexpr double kRightArrowBelow = 0.7;
    static constexpr double kStopBelow = 0.001;
    // Window pixels.
    static constexpr double kRedrawAbove = 0.1;
    static constexpr double kSnapBackAbove = 0.4;
    static constexpr double kLeftArrowMargin = 11.0;
    static constexpr double kRightArrowMargin = 12.0;
    static constexpr int32_t kTimerRate = 50;

    CTextViewAutoScroll() = default;
    ~CTextViewAutoScroll() override = default;

    // The text view's, then finds both arrow children; a missing one fails the creation.
    [[nodiscard]] CErrorList* initChilds() override;
    // Starts the timer when none runs, and always drops a pending stop.
    [[nodiscard]] CErrorList* onMouseEnter() override;
    // The pointer has left: the text glides back and the timer stops once it is there.
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    [[nodiscard]] virtual CErrorList* onAutoScrollTimer();
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    [[nodiscard]] CErrorList* measureContent() override;

    // One animation step: the position, the text's offset and the arrows.
    [[nodiscard]] CErrorList* stepAutoScroll();
    // The overflow from the widest line; a text that fits snaps back and drops its arrows.
    [[nodiscard]] CErrorList* updateOverflow();
    // The text's cell, narrowed by the shown arrows.
    void updateTextCell();

    CView* leftArrow = nullptr;
    CView* rightArrow = nullptr;
    bool isLeftArrowShown = false;
    bool isRightArrowShown = false;
    bool isStopPending = false;
    // Widest line minus the view's width, window pixels; 0 when the text fits.
    double overflowWidth = 0.0;
    double scrollPosition = 0.0;
    double targetPosition = 0.0;
    // The child "auto-scroll-timer" while the animation runs.
    CObject* scrollTimer = nullptr;
};

} // namespace tml
