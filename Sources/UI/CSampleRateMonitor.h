#pragma once
// The rates at which the audio side runs, for the editor's frequency-response graphs (class tag
// "ui:sample-rate-monitor"): the host's sample rate as the interface client last received it, and
// the effective rate after oversampling. The factor comes from two child UI parameters:
// "quality-param" (the oversampling choice: 0 "Auto", 1 "1x", 2 "2x", 3 "4x", 4 "8x") and
// "host-quality-param" (the host oversampling mode h; "Auto" stands for 2^h). Without both of them
// active the effective rate is the sample rate.
//
// Attribute read by init: "interface-client" (reported when missing). A client that does not resolve
// gives 44100 Hz, the rate followers take for an unknown one. Event sent: "update", whenever either
// rate changes; followers then read sampleRate and effectiveSampleRate (negative: not known yet).
//
// User-interface thread only.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"

namespace tml {

class CSampleRateMonitor : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CSampleRateMonitor)

public:
    static void describe(CClassBinder<CSampleRateMonitor>& binder);

    CSampleRateMonitor() = default;

    // Binds the interface client (listening to its "update-sample-rate") and computes the rates.
    [[nodiscard]] CErrorList* init() override;

    // Recomputes both rates and sends "update" when either changed; a listener's error is logged.
    [[nodiscard]] virtual CErrorList* onSampleRateChange();

    // "quality-param" and "host-quality-param" are kept; then the rates are recomputed.
    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    double sampleRate = -1.0;
    double effectiveSampleRate = -1.0;
    CUIParam* qualityParam = nullptr;
    CUIParam* hostQualityParam = nullptr;

private:
    // Recomputes from a handler of the UI parameters, logging an error.
    void recompute();

    CTarget<CAudioInterfaceClient*> m_interfaceClient;
};

} // namespace tml
