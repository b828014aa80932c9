/*
 * Draws a frequency curve from spectrum records, either live ones delivered by the visual data
 * exchange or a single stored one in static mode. onVizData and setStaticData both end in
 * storeChannel, which copies the record, flags its channel and marks the curve dirty. Points are
 * computed lazily: updateCurve does the work once per dirty mark, called from isContentChanged or
 * isPaintable, and paint only draws the result. Freezing keeps live records and timeouts out until
 * it is released. init and initChilds must have bound the linked objects before geometry or
 * colours can be resolved.
 */
#include "UI/Controls/CSpectrum.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "Other/CPalette.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynamicPalette.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSpectrumData.h"
#include "UI/RenderClock.h"

#include <cmath>

namespace tml {

namespace spectrumview {

// Slope differences up to this size count as no change in updateParamState, which spares a new
// computation of the curve.
constexpr double kNoChange = 0x1p-52;
constexpr double kMinArea = 1e-5;
constexpr double kFillOpacity = 0.45;
constexpr int32_t kRampPosition = 255;

} // namespace spectrumview

using namespace spectrumview;

void CSpectrum::describe(CClassBinder<CSpectrum>& binder) {
    TML_BIND_ATTR(binder, "color-index", attrColorIndex);
    TML_BIND_ATTR(binder, "gain-shift", attrGainShift);
    TML_BIND_EVENT(binder, "audio-channel-list-update", onAudioChannelListUpdate);
    TML_BIND_EVENT_ARGS(binder, "freeze", onFreeze);
    TML_BIND_EVENT(binder, "group-change", onGroupChange);
    TML_BIND_EVENT(binder, "min-max-update", onMinMaxUpdate);
    // Both axes share one handler, because updateGeometry reads the level and the frequency range
    // together anyway.
    TML_BIND_EVENT(binder, "min-max-freq-update", onMinMaxUpdate);
    TML_BIND_EVENT(binder, "update-timer", onUpdateTimer);
}

CSpectrum::~CSpectrum() = default;

// ---- Set-up -------------------------------------------------------------------------------------

CErrorList* CSpectrum::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    timeoutWhileFrozen = false;
    isFilledDisplay = false;
    isFrozen = false;
    isStatic = getAttrBool(CString("is-static"));
    isStaticFilledDisplay = false;
    // Both flags start set, so the first isPaintable call takes up the layout and computes the
    // curve even if no record has arrived.
    isLayoutPending = true;
    isDirty = true;

    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.setReportMissing(true);
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    // The group selector is optional: its absence is reported only when a path was given.
    groupSelector.setReportMissing(!groupSelector.getPath().isEmpty());
    groupSelector.listen(CString("group-change"), CString("group-change"));

    vizName = getAttrString(CString("viz-name"));
    // The two modes exclude each other: a static view has no source to name, and a live one cannot
    // pick its records without a name, since onVizData compares it with each delivery.
    if (isStatic && !vizName.isEmpty())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.");
    if (!isStatic && vizName.isEmpty())
        return TML_ERROR(fullName(), "@tmlstr_CSpectrum_init_NoVizName Visual object name is not defined.");

    exportSlot = getAttrInt(CString("export-slot"));
    const int32_t exportGroup = getAttrInt(CString("export-group"));

