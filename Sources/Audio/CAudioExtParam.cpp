#include "Audio/CAudioExtParam.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBroadcast.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConverter.h"
#include "Platform/AudioThreadMark.h"

#include <cmath>

namespace tml {

namespace {

// Template element e of a storage (template element 0 beyond the template), 0 without template.
double templateValue(const CAudioParamStorage& values, int32_t e) {
    const int32_t t = values.templateElementCount();
    if (t == 0) return 0.0;
    if (e < 0 || e >= t) e = 0;
    return values.templateValues()[e * values.format().elementSize];
}

// The control lock around a read of the parameter on every thread but one that runs audio blocks.
// The audio thread makes a host's changes only when it gets that lock at once, so a reader that
// holds it never keeps the audio thread waiting for the parameter's lock.
CAudioControlLock* lockForRead(CAudioParamCollector* collector) {
    return isAudioThread() ? nullptr : &collector->controlLock;
}

} // namespace

CAudioExtParam::~CAudioExtParam() {
    CBridge::detach();
}

CErrorList* CAudioExtParam::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_lastNormValue.store(0.0, std::memory_order_release);
    m_hostBridge = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(m_collector, CString("param-collector"), true), fullName());

    m_hostName = getAttrString(CString("ext-name"));
    if (m_hostName.isEmpty() || m_hostName.length() > kMaxNameLength)
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
            m_hostName);
    m_element = getAttrInt(CString("element-index"));
    m_group = getAttrInt(CString("group"));

    m_param = m_collector->getParam(getAttrString(CString("param-name")));
    attach(m_collector, int64_t(reinterpret_cast<intptr_t>(m_param)));

    CAudioParamLockScope scope(nullptr, &m_collector->controlLock, false);
    {
        CCriticalSectionLock guard(m_param->lock);
        if (const CAudioParamConverter* converter = converterLocked())
            m_lastNormValue.store(readNormLocked(*converter), std::memory_order_release);
    }
    scope.release();
    return nullptr;
}

CErrorList* CAudioExtParam::deinit() {
    CBridge::detach();
    return CObject::deinit();
}

const CAudioParamConverter* CAudioExtParam::converterLocked() const {
    const CAudioParamInfo& info = m_param->info;
    return info.valid && !info.converters.isEmpty() ? info.converters[0] : nullptr;
}

double CAudioExtParam::readNormLocked(const CAudioParamConverter& converter) const {
    const CAudioParamStorage& values = m_param->values;
    double value = 0.0;
    if (values.isDefined()) {
        if (m_group >= 0 && m_element >= 0 && values.elementCount(m_group) > m_element)
            value = values.row(m_group)[m_element * values.format().elementSize];
        else
            value = templateValue(values, m_element);
    }
    return converter.toNormalized(m_param->info, 0, value);
}

void CAudioExtParam::setHost(CAudioExtParamHostBridge* bridge, int32_t hostIndex) {
    CCriticalSectionLock guard(m_param->lock);
    m_hostBridge = bridge;
    m_hostIndex = hostIndex;
}

bool CAudioExtParam::isFree() {
    if (!m_param->lock.tryEnter()) return false;
    m_param->lock.leave();
    return true;
}

int32_t CAudioExtParam::hostIndex() {
    CCriticalSectionLock guard(m_param->lock);
    return m_hostIndex;
}

// ---- The host's calls -------------------------------------------------------------------------

void CAudioExtParam::setNormValue(double normValue) {
    // A value that is not a number must not reach the audio thread; one outside the range would
    // take a stepped parameter beyond its states.
    if (std::isnan(normValue)) return;
    normValue = normValue < 0.0 ? 0.0 : normValue > 1.0 ? 1.0 : normValue;

    CAudioParamLockScope scope(nullptr, &m_collector->controlLock, false);
    CArray<double, 4> row;
    CAudioParamChange change;
    {
        CCriticalSectionLock guard(m_param->lock);
        const CAudioParamConverter* converter = converterLocked();
        if (!converter || normValue == m_lastNormValue.load(std::memory_order_relaxed)) return;
        m_lastNormValue.store(normValue, std::memory_order_release);
        const double value = converter->fromNormalized(m_param->info, 0, normValue);

        const CAudioParamStorage& values = m_param->values;
        int32_t n = 0;
        if (values.isDefined() && m_group >= 0 && m_group < values.groupCount())
            n = values.elementCount(m_group);
        // Elements missing before the exported one take their template values, in the same change.
        const int32_t first = n < m_element ? n : m_element;
        for (int32_t e = first; e < m_element; ++e) row.add(templateValue(values, e));
        row.add(value);
        change.group = m_group;
        change.firstElement = first;
        change.elementCount = row.count();
        change.origin = this;
        change.format = values.format();
    }
    change.values = row.data();
    m_param->applyChange(change, &scope, CAudioParamChangeContext());
    scope.release();
}

