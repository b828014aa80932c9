/*
 * Slides a text that is too wide under the pointer, one smoothed step per timer tick. The mouse
 * handlers only set a target between 0 and 1. stepAutoScroll moves the position towards it and
 * derives the text offset and the arrows from that position. Layout and measuring both go through
 * updateOverflow, which decides how far the text may slide. The timer outlives the pointer's exit
 * until the position is almost back at 0, so a new entry can pick up the running animation.
 */
#include "UI/CTextViewAutoScroll.h"

#include "Core/CAttrMap.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace tml {

CErrorList* CTextViewAutoScroll::initChilds() {
    // The base class can call measureContent, which is overridden here, before the arrows are
    // looked up. That is why the steps below test both arrow pointers and leave the shown flags
    // alone while these are null.
    TML_CHECK_OWNER(CTextView::initChilds(), fullName());
    TML_CHECK_OWNER(findObjectChecked(leftArrow, CString(".auto-scroll-arrow-left")), fullName());
    TML_CHECK_OWNER(findObjectChecked(rightArrow, CString(".auto-scroll-arrow-right")), fullName());
    return nullptr;
}

CErrorList* CTextViewAutoScroll::onMouseEnter() {
    TML_CHECK_OWNER(CTextView::onMouseEnter(), fullName());
    // An entry during the glide back keeps the timer and follows the pointer again.
    isStopPending = false;
    if (scrollTimer) return nullptr;
    CAttrMap attributes;
    attributes.setInt("fps", kTimerRate);
    CObject* timer = nullptr;
    TML_CHECK_OWNER(createChild(timer, getAttrString(CString("timer-tag")), CString("auto-scroll-timer"),
                                true, nullptr, &attributes),
                    fullName());
    scrollTimer = timer;
    listenObject(timer->fullName(), CString("tick"), CString("auto-scroll-timer"));
    TML_CHECK_OWNER(stepAutoScroll(), fullName());
    return nullptr;
}

CErrorList* CTextViewAutoScroll::onMouseMove(CAttrMap* arguments) {
    TML_CHECK_OWNER(CTextView::onMouseMove(arguments), fullName());
    const double width = viewArea ? viewArea->totalRect().width : 0.0;
    // A pointer at x = 150 in a view 200 wide gives 0.75. The width test also keeps the division
    // away from zero before the view is laid out.
    if (width > 1.0 && arguments) targetPosition = arguments->getReal(CString("x")) / width;
    return nullptr;
}

CErrorList* CTextViewAutoScroll::onMouseExit() {
    TML_CHECK_OWNER(CTextView::onMouseExit(), fullName());
    isStopPending = true;
    targetPosition = 0.0;
    return nullptr;
}

CErrorList* CTextViewAutoScroll::onAutoScrollTimer() {
    TML_CHECK_OWNER(stepAutoScroll(), fullName());
    // With the target at 0 each tick leaves nine tenths of the position, so a glide from 1.0 falls
    // below 0.001 after 66 ticks, about 1.3 seconds.
    if (isStopPending && scrollPosition < kStopBelow) {
        isStopPending = false;
        if (scrollTimer) {
            // The listener is removed by the timer's name, so this must happen before the timer is
            // released.
            unlistenObject(scrollTimer->fullName(), CString("tick"));
            scrollTimer->releaseBridged();
            scrollTimer = nullptr;
        }
    }
    return nullptr;
}

CErrorList* CTextViewAutoScroll::stepAutoScroll() {
    // Each step covers a tenth of the remaining way: from 0 towards 1 the position runs 0.1, 0.19,
    // 0.271.
    scrollPosition = scrollPosition * kSmoothing + targetPosition * (1.0 - kSmoothing);
    // The start stays put up to position 0.1875, and the end is reached at 0.8125, before the
    // pointer is at the edge. Position 0.5 with an overflow of 100 gives -50.
    const double offset = -std::clamp(1.6 * scrollPosition - 0.3, 0.0, 1.0) * overflowWidth;
    const bool moved = std::fabs(offset - textOffsetX) > kRedrawAbove;
    textOffsetX = offset;
    if (moved) requestRedraw();

    bool changed = false;
    const bool wantLeft = scrollPosition > kLeftArrowAbove && overflowWidth > 1.0;
    if (wantLeft != isLeftArrowShown && leftArrow) {
        isLeftArrowShown = wantLeft;
        TML_CHECK_OWNER(wantLeft ? leftArrow->setStates(CString("show"), false)
                                 : leftArrow->unsetStates(CString("show"), false),
                        fullName());
        changed = true;
    }
    const bool wantRight = scrollPosition < kRightArrowBelow && overflowWidth > 1.0;
    if (wantRight != isRightArrowShown && rightArrow) {
        isRightArrowShown = wantRight;
        TML_CHECK_OWNER(wantRight ? rightArrow->setStates(CString("show"), false)
                                  : rightArrow->unsetStates(CString("show"), false),
                        fullName());
        changed = true;
    }
    if (changed) {
        updateTextCell();
        requestRedraw();
    }
    return nullptr;
}

void CTextViewAutoScroll::updateTextCell() {
    if (!viewArea) return;
    // The first call gives the text its own cell. Narrowing the shared one would change the cell
    // of the whole view.
    if (textCell == totalCellIndex) textCell = addCell();
    const CRect& total = viewArea->totalRect();
    const double left = isLeftArrowShown ? kLeftArrowMargin : 0.0;
    const double right = isRightArrowShown ? kRightArrowMargin : 0.0;
    setCellRect(textCell, CRect{left, 0.0, total.width - left - right, total.height});
}

CErrorList* CTextViewAutoScroll::updateOverflow() {
    if (!textWrapper || !viewArea) return nullptr;
    double widest = 0.0;
    double height = 0.0;
    textWrapper->getTextSize(widest, height);
    const double width = viewArea->totalRect().width;
    if (widest < 1.0 || width < 1.0) return nullptr;
    if (widest > width) {
        // A widest line of 260 in a view of 200 gives 60. The step that follows applies the new
        // range to the offset and arrows at once, even with no timer running.
        overflowWidth = widest - width;
        TML_CHECK_OWNER(stepAutoScroll(), fullName());
        return nullptr;
    }
    overflowWidth = 0.0;
    scrollPosition = 0.0;
    targetPosition = 0.0;
    if (std::fabs(textOffsetX) > kSnapBackAbove) {
        textOffsetX = 0.0;
        requestRedraw();
    }
    // A text that fits drops its arrows at once, without fading.
    if (isLeftArrowShown && leftArrow) {
        isLeftArrowShown = false;
        TML_CHECK_OWNER(leftArrow->unsetStates(CString("show"), true), fullName());
    }
    if (isRightArrowShown && rightArrow) {
        isRightArrowShown = false;
        TML_CHECK_OWNER(rightArrow->unsetStates(CString("show"), true), fullName());
    }
    return nullptr;
}

CErrorList* CTextViewAutoScroll::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CTextView::handleViewAreaUpdate(total, clip), fullName());
    TML_CHECK_OWNER(updateOverflow(), fullName());
    // Follows updateOverflow because the margins depend on which arrows are shown, and is needed
    // on a resize even if no arrow changed.
    updateTextCell();
    requestRedraw();
    return nullptr;
}

CErrorList* CTextViewAutoScroll::measureContent() {
    TML_CHECK_OWNER(CTextView::measureContent(), fullName());
    TML_CHECK_OWNER(updateOverflow(), fullName());
    return nullptr;
}

} // namespace tml