    if (!isStatic) {
        vizExchange.init(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
        vizExchange.setReportMissing(true);
        // Registered under vizName; detach removes the listener with the same name, so vizName
        // must not change in between.
        if (CVizExchange* exchange = vizExchange.resolve())
            exchange->addListener(this, vizName, exportSlot, exportGroup, -1);
        inactiveTimeout = getAttrReal(CString("inactive-timeout"));
        // A non-finite timeout becomes 0, which lies on the side where no channel ever expires,
        // provided kMinTimeout is not negative.
        if (!std::isfinite(inactiveTimeout)) inactiveTimeout = 0.0;
        if (inactiveTimeout > kMinTimeout) {
            CAttrMap attributes;
            // The interval is the same number that onUpdateTimer compares ages with, so a silent
            // channel goes at the first tick after its age has passed the limit, not at that very
            // moment.
            attributes.setReal("interval", inactiveTimeout);
            TML_CHECK_OWNER(createChild(updateTimer, getAttrString(CString("timer-tag")),
                                        CString("update-timer"), true, &attributes, nullptr),
                            fullName());
            listenObject(updateTimer->fullName(), CString("tick"), CString("update-timer"));
        }
    }

    const CString& selectorText = getAttrString(CString("group-selector"));
    const CString& slopeBridge = getAttrString(CString("slope-bridge"));
    if (!slopeBridge.isEmpty()) {
        CAttrMap attributes;
        attributes.setString("bridge", slopeBridge);
        attributes.setString("group-selector", selectorText);
        CUIParam* param = nullptr;
        // The name given here is the one performRegisterUIParam looks for; changing one without
        // the other would leave the slope without effect.
        TML_CHECK_OWNER(createChild(param, getAttrString(CString("ui-param-tag")), CString("ui-param-slope"),
                                    true, &attributes, nullptr),
                        fullName());
    }
    const CString& smoothingBridge = getAttrString(CString("smoothing-bridge"));
    if (!smoothingBridge.isEmpty()) {
        CAttrMap attributes;
        attributes.setString("bridge", smoothingBridge);
        attributes.setString("group-selector", selectorText);
        CUIParam* param = nullptr;
        TML_CHECK_OWNER(createChild(param, CString("ui:ui-param"), CString("ui-param-smoothing"), true,
                                    &attributes, nullptr),
                        fullName());
    }
    return nullptr;
}

CErrorList* CSpectrum::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    updateColor(getAttrInt(CString("color-index")));

    audioChannelList.init(this, CString(".audio-channel-list"), CString(), nullptr, CString());
    // The channel list is needed only by a live view without an export slot, where onVizData looks
    // up channel labels in it; elsewhere it may be missing.
    audioChannelList.setReportMissing(!isStatic && exportSlot == -1);
    audioChannelList.listen(CString("values-changed"), CString("audio-channel-list-update"));
    minMax.init(this, CString(), CString(), nullptr, CString("min-max"));
    minMax.setReportMissing(true);
    minMax.listen(CString("min-max-update"), CString("min-max-update"));
    minMaxFreq.init(this, CString(), CString(), nullptr, CString("min-max-freq"));
    minMaxFreq.setReportMissing(true);
    minMaxFreq.listen(CString("min-max-update"), CString("min-max-freq-update"));

    // Comes after the bindings above, because the timeout resolves the channel list and
    // updateGeometry resolves both ranges.
    TML_CHECK_OWNER(onAudioChannelListUpdate(), fullName());
    onVizTimeout();
    updateGeometry();
    // Computed directly, without clearing isDirty, so the next updateCurve computes again from the
    // rectangles known by then.
    displayData.computePoints();
    return nullptr;
}

void CSpectrum::detach() {
    // Done before the base class detaches, while the button and the exchange can still be reached
    // from this view.
    releaseFreezeButton();
    if (!isStatic)
        if (CVizExchange* exchange = vizExchange.resolve()) exchange->removeListener(this, vizName);
    CView::detach();
}

// ---- Drawing ------------------------------------------------------------------------------------

void CSpectrum::updateColor(int32_t index) {
    // Remembered so that paint can look the same colour up again once the colour slots have been
    // resolved anew.
    colorIndex = index;
    CString name;
    if (CColorSwatch* swatch = colorSwatch.resolve()) name = swatch->colorName(index);
    // Cleared first, so a failed lookup leaves null and paint draws nothing instead of using a
    // pointer from an earlier palette.
    color = nullptr;
    if (!colorSlots) return;
    colorSlots->resolve();
    if (colorSlots->palette)
        color = colorSlots->palette->findColor(name, 0.0);
    else if (colorSlots->dynamicPalette)
        color = colorSlots->dynamicPalette->getColor(name, 0.0);
    colorStamp = colorSlots->resolveTime;
}