CString CAudioExtParam::getLabel() {
    CAudioControlLockGuard control(lockForRead(m_collector));
    CCriticalSectionLock guard(m_param->lock);
    return labelLocked();
}

bool CAudioExtParam::tryGetLabel(CString& label) {
    if (!m_param->lock.tryEnter()) return false;
    label = labelLocked();
    m_param->lock.leave();
    return true;
}

CString CAudioExtParam::labelLocked() const {
    const CAudioParamConverter* converter = converterLocked();
    return converter ? converter->label() : CString();
}

double CAudioExtParam::parseNormValue(const CString& text) {
    CAudioControlLockGuard control(lockForRead(m_collector));
    CCriticalSectionLock guard(m_param->lock);
    const CAudioParamConverter* converter = converterLocked();
    if (!converter) return 0.5;
    bool ok = false;
    double value = converter->parseText(m_param->info, 0, text, &ok);
    if (!ok) value = templateValue(m_param->values, m_element);
    return converter->toNormalized(m_param->info, 0, value);
}

CString CAudioExtParam::formatNormValue(double normValue) {
    CAudioControlLockGuard control(lockForRead(m_collector));
    CCriticalSectionLock guard(m_param->lock);
    return formatLocked(normValue);
}

bool CAudioExtParam::tryFormatNormValue(double normValue, CString& text) {
    if (!m_param->lock.tryEnter()) return false;
    text = formatLocked(normValue);
    m_param->lock.leave();
    return true;
}

CString CAudioExtParam::formatLocked(double normValue) const {
    const CAudioParamConverter* converter = converterLocked();
    if (!converter) return CString();
    const CAudioParamInfo& info = m_param->info;
    return converter->formatText(info, 0, converter->fromNormalized(info, 0, normValue),
                                 m_param->values.data(), 2);
}

CString CAudioExtParam::formatCurrentValue() {
    return formatNormValue(lastNormValue());
}

// ---- Changes made elsewhere -------------------------------------------------------------------

void CAudioExtParam::onBridgeNotify(const CBridgeNotification* notification) {
    const auto* broadcast = static_cast<const CAudioParamBroadcast*>(notification);
    const CAudioParamChange& change = *broadcast->change;
    // A redefinition can move every element, whoever made it. A change that resizes the group cuts
    // off the elements behind its run, which then read their template values: the exported element
    // may have moved although the run does not cover it (a group emptied by a preset load).
    if (change.group != CAudioParamChange::kRedefine) {
        if (change.origin == static_cast<CObject*>(this) || change.group != m_group) return;
        if (m_element < change.firstElement) return;
        if (m_element >= change.firstElement + change.elementCount && !change.resize) return;
    }
    CAudioExtParamHostBridge* bridge;
    int32_t index;
    double normValue;
    {
        CCriticalSectionLock guard(m_param->lock);
        const CAudioParamConverter* converter = converterLocked();
        if (!converter) return;
        normValue = readNormLocked(*converter);
        if (normValue == m_lastNormValue.load(std::memory_order_relaxed)) return;
        m_lastNormValue.store(normValue, std::memory_order_release);
        bridge = m_hostBridge;
        index = m_hostIndex;
    }
    // The notice waits for the outermost scope of the change; a later notice of the same exported
    // parameter under that scope replaces it.
    if (bridge && broadcast->scope) broadcast->scope->defer(bridge, index, normValue, true);
}

} // namespace tml
