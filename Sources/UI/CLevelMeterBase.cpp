/*
 * Turns what the first listener has collected into per-channel texts, two combined readings and a
 * threshold table. Listeners call onValuesUpdated after new data or a reset, and it reads back
 * from them through getChannelReading and computeChannelValue. The threshold table takes another
 * path: reconfigure rebuilds it whole when the channel groups, the selected group, the accepted
 * band or a threshold parameter changes. Init reads the settings, initChilds attaches the
 * listeners, and the parts that need listeners do nothing while that list is empty.
 */
#include "UI/CLevelMeterBase.h"

#include "Core/CAttrMap.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CNumberFormat.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

#include <cmath>

namespace tml {

void CLevelMeterBase::describe(CClassBinder<CLevelMeterBase>& binder) {
    TML_BIND_ATTR(binder, "accept-single-band", attrAcceptSingleBand);
    TML_BIND_EVENT_ARGS(binder, "freeze", onFreeze);
    TML_BIND_EVENT(binder, "group-change", onGroupChange);
}

CLevelMeterBase::~CLevelMeterBase() {
    outValueList.reset();
    freezeSource.reset();
    groupSelector.reset();
    // The listeners are children of the meter; the tree deletes them.
    listeners.clear();
}

CErrorList* CLevelMeterBase::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.setReportMissing(true);
    groupSelector.listen(CString("group-change"), CString("group-change"));

    acceptSingleBand = getAttrInt(CString("accept-single-band"));
    exportPeaks = getAttrBool(CString("is-export-peaks"));
    inverted = getAttrBool(CString("is-inverted"));
    multibandDisplay = getAttrBool(CString("is-multiband-display"));
    rawData = getAttrBool(CString("is-raw-data"));
    showAllChannelsDisabled = getAttrBool(CString("is-show-all-channels-disabled"));
    hasThreshold = !getAttrString(CString("threshold-bridge")).isEmpty();
    thresholdInverse = getAttrBool(CString("is-threshold-inverse"));
    zeroBase = getAttrBool(CString("is-zerobase"));
    // The format comes from the description: only a format of one number is used as one.
    outFormat = getAttrString(CString("out-format")).narrowed();
    if (!outFormat.isEmpty()) outFormat = CNumberFormat::checked(outFormat, fullName(), "out-format");
    outValueList.init(this, CString(), CString(), nullptr, CString("out-value-list"));
    return nullptr;
}

CErrorList* CLevelMeterBase::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    TML_CHECK_OWNER(initListenerOwner(this), fullName());
    // Has to follow initListenerOwner: with no listeners yet, reconfigure would return at once.
    reconfigure();
    if (listeners.isEmpty())
        return TML_ERROR(
            fullName(), "@tmlstr_CLevelMeterBase_init_NoListeners At least one listener object is required.");
    // Applies the element count now that listeners exist; an earlier update would have looped over
    // an empty list.
    if (uiParamCorrFreqs) TML_CHECK_OWNER(updateParamState(uiParamCorrFreqs, 0, 0), fullName());
    return nullptr;
}

void CLevelMeterBase::detach() {
    releaseFreezeSource();
    CView::detach();
}

void CLevelMeterBase::releaseFreezeSource() {
    // The error is logged here because neither this method nor detach can return one.
    if (CObject* source = freezeSource.resolve())
        CErrorList::logAndDelete(source->setAttrInt(CString("is-active"), 0, true));
}

// ---- Handlers ------------------------------------------------------------------------------------

CErrorList* CLevelMeterBase::attrAcceptSingleBand(CAttrValue* value) {
    acceptSingleBand = value ? value->getInt() : 0;
    reconfigure();
    return nullptr;
}

CErrorList* CLevelMeterBase::onFreeze(CAttrMap* arguments) {
    const CString source = arguments ? arguments->getString(CString("source")) : CString();
    freezeSource.init(this, source, CString(), nullptr, CString());
    const bool state = arguments && arguments->getBool(CString("state"));
    // A true state unfreezes, and in the listener that also resets the values through
    // onVizTimeout.
    for (CLevelMeterListener* listener : listeners) listener->setFrozen(!state);
    return nullptr;
}

// Unfreezing resets the listeners, which drops the values of the former group. The table is
// rebuilt last because thresholdChannel depends on the selected group.
CErrorList* CLevelMeterBase::onGroupChange() {
    releaseFreezeSource();
    for (CLevelMeterListener* listener : listeners) listener->setFrozen(false);
    reconfigure();
    return nullptr;
}

// ---- UI parameters -------------------------------------------------------------------------------

void CLevelMeterBase::performRegisterUIParam(CUIParam* param) {
    const CString& name = param->getAttrString(CString("name"));
    if (name == "ui-param-corr-freqs")
        uiParamCorrFreqs = param;
    else if (name == "ui-param-show-all-channels")
        uiParamShowAllChannels = param;
    else if (name == "ui-param-threshold")
        uiParamThreshold = param;
    else if (name == "ui-param-threshold-enabled")
        uiParamThresholdEnabled = param;
}

