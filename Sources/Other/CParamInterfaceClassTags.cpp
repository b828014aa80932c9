/*
 * Pairs class tags, short texts such as "ui:knob", with the object classes they stand for, and
 * hands the table out as a plain pointer. Each classRow<T> call makes one pairing, and the part
 * before the colon groups the rows into audio, other and ui. A tag cannot be derived from its
 * class name: "ui:history" stands for CUndoHistory, "ui:button-base" for CButton and
 * "ui:value-list" for CValueListAudio. The array sits in an unnamed namespace, so code elsewhere
 * reaches it through rows(). Its contents are constant.
 */
#include "Other/CParamInterfaceClassTags.h"

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceUni.h"
#include "UI/CControlArray.h"
#include "UI/CDynListPresets.h"
#include "UI/CFilterResponse.h"
#include "UI/CKnob.h"
#include "UI/CKnobLabels.h"
#include "UI/CLevelMeterBase.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPluginControl.h"
#include "UI/CReadOut.h"
#include "UI/CRuler.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CStateSwitch.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CUIParamConverter.h"
#include "UI/CValueListAudio.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CGraph.h"
#include "UI/Controls/CGraphLogLines.h"
#include "UI/Controls/CGraphSampleRate.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Controls/CSelectorGroupMinimal.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"
#include "UI/Controls/CUndoHistory.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kInterfaceRows[] = {
    classRow<CAudioInterfaceBase>("audio:interface-base"),
    classRow<CAudioInterfaceClient>("audio:interface-client"),
    classRow<CParamInterfaceBaseConnectorUni>("other:param-interface-base-connector-uni"),
    classRow<CParamInterfaceClientConnectorUni>("other:param-interface-client-connector-uni"),
    classRow<CButtonAB>("ui:button-ab"),
    classRow<CButton>("ui:button-base"),
    classRow<CControlArray>("ui:control-array"),
    classRow<CControlSurface>("ui:control-surface"),
    classRow<CControlSurfaceLayer>("ui:control-surface-layer"),
    classRow<CDynListPresets>("ui:dynlist-presets"),
    classRow<CFilterResponse>("ui:filter-response"),
    classRow<CGraph>("ui:graph"),
    classRow<CGraphLogLines>("ui:graph-log-lines"),
    classRow<CGraphSampleRate>("ui:graph-sample-rate"),
    classRow<CUndoHistory>("ui:history"),
    classRow<CKnob>("ui:knob"),
    classRow<CKnobLabels>("ui:knob-labels"),
    classRow<CLevelMeter>("ui:level-meter"),
    classRow<CLevelMeterBase>("ui:level-meter-base"),
    classRow<CLevelMeterListener>("ui:level-meter-listener"),
    classRow<CMinMax>("ui:min-max"),
    classRow<CParamBridge>("ui:param-bridge"),
    classRow<CParamGroupController>("ui:param-group-controller"),
    classRow<CParamGroupSelector>("ui:param-group-selector"),
    classRow<CPluginControl>("ui:plugin-control"),
    classRow<CReadOut>("ui:readout"),
    classRow<CPresetManager>("ui:preset-manager"),
    classRow<CQuickPresetSelector>("ui:quick-preset-selector"),
    classRow<CRuler>("ui:ruler"),
    classRow<CSampleRateMonitor>("ui:sample-rate-monitor"),
    classRow<CScrollerBar>("ui:scroller-bar"),
    classRow<CSelectorGroup>("ui:selector-group"),
    classRow<CSelectorGroupMinimal>("ui:selector-group-minimal"),
    classRow<CSpectrum>("ui:spectrum"),
    classRow<CSpectrumContainer>("ui:spectrum-container"),
    // A state of a state switch: a plain object whose attributes the switch reads.
    classRow<CObject>("ui:state-data"),
    classRow<CStateSwitch>("ui:state-switch"),
    classRow<CUIParam>("ui:ui-param"),
    classRow<CUIParamController>("ui:ui-param-controller"),
    classRow<CUIParamConverter>("ui:ui-param-converter"),
    classRow<CValueListAudio>("ui:value-list"),
    classRow<CVizExchange>("ui:viz-exchange"),
    CClassTagTable::kEndRow,
};

} // namespace

// The result carries no row count, so a caller has to walk from the first row until it meets
// CClassTagTable::kEndRow. A new row therefore belongs above the end row, since a walk that stops
// there would not see anything below it. Without the end row, such a walk would run past the
// array.
const CClassTagEntry* CParamInterfaceClassTags::rows() {
    // The array decays to a pointer to its first row, the one for "audio:interface-base". The
    // array has static storage, so the pointer stays valid until the program ends and repeated
    // calls give the same address. The caller owns nothing here and must not delete it.
    return kInterfaceRows;
}

} // namespace tml