void CSpectrum::updateGeometry() {
    CSpectrumDisplayData& d = displayData;
    // The rectangles layout handed over last.
    const CRect& total = lastTotalRect;
    const CRect& clip = lastClipRect;
    // Written as a negation so that a NaN width also takes this branch; with no points requested,
    // the division below is never reached with such a width.
    if (!(total.width >= 1.0)) {
        d.minFreq = 0.0;
        d.maxFreq = 0.0;
        d.pointCount = 0;
    } else {
        // The visible part of the view becomes a part of the frequency axis. With total x 0 and
        // width 1000, and clip x 250 and width 500, left is 0.25, right is 0.75 and pointCount is
        // 500, one point per visible column.
        const double a = (clip.x - total.x) / total.width;
        auto clamp01 = [](double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; };
        const double left = clamp01(a);
        const double right = clamp01(clip.width / total.width + a);
        CMinMax* axis = minMaxFreq.resolve();
        d.minFreq = axis ? axis->fromNormalized(left) : 0.0;
        d.maxFreq = axis ? axis->fromNormalized(right) : 0.0;
        const double columns = roundHalfAway(clip.width);
        // The bounds are tested on the double, before the cast, since converting a NaN or an
        // oversized value to int32_t is undefined.
        d.pointCount = columns > 0.0 && columns < 1e7 ? int32_t(columns) : 0;
    }
    if (CMinMax* levels = minMax.resolve()) {
        d.minDb = levels->min;
        d.maxDb = levels->max;
    } else {
        d.minDb = 0.0;
        d.maxDb = 0.0;
    }
    // Horizontally the curve starts at the clip, as only visible columns get points; vertically it
    // spans the whole area, so clipping does not change the level scale.
    d.originX = clip.x;
    d.top = total.y;
    d.bottom = total.y + total.height;
}

void CSpectrum::updateCurve() {
    if (!isDirty) return;
    // Cleared before the work, so further calls return at once until markDirty or a new layout
    // sets it again.
    isDirty = false;
    updateGeometry();
    displayData.computePoints();
}

bool CSpectrum::isPaintable(int32_t) {
    if (isLayoutPending) {
        isLayoutPending = false;
        // A new layout of usable size forces a new curve. For a collapsed area the flag is used up
        // without that, and the next handleViewAreaUpdate sets it again.
        if (lastTotalRect.width >= kMinArea && lastTotalRect.height >= kMinArea) {
            isDirty = true;
            requestRedraw();
        }
    }
    updateCurve();
    return !displayData.points.isEmpty();
}

void CSpectrum::paint() {
    const CArray<CPoint, 2>& points = displayData.points;
    if (points.isEmpty()) return;
    if (colorSlots) {
        colorSlots->resolve();
        // A differing stamp means the slots were resolved again since the last lookup, so color
        // may belong to the former palette.
        if (!color || colorSlots->resolveTime != colorStamp) updateColor(colorIndex);
    }
    if (!color) return;
    // The translucent fill goes first, so that the opaque line lies on top of it. Each mode has
    // its own fill switch.
    if (isStatic ? isStaticFilledDisplay : isFilledDisplay)
        drawCurve(points.data(), points.count(), kFillOpacity, color, kRampPosition, true, true);
    drawCurve(points.data(), points.count(), 1.0, color, kRampPosition, true, false);
}

CErrorList* CSpectrum::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    // Only noted here; isPaintable acts on it, so several layout updates in a row cost one
    // computation.
    isLayoutPending = true;
    return nullptr;
}

void CSpectrum::markDirty() {
    isDirty = true;
    // Records arrive at every idle call; a curve computed again often lands on the same points.
    requestContentCheck();
}

