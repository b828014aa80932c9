#pragma once
// A spectrum view (class tag "ui:spectrum"): one spectrum curve, drawn as a line and optionally
// filled, one point per visible pixel column. A live view listens at the visualisation exchange
// ("ui.viz-exchange") to the spectrum records published under "viz-name", keeps the latest record
// of every audio channel and shows the channels that currently have data; a static view
// ("is-static") shows one stored spectrum that its container hands it (setStaticData). The curve
// itself is computed by the display record (CSpectrumDisplayData), lazily in isPaintable.
//
// Attributes read at set-up: "viz-name" (required for a live view, forbidden for a static one),
// "is-static", "export-slot" (-1: the instance's own items, which the channel list ".audio-channel-
// list" places by their letter in the group the "group-selector" shows; a slot >= 0: items from
// that export slot, placed by their channel), "export-group", "inactive-timeout" (seconds; above
// 0.01 a child timer "update-timer" made from "timer-tag" ages channels out), "color-swatch" and
// "color-index" (the curve's colour name), "min-max" (level axis, dB) and "min-max-freq" (frequency
// axis, Hz), "slope-bridge" and "smoothing-bridge" (when set, child UI parameters "ui-param-slope"
// of the tag "ui-param-tag" and "ui-param-smoothing"). "gain-shift" (dB) and "color-index" may
// change later. Child UI parameters "ui-param-filled-display" and "ui-param-static-filled-display"
// switch the filled display.
//
// Events: "freeze" {source: a button's path, state} freezes (state false) or unfreezes the curve;
// "group-change" unfreezes, clears the freeze button's "is-active" and clears the curve. A
// reference that does not resolve skips the step that needs it.
//
// User-interface thread only; no lock.
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/CVizListener.h"
#include "UI/Controls/CSpectrumDisplayData.h"

#include <cstdint>

namespace tml {

class CButton;
class CColor;
class CColorSwatch;
class CMinMax;
class CParamGroupSelector;
class CUIParam;
class CValueList;
class CVizExchange;

class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener {
    TML_OBJECT_CLASS(CSpectrum)

public:
    // Channel indices an item from an export slot may address: a larger one is ignored.
    static constexpr int32_t kMaxChannels = 4096;
    static constexpr double kMinTimeout = 0.01;

    static void describe(CClassBinder<CSpectrum>& binder);

    CSpectrum() = default;
    ~CSpectrum() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    // Clears the freeze button's "is-active" and leaves the exchange.
    void detach() override;
    void paint() override;
    bool isPaintable(int32_t pass) override;
    // Computes a dirty curve: whether its points differ from the ones last painted.
    bool isContentChanged() override;
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    [[nodiscard]] virtual CErrorList* attrColorIndex(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrGainShift(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onAudioChannelListUpdate();
    [[nodiscard]] virtual CErrorList* onFreeze(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onGroupChange();
    // Both axes: the curve is recomputed at the next paint.
    [[nodiscard]] virtual CErrorList* onMinMaxUpdate();
    [[nodiscard]] virtual CErrorList* onUpdateTimer();

    void performRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    void onVizTimeout() override;
    void onVizData(const CString& name, const CAudioVizData& item) override;

    // A channel is shown and a curve was computed with it.
    bool hasData() const;
    // Gives a static view the stored spectrum of element index of the parameter's data items
    // (channel 0 off when there is none or it is empty); a set that does not load fails and
    // changes nothing.
    [[nodiscard]] CErrorList* setStaticData(CUIParam* param, int32_t index);
    // Recomputes the curve now when it is dirty (as the paintability check does).
    void updateCurve();

    CTarget<CValueList*> audioChannelList;
    CTarget<CColorSwatch*> colorSwatch;
    double inactiveTimeout = 0.0;
    int32_t exportSlot = 0;
    // The button named by the last freeze event; not owned.
    CButton* freezeButton = nullptr;
    const CColor* color = nullptr;
    // The swatch entry color names, and the colour tables' resolve time it was looked up at (a new
    // palette looks it up again).
    int32_t colorIndex = 0;
    double colorStamp = -1.0;
    bool timeoutWhileFrozen = false;
    bool isFilledDisplay = false;
    bool isFrozen = false;
    bool isStatic = false;
    bool isStaticFilledDisplay = false;
    // Per channel: the render clock when its last record arrived.
    CArray<double, 4> arrivalTimes;
    CTarget<CMinMax*> minMax;
    CTarget<CMinMax*> minMaxFreq;
    bool isLayoutPending = false;
    bool isDirty = false;
    CTarget<CParamGroupSelector*> groupSelector;
    CSpectrumDisplayData displayData;
    CUIParam* uiParamFilledDisplay = nullptr;
    CUIParam* uiParamStaticFilledDisplay = nullptr;
    CUIParam* uiParamSlope = nullptr;
    CUIParam* uiParamSmoothing = nullptr;
    CObject* updateTimer = nullptr;
    CTarget<CVizExchange*> vizExchange;
    CString vizName;

private:
    // Resizes the per-channel arrays together.
    void setChannelCount(int32_t count);
    // Takes the colour of the swatch's entry index.
    void updateColor(int32_t index);
    // The display record's geometry from the view's area and axes.
    void updateGeometry();
    // Copies a record into channel index and shows it.
    void storeChannel(int32_t index, const CAudioVizDataSpectrum& record);
    void markDirty();
    // Sets the freeze button's "is-active" to 0; an error is logged.
    void releaseFreezeButton();
};

} // namespace tml
