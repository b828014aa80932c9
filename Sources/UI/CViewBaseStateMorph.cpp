// CViewBaseState: the value morphs of "opacity", "width" and "height" and the cross-fade between
// the view's looks, stepped on the render passes of the view's window and timed by the render clock.
#include "UI/CViewBaseState.h"

#include "Core/CString.h"
#include "UI/CView.h"
#include "UI/RenderClock.h"

#include <cmath>
#include <numbers>

namespace tml {

namespace {

// A fade whose eased progress passes this is complete.
constexpr double kFadeComplete = 0.95;

// The eased progress of the span from start to end at the render clock: 0 at the start, 1 at the
// end, along half a cosine wave; 1 for an empty span.
double easedProgress(double start, double end) {
    if (end - start <= 0.0) return 1.0;
    double p = (renderClock() - start) / (end - start);
    if (p < 0.0) p = 0.0;
    if (p > 1.0) p = 1.0;
    return (std::sin(p * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) * 0.5;
}

// Whether text ends in '%'; the '%' is removed then.
bool takePercent(CString& text) {
    if (!text.matchWildcard(CString("*%"))) return false;
    text = text.mid(0, text.length() - 1);
    return true;
}

// A number text ('-', digits, one '.' or ',' and digits); any other text, and the empty one, is 0.
double morphNumber(const CString& text) {
    bool ok = false;
    const double value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    // The parse stops at a zero unit: one inside the text ends it early.
    for (int i = 0; ok && i < text.length(); ++i)
        if (text.unitAt(i) == 0) ok = false;
    return ok ? value : 0.0;
}

// Sets a channel's value on the view: a percentage as text with four decimals, otherwise as a real
// number (not on a read-only view); the attribute's handler runs at once.
CErrorList* applyChannel(CViewBaseState& view, const CViewValueMorph& channel) {
    if (channel.isPercent) {
        CString text = CString::fromReal(channel.value, 4);
        text.append("%");
        TML_CHECK(view.setAttribute(channel.attrName, text, true));
    } else if (!view.isReadOnly() && !channel.attrName.isEmpty()) {
        TML_CHECK(view.setAttrReal(channel.attrName, channel.value, true));
    }
    return nullptr;
}

} // namespace

// ---- Value morphs ------------------------------------------------------------------------------

CErrorList* CViewBaseState::startValueMorph(CViewValueMorph& channel, const CString& attrName,
                                            const CString& target, double duration) {
    const double now = renderClock();
    channel.attrName = attrName;
    channel.isFinished = false;
    channel.startTime = now;
    channel.endTime = now + duration;

    const CAttrValue* own = findAttr(attrName);
    CString current(own ? own->getString() : CString::empty());
    CString targetText(target);
    channel.isPercent = takePercent(current);
    channel.isTargetPercent = takePercent(targetText);
    channel.startValue = morphNumber(current);
    channel.targetValue = morphNumber(targetText);
    // Between a percentage and a plain number there is nothing to move through: the target at once.
    if (channel.isTargetPercent != channel.isPercent) {
        channel.startValue = channel.targetValue;
        channel.isPercent = channel.isTargetPercent;
        channel.value = channel.targetValue;
        channel.isFinished = true;
        TML_CHECK(applyChannel(*this, channel));
    }

    isValueMorphing = true;
    TML_CHECK(stepValueMorphs());
    if (isValueMorphing)
        listenToWindow();
    else
        TML_CHECK(runCommand(CString("state-ready"), nullptr));
    return nullptr;
}

CErrorList* CViewBaseState::stepValueMorphs() {
    isValueMorphing = false;
    TML_CHECK(stepValueMorph(opacityMorph, isValueMorphing));
    TML_CHECK(stepValueMorph(widthMorph, isValueMorphing));
    TML_CHECK(stepValueMorph(heightMorph, isValueMorphing));
    return nullptr;
}

CErrorList* CViewBaseState::stepValueMorph(CViewValueMorph& channel, bool& running) {
    if (channel.isFinished) return nullptr;
    const double eased = channel.startValue + (channel.targetValue - channel.startValue) *
                                                  easedProgress(channel.startTime, channel.endTime);
    if (renderClock() > channel.endTime) {
        channel.value = channel.targetValue;
        channel.isFinished = true;
    } else {
        channel.value = eased;
        running = true;
    }
    TML_CHECK(applyChannel(*this, channel));
    return nullptr;
}

// ---- Cross-fade --------------------------------------------------------------------------------

CErrorList* CViewBaseState::startVisualMorph(const CViewVisualState& visual, double duration) {
    const double now = renderClock();
    // No fade under way: this one starts now. During a fade the request only waits as the newest.
    if (fromVisual.key == toVisual.key) {
        toVisual = visual;
        visualMorphStart = now;
        visualMorphEnd = now + duration;
    }
    nextVisual = visual;
    visualMorphDuration = duration;
    isVisualMorphing = true;
    advanceVisualMorph();
    requestRedraw();
    if (!isVisualMorphing)
        TML_CHECK(runCommand(CString("state-ready"), nullptr));
    else
        listenToWindow();
    return nullptr;
}

void CViewBaseState::advanceVisualMorph() {
    if (fromVisual.key == toVisual.key) {
        isVisualMorphing = false;
        return;
    }
    morphBlend = easedProgress(visualMorphStart, visualMorphEnd);
    if (morphBlend > kFadeComplete) {
        // The fade has arrived; the newest request follows (nothing more when it is the same look).
        const double now = renderClock();
        fromVisual = toVisual;
        toVisual = nextVisual;
        visualMorphStart = now;
        morphBlend = 0.0;
        visualMorphEnd = now + visualMorphDuration;
    }
}

// ---- Render steps ------------------------------------------------------------------------------

CErrorList* CViewBaseState::onTimer() {
    if (isVisualMorphing) {
        advanceVisualMorph();
        requestRedraw();
    }
    if (isValueMorphing) TML_CHECK(stepValueMorphs());
    if (!isVisualMorphing && !isValueMorphing) {
        TML_CHECK(runCommand(CString("state-ready"), nullptr));
        // The commands may have started new morphs, which go on listening.
        if (!isVisualMorphing && !isValueMorphing) stopListeningToWindow();
    }
    return nullptr;
}

CString CViewBaseState::windowName() const {
    if (!placementRoot) return CString();
    return placementRoot->getAttrString(CString("window"));
}

void CViewBaseState::listenToWindow() {
    const CString window = windowName();
    if (!window.isEmpty()) listenObject(window, CString("render"), CString("timer"));
}

void CViewBaseState::stopListeningToWindow() {
    unlistenObject(windowName(), CString("render"));
}

} // namespace tml