bool CSpectrum::isContentChanged() {
    // The geometry is about to change, so the answer is yes without comparing; isPaintable then
    // computes the curve.
    if (isLayoutPending) return true;
    if (!isDirty) return false;
    const CArray<CPoint, 2>& points = displayData.points;
    // A copy is needed because updateCurve replaces the points in place. After a false answer the
    // new points stay, differing from the drawn ones only where nothing shows.
    CArray<CPoint, 2> painted;
    painted.setCount(points.count());
    for (int i = 0; i < points.count(); ++i) painted[i] = points[i];
    updateCurve();
    if (painted.count() != points.count()) return true;
    // A point well below the view, with its neighbours, draws nothing, wherever it lies: the noise
    // floor of a quiet input moves there at every record.
    const double hiddenBelow = displayData.bottom + 2.0;
    const int n = points.count();
    // Positions beyond either end count as hidden, so the first and last point need just one real
    // neighbour.
    auto hidden = [&](int i) {
        return i < 0 || i >= n || (painted[i].y > hiddenBelow && points[i].y > hiddenBelow);
    };
    for (int i = 0; i < n; ++i) {
        if (painted[i].x == points[i].x && painted[i].y == points[i].y) continue;
        // The neighbours matter because lines join the points. With bottom 200 the limit is 202: a
        // move from 210 to 230 between neighbours at 205 is ignored, but with a neighbour at 190
        // the visible piece of line changes its slope and must be redrawn.
        if (painted[i].x != points[i].x || !hidden(i - 1) || !hidden(i) || !hidden(i + 1)) return true;
    }
    return false;
}

// ---- Attributes and events ----------------------------------------------------------------------

CErrorList* CSpectrum::attrColorIndex(CAttrValue*) {
    updateColor(getAttrInt(CString("color-index")));
    requestRedraw();
    return nullptr;
}

CErrorList* CSpectrum::attrGainShift(CAttrValue*) {
    const double shift = getAttrReal(CString("gain-shift"));
    // A non-finite shift would spread into the computed points, so it counts as no shift.
    displayData.gainShift = std::isfinite(shift) ? shift : 0.0;
    markDirty();
    return nullptr;
}

CErrorList* CSpectrum::onAudioChannelListUpdate() {
    // Stored channels are addressed by their position in the list, so after a list change the old
    // data may sit under the wrong label and is dropped.
    onVizTimeout();
    return nullptr;
}

CErrorList* CSpectrum::onMinMaxUpdate() {
    markDirty();
    return nullptr;
}

CErrorList* CSpectrum::onFreeze(CAttrMap* arguments) {
    const CString source = arguments ? arguments->getString(CString("source")) : CString();
    CObject* object = findObject(source);
    if (!object) {
        CButton* none = nullptr;
        // Called for the error it returns, which names the missing source to the caller; the
        // second lookup below does the same for an object that is not a button.
        TML_CHECK_OWNER(findObjectChecked(none, source), fullName());
    }
    auto* button = dynamic_cast<CButton*>(object);
    if (!button) {
        freezeButton = nullptr;
        TML_CHECK_OWNER(findObjectChecked(button, source), fullName());
    }
    freezeButton = button;
    // The state is inverted: a button event with state true lets data run, one with false freezes
    // the view.
    isFrozen = !(arguments && arguments->getBool(CString("state")));
    // A timeout that came during the freeze was only recorded; it is carried out now, so that
    // outdated channels do not stay on show.
    if (!isFrozen && timeoutWhileFrozen) {
        timeoutWhileFrozen = false;
        onVizTimeout();
    }
    return nullptr;
}

void CSpectrum::releaseFreezeButton() {
    if (freezeButton) CErrorList::logAndDelete(freezeButton->setAttrInt(CString("is-active"), 0, true));
}

CErrorList* CSpectrum::onGroupChange() {
    releaseFreezeButton();
    // Must be cleared before onVizTimeout, which would otherwise just record the timeout and keep
    // the former group's curve.
    isFrozen = false;
    onVizTimeout();
    return nullptr;
}