// The range arguments are ignored: a change anywhere in the parameter renews the whole count or
// table.
CErrorList* CLevelMeterBase::updateParamState(CUIParam* param, int32_t, int32_t) {
    if (!param) return nullptr;
    if (param == uiParamCorrFreqs) {
        const int32_t n = param->getElementCount(-1);
        for (CLevelMeterListener* listener : listeners) {
            if (multibandDisplay)
                listener->setBandCount(n, true);
            else
                listener->setChannelCount(n, 1);
        }
        reconfigure();
    } else if (param == uiParamShowAllChannels) {
        CUIParamValue value;
        // The parameter is a number used as a switch, on above 0.5; the disabling attribute
        // overrules it.
        isAnyGroupAccepted = !showAllChannelsDisabled && param->getValue(value, 0, -1)[0] > 0.5;
    } else if (param == uiParamThreshold || param == uiParamThresholdEnabled) {
        reconfigure();
    }
    return nullptr;
}

// ---- Threshold table -----------------------------------------------------------------------------

void CLevelMeterBase::reconfigure() {
    if (!hasThreshold || listeners.isEmpty()) return;
    // Cleared before the tests below, so a threshold that is switched off or has no parameter
    // leaves an empty table instead of old numbers.
    thresholds.clear();
    requestRedraw();
    CUIParamValue value;
    // Without an enabling parameter the threshold counts as on.
    if (uiParamThresholdEnabled && uiParamThresholdEnabled->getValue(value, thresholdOffset(), -1)[0] < 0.5)
        return;
    thresholdChannel = 0;
    // Without a threshold parameter there is nothing to show.
    if (!uiParamThreshold) return;
    CParamGroupSelector* selector = groupSelector.resolve();
    const bool singleGroup = uiParamThreshold->isActive() && uiParamThreshold->bridge() &&
                             uiParamThreshold->bridge()->isSingleGroup();
    int32_t shown = 0;
    // Keys count shown channels and skip -1 entries. Groups 2, -1, 5 give keys 0 and 1; if group 5
    // is selected and the bridge is not single-group, thresholdChannel becomes 1.
    for (int32_t g : listeners[0]->channelGroups) {
        if (g == -1) continue;
        CString text;
        uiParamThreshold->formatValue(thresholdOffset(), text, 0, g, 0);
        bool ok = false;
        double number = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
        // Text that is not a finite number counts as 0, so the channel keeps its entry and later
        // keys do not shift.
        if (!ok || !std::isfinite(number)) number = 0.0;
        thresholds.findOrInsert(shown)->value() = thresholdInverse ? -number : number;
        if (selector && g == selector->currentGroup && !singleGroup) thresholdChannel = shown;
        ++shown;
    }
}

// ---- Value update --------------------------------------------------------------------------------

CMeterReading CLevelMeterBase::convertReading(double v) const {
    return rawData ? CMeterReading{true, v} : CLevelMeterListenerOwner::readingOf(v);
}

CString CLevelMeterBase::formatReading(const CMeterReading& reading) const {
    // The negated comparison makes NaN read "-inf" as well. The test precedes the format check, so
    // a low reading gives "-inf" even without a format, while exactly -300 is still formatted.
    if (!(reading.value >= kFloorDecibels)) return CString("-inf");
    if (outFormat.isEmpty()) return CString();
    return CNumberFormat::print(outFormat, reading.value, kMaxNumberLength);
}

CErrorList* CLevelMeterBase::onValuesUpdated() {
    if (listeners.isEmpty()) return nullptr;
    CLevelMeterListener* listener = listeners[0];
    const int32_t n = listener->channelCount();

    if (CValueList* list = outValueList.resolve()) {
        // The first live channel lends its reading to silent ones. If none is live, texts stays
        // empty and setValues receives an empty list.
        int32_t firstLive = -1;
        for (int32_t c = 0; c < n && firstLive < 0; ++c)
            if (listener->isChannelLive(c)) firstLive = c;
        COwnedArray<CString> texts;
        if (firstLive >= 0) {
            for (int32_t j = 0; j < n; ++j) {
                CMeterReading reading;
                // The first call can fill reading even when it returns false, so the second one
                // overwrites it.
                if (!listener->getChannelReading(j, exportPeaks, reading))
                    listener->getChannelReading(firstLive, exportPeaks, reading);
                texts.add(formatReading(reading));
            }
        }
        TML_CHECK_OWNER(list->setValues(texts), fullName());
    }

    activeChannelCount = 0;
    for (int32_t c = 0; c < n; ++c)
        if (listener->isChannelLive(c)) ++activeChannelCount;
    double peakSum = 0.0;
    double valueSum = 0.0;
    // Guards the division by the live count.
    if (activeChannelCount > 0) {
        const double m = activeChannelCount;
        for (int32_t j = 0; j < n; ++j) {
            double p = 0.0;
            double v = 0.0;
            if (!listener->computeChannelValue(j, true, p) || !listener->computeChannelValue(j, false, v))
                continue;
            // Multiplying by the absolute value squares the size and keeps the sign. For two live
            // channels at 0.6 and -0.8 the sum is 0.18 - 0.32 = -0.14, and signedRoot gives about
            // -0.374.
            peakSum += p * std::fabs(p) / m;
            valueSum += v * std::fabs(v) / m;
        }
    }
    // The signed quadratic mean over the live channels.
    auto signedRoot = [](double sum) { return sum < 0.0 ? -std::sqrt(-sum) : std::sqrt(sum); };
    // Conversion comes after the mean, so linear values are averaged rather than decibels.
    sumPeak = convertReading(signedRoot(peakSum));
    sumValue = convertReading(signedRoot(valueSum));
    TML_CHECK_OWNER(setAttribute(CString("sum-peak"), formatReading(sumPeak), true), fullName());
    TML_CHECK_OWNER(setAttribute(CString("sum-value"), formatReading(sumValue), true), fullName());
    return nullptr;
}

} // namespace tml
