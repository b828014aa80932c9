#pragma once
// The level meter base (class tag "ui:level-meter-base"): the non-drawing core of every level
// meter, and by its own tag an invisible value exporter. Its CLevelMeterListener children collect
// the meter items of one audio-side meter per channel and band; from the first listener the base
// makes
//  - one text per channel in the value list "out-value-list" (a silent channel shows what the
//    first live one reads; with no live channel the list is emptied), then "values-changed";
//  - the signed quadratic means of the live channels' combined second and first values (sumPeak,
//    sumValue), exported as its own attributes "sum-peak" and "sum-value";
//  - the threshold table: per shown channel (the entries of the first listener's channelGroups
//    that are not -1) the number the display text of ".ui-param-threshold" shows for that
//    channel's group, and the shown channel of the selected group (thresholdChannel).
// Numbers are texts by "out-format" (one double), "-inf" below -300; raw-data meters export the
// linear values themselves.
//
// "out-format" comes from the description and is checked once at init by the rule of
// CNumberFormat (one floating conversion); any other format is logged and "%g" is used instead.
// Each number is formatted bounded, at most 31 characters.
//
// Attributes read at init: "group-selector", "accept-single-band" (also handled when set),
// "is-export-peaks", "is-inverted", "is-multiband-display", "is-raw-data",
// "is-show-all-channels-disabled", "threshold-bridge", "is-threshold-inverse", "is-zerobase",
// "out-format", "out-value-list"; the owner's "combo-mode", "use-channel-routing" and
// "audio-channels-list". UI parameters by name: "ui-param-corr-freqs" (its element count is every
// listener's channel count, or fixed band count on a multiband display), "ui-param-show-all-channels",
// "ui-param-threshold", "ui-param-threshold-enabled". Events: "freeze" ("source", "state": the
// listeners are frozen while state is false), "group-change" of the group selector (unfreezes and
// resets the listeners, releases the freeze source's "is-active").
//
// User-interface thread only; no lock.
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CParamGroupSelector;
class CUIParam;
class CValueList;

class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CLevelMeterBase)

public:
    // The numbers below this many decibels read "-inf".
    static constexpr double kFloorDecibels = -300.0;

    static void describe(CClassBinder<CLevelMeterBase>& binder);

    CLevelMeterBase() = default;
    ~CLevelMeterBase() override;

    [[nodiscard]] CErrorList* init() override;
    // Attaches the listeners (at least one: "At least one listener object is required."), builds
    // the threshold table and applies the corr-freqs count.
    [[nodiscard]] CErrorList* initChilds() override;
    // Releases the freeze source's "is-active".
    void detach() override;

    // "accept-single-band".
    [[nodiscard]] virtual CErrorList* attrAcceptSingleBand(CAttrValue* value);
    // "freeze": binds the source and freezes (state false or missing) or unfreezes every listener.
    [[nodiscard]] virtual CErrorList* onFreeze(CAttrMap* arguments);
    // "group-change" of the group selector.
    [[nodiscard]] virtual CErrorList* onGroupChange();

    // The owner face.
    [[nodiscard]] CErrorList* onValuesUpdated() override;
    bool isInverted() override { return inverted; }
    bool isMultibandDisplay() override { return multibandDisplay; }
    bool isRawData() override { return rawData; }
    bool isZeroBase() override { return zeroBase; }
    // Rebuilds the threshold table.
    void reconfigure() override;

    // The update-handler face (unnamed mode).
    void performRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    // The longest number text.
    static constexpr int kMaxNumberLength = 31;
    // The text of a reading's value: "-inf" below kFloorDecibels, else outFormat's.
    CString formatReading(const CMeterReading& reading) const;

    bool inverted = false;
    bool multibandDisplay = false;
    bool thresholdInverse = false;
    // The attribute "threshold-bridge" is not empty.
    bool hasThreshold = false;
    bool zeroBase = false;
    // Live channels of the first listener at the last value update.
    int32_t activeChannelCount = 0;
    CTarget<CParamGroupSelector*> groupSelector;
    // The shown channel whose threshold the threshold drag follows.
    int32_t thresholdChannel = 0;
    // Shown channel to threshold, in the threshold parameter's display unit.
    CMap<int32_t, double> thresholds;
    CMeterReading sumPeak;
    CMeterReading sumValue;
    CUIParam* uiParamCorrFreqs = nullptr;
    CTarget<CObject*> freezeSource;
    bool exportPeaks = false;
    bool rawData = false;
    bool showAllChannelsDisabled = false;
    // The checked format (8-bit): the attribute's, or "%g" in place of one that is not valid.
    CString outFormat;
    CTarget<CValueList*> outValueList;
    CUIParam* uiParamShowAllChannels = nullptr;
    CUIParam* uiParamThreshold = nullptr;
    CUIParam* uiParamThresholdEnabled = nullptr;

private:
    // The element offset into the threshold parameters.
    int32_t thresholdOffset() const { return acceptSingleBand > 0 ? acceptSingleBand : 0; }
    // Sets the freeze source's "is-active" to 0; errors are logged.
    void releaseFreezeSource();
    // A combined linear value as the meter exports it: raw, or in decibels.
    CMeterReading convertReading(double v) const;
};

} // namespace tml