CErrorList* CSpectrum::onUpdateTimer() {
    if (isStatic || isFrozen || inactiveTimeout < kMinTimeout) return nullptr;
    CVizExchange* exchange = vizExchange.resolve();
    if (!exchange || !exchange->isConnected()) return nullptr;
    const double now = renderClock();
    bool cleared = false;
    bool anyLeft = false;
    for (int32_t c = 0; c < displayData.channelFlags.count(); ++c) {
        if (!displayData.channelFlags[c]) continue;
        // Ages use the arrival time from renderClock, set in storeChannel, and not the time
        // carried by the record, so both sides come from the same clock.
        if (now - arrivalTimes[c] > inactiveTimeout) {
            displayData.channelFlags[c] = 0;
            cleared = true;
        } else {
            anyLeft = true;
        }
    }
    if (!cleared) return nullptr;
    // While some channel is left, a new curve is enough; when the last one has gone, onVizTimeout
    // also fits the channel count to the list again.
    if (anyLeft)
        markDirty();
    else
        onVizTimeout();
    return nullptr;
}

// ---- UI parameters ------------------------------------------------------------------------------

void CSpectrum::performRegisterUIParam(CUIParam* param) {
    // The pointers kept here are what updateParamState compares with to tell which parameter has
    // changed.
    const CString& name = param->getAttrString(CString("name"));
    if (name == "ui-param-filled-display")
        uiParamFilledDisplay = param;
    else if (name == "ui-param-static-filled-display")
        uiParamStaticFilledDisplay = param;
    else if (name == "ui-param-slope")
        uiParamSlope = param;
    else if (name == "ui-param-smoothing")
        uiParamSmoothing = param;
}

CErrorList* CSpectrum::updateParamState(CUIParam* param, int32_t, int32_t) {
    if (!param) return nullptr;
    CUIParamValue value;
    const double v = param->getValue(value, 0, -1)[0];
    if (param == uiParamFilledDisplay) {
        const bool on = v > 0.5;
        // The fill does not alter the points, so a redraw suffices and the curve is not marked
        // dirty.
        if (on != isFilledDisplay) {
            isFilledDisplay = on;
            requestRedraw();
        }
    } else if (param == uiParamStaticFilledDisplay) {
        if (!isStatic) return nullptr;
        const bool on = v > 0.5;
        if (on != isStaticFilledDisplay) {
            isStaticFilledDisplay = on;
            requestRedraw();
        }
    } else if (param == uiParamSlope) {
        if (!std::isfinite(v) || std::fabs(v - displayData.slope) <= kNoChange) return nullptr;
        displayData.slope = v;
        displayData.cachedMinFreq = -1.0;
        markDirty();
    } else if (param == uiParamSmoothing) {
        // The width table's rows: 0 (none) to 11.
        double k = std::isfinite(v) ? roundHalfAway(v) : 0.0;
        // Clamped after rounding, so the index stays within the table: 2.6 gives 3, -2 gives 0 and
        // 14 gives 11.
        if (k < 0.0) k = 0.0;
        if (k > CSpectrumDisplayData::kSmoothingRows) k = CSpectrumDisplayData::kSmoothingRows;
        if (int32_t(k) == displayData.smoothingIndex) return nullptr;
        displayData.smoothingIndex = int32_t(k);
        markDirty();
    }
    return nullptr;
}

// ---- Data ---------------------------------------------------------------------------------------

void CSpectrum::setChannelCount(int32_t count) {
    if (count < 0) count = 0;
    // arrivalTimes must stay as long as the channel arrays, because onUpdateTimer indexes it by
    // flag position. Only added entries are set to 0; existing ones keep their times.
    const int32_t old = arrivalTimes.count();
    displayData.setChannelCount(count);
    arrivalTimes.setCount(count);
    for (int32_t c = old; c < count; ++c) arrivalTimes[c] = 0.0;
}

