/*
 * Works out the plain and the oversampled rate and tells listeners when either one moves. The
 * client's event, parameter registration, activation, deactivation and value changes all lead to
 * onSampleRateChange, which reads its inputs afresh and compares the results with the stored pair.
 * The handlers can therefore run in any order and as often as they like, since an unchanged result
 * sends nothing.
 */
#include "UI/CSampleRateMonitor.h"

#include "Core/ObjectClass.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"

#include <cmath>

namespace tml {

namespace {

constexpr double kRateTolerance = 2.220446049250313e-16;
constexpr double kUnknownRate = 44100.0;

// The first component rounded half away from zero, held inside a small range of exponents.
int32_t roundedSetting(CUIParam* param) {
    CUIParamValue value;
    const double v = param->getValue(value, 0, -1)[0];
    const double rounded = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    // The negated test also catches NaN, which would otherwise reach the integer conversion.
    if (!(rounded >= -64.0)) return -64;
    return rounded > 64.0 ? 64 : int32_t(rounded);
}

} // namespace

void CSampleRateMonitor::describe(CClassBinder<CSampleRateMonitor>& binder) {
    TML_BIND_EVENT(binder, "sample-rate-change", onSampleRateChange);
}

CErrorList* CSampleRateMonitor::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    sampleRate = -1.0;
    effectiveSampleRate = -1.0;
    qualityParam = nullptr;
    hostQualityParam = nullptr;
    m_interfaceClient.init(this, CString(), CString("sample-rate-change"), nullptr,
                           CString("interface-client"));
    m_interfaceClient.setReportMissing(true);
    m_interfaceClient.listen(CString("update-sample-rate"), CString("sample-rate-change"));
    // The stored rates are still -1 here, so the first real rate counts as a change and sends
    // "update" from within init.
    TML_CHECK_OWNER(onSampleRateChange(), fullName());
    return nullptr;
}

CErrorList* CSampleRateMonitor::onSampleRateChange() {
    CAudioInterfaceClient* client = m_interfaceClient.resolve();
    const double rate = client ? client->getSampleRate() : kUnknownRate;
    double effective = rate;
    if (qualityParam && hostQualityParam && qualityParam->isActive() && hostQualityParam->isActive()) {
        const int32_t host = roundedSetting(hostQualityParam);
        const int32_t quality = roundedSetting(qualityParam);
        // Quality 0 follows the host setting. Quality 3 gives 2 doublings, so 48000 becomes
        // 192000; a count of 0 or less leaves the rate alone.
        const int32_t doublings = quality != 0 ? quality - 1 : host;
        for (int32_t i = 0; i < doublings; ++i) effective *= 2.0;
    }
    if (std::fabs(sampleRate - rate) <= kRateTolerance &&
        std::fabs(effectiveSampleRate - effective) <= kRateTolerance)
        return nullptr;
    // Both fields are stored before the event, because listeners read them while handling it.
    sampleRate = rate;
    effectiveSampleRate = effective;
    if (CErrorList* error = notifyEvent(CString("update"), false)) CErrorList::logAndDelete(error);
    return nullptr;
}

void CSampleRateMonitor::recompute() {
    if (CErrorList* error = onSampleRateChange()) CErrorList::logAndDelete(error);
}

void CSampleRateMonitor::performRegisterUIParam(CUIParam* param) {
    const CString& name = param->getAttrString(CString("name"));
    if (name == "quality-param")
        qualityParam = param;
    else if (name == "host-quality-param")
        hostQualityParam = param;
    // With just one of the two parameters registered, the effective rate still equals the plain
    // one.
    recompute();
}

void CSampleRateMonitor::onUIParamActivated(CUIParam*) {
    recompute();
}

void CSampleRateMonitor::onUIParamDeactivated(CUIParam*) {
    recompute();
}

CErrorList* CSampleRateMonitor::updateParamState(CUIParam*, int32_t, int32_t) {
    recompute();
    return nullptr;
}

} // namespace tml