void CSpectrum::storeChannel(int32_t index, const CAudioVizDataSpectrum& record) {
    // The index must be below the channel count; callers size the arrays first. The record is
    // copied into the channel's own object, so it need not outlive the call.
    CAudioVizDataSpectrum& channel = *displayData.channels[index];
    channel.channel = record.channel;
    channel.group = record.group;
    channel.band = record.band;
    channel.time = record.time;
    channel.exportSlot = record.exportSlot;
    channel.setValues(record.values(), record.count());
    channel.sampleRate = record.sampleRate;
    channel.fftSize = record.fftSize;
    channel.mode = record.mode;
    channel.averagingTime = record.averagingTime;
    arrivalTimes[index] = renderClock();
    displayData.channelFlags[index] = 1;
    markDirty();
}

void CSpectrum::onVizData(const CString& name, const CAudioVizData& item) {
    if (isStatic || isFrozen || name != vizName || item.type != CAudioVizData::kSpectrum) return;
    const auto* record = dynamic_cast<const CAudioVizDataSpectrum*>(&item);
    if (!record) return;
    int32_t index = -1;
    // With slot -1 records are picked by group and channel label, with slot 0 or higher by slot
    // and channel number. A slot below -1 matches neither, so index stays -1 and the record is
    // ignored.
    if (exportSlot == -1) {
        CParamGroupSelector* selector = groupSelector.resolve();
        CValueList* list = audioChannelList.resolve();
        if (!selector || !list || item.group != selector->currentGroup) return;
        if (list->count() != displayData.channelCount()) setChannelCount(list->count());
        // The limit keeps 65 + channel within one 16-bit unit. Channel 2 becomes "C"; in a list of
        // "A" and "C" it is found at index 1.
        if (item.channel < 0 || item.channel > 0xFFFF - 65) return;
        CString label;
        label.appendUnit(unsigned(65 + item.channel));
        for (int32_t i = 0; i < list->count() && i < displayData.channelCount(); ++i)
            if (list->value(i) == label) {
                index = i;
                break;
            }
    } else if (exportSlot >= 0) {
        // Channel -1 stands for a whole group and has no place here; huge indices are refused.
        if (item.exportSlot != exportSlot || item.channel < 0 || item.channel >= kMaxChannels) return;
        // Grows on demand and does not shrink here: channel 5 with two channels present makes the
        // count 6, and the gaps wait for their own records.
        if (item.channel >= displayData.channelCount()) setChannelCount(item.channel + 1);
        index = item.channel;
    }
    if (index < 0) return;
    storeChannel(index, *record);
}

void CSpectrum::onVizTimeout() {
    if (isStatic) return;
    if (isFrozen) {
        timeoutWhileFrozen = true;
        return;
    }
    if (exportSlot == -1)
        if (CValueList* list = audioChannelList.resolve())
            if (list->count() != displayData.channelCount()) setChannelCount(list->count());
    // Only the flags are cleared; the channel objects stay and are filled again by the next
    // record.
    for (int32_t c = 0; c < displayData.channelFlags.count(); ++c) displayData.channelFlags[c] = 0;
    markDirty();
}

bool CSpectrum::hasData() const {
    return displayData.firstShownChannel() >= 0 && displayData.combined && displayData.combined->fftSize > 0;
}

CErrorList* CSpectrum::setStaticData(CUIParam* param, int32_t index) {
    // Sized before either branch, since both address channel 0.
    setChannelCount(1);
    const CMemoryBlock* item = param ? param->getDataItem(index, 0) : nullptr;
    if (item && item->size() > 0) {
        CSpectrumData data;
        // If loading fails, the error is returned before storeChannel, so the channel's former
        // contents are not overwritten.
        TML_CHECK_OWNER(data.loadFromMemory(*item), fullName());
        CAudioVizDataSpectrum record;
        CString groupName;
        CString channelNames;
        data.getVizData(record, groupName, channelNames);
        // Stored directly, because onVizData turns records away in static mode.
        storeChannel(0, record);
    } else {
        displayData.channelFlags[0] = 0;
        markDirty();
    }
    return nullptr;
}

} // namespace tml
