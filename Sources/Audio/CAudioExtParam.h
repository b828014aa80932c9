#pragma once
// An exported parameter (class tag "audio:ext-param"): what the host sees of one element in one
// group of a run-time parameter, a value from 0 to 1 under a short name. The
// host's sets go through the parameter's change operation (not recorded for undo, queued for the
// next audio block); changes made anywhere else reach it through the collector's bridge base and
// are handed to the host as automation once the change's control lock has been left.
//
// Attributes, read by init: "param-collector" (path of the CAudioParamCollector, required),
// "ext-name" (the host's name, 1 to 7 code units), "element-index" and "group" (0 when missing),
// "param-name" (full name of the run-time parameter, found or created through the collector).
//
// The exported element is component 0 of an element of a real parameter of element size 1,
// converted with the parameter's first converter. Without a valid info and a converter the
// parameter is not set, its texts are empty and a text reads as 0.5.
//
// Threads: every operation takes the run-time parameter's lock (a set first enters the control lock
// as its outermost scope, and so do the texts on a thread that runs no audio blocks), but
// lastNormValue, which a host asks for on its audio thread too; the last normalised value is
// written, and the host index and the host bridge are guarded, under that lock.
#include "Audio/CAudioExtParamHostBridge.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;

class CAudioExtParam : public CObject, public CBridge {
public:
    TML_POOL_OBJECT

    // The longest host name, in code units.
    static constexpr int kMaxNameLength = 7;

    CAudioExtParam() = default;
    ~CAudioExtParam() override;

    // Reads the attributes, finds the run-time parameter, attaches to the collector under it and
    // takes the element's normalised value. "Externalized parameter name '%1' is too long" for an
    // empty, missing or overlong "ext-name".
    CErrorList* init() override;
    // Detaches from the collector, then the object's deinit.
    CErrorList* deinit() override;

    // The host sets the parameter. A value that is not a number is ignored; any other is limited to
    // 0 to 1. The same value as the last one changes nothing. Host notices that the change causes
    // for other exported parameters are sent once the control lock is left.
    void setNormValue(double normValue);
    // The label of the first converter; empty without info.
    CString getLabel();
    // The normalised value of a typed text: an unparsable text reads as the element's template
    // value; 0.5 without info.
    double parseNormValue(const CString& text);
    // The host's display text of a normalised value; empty without info.
    CString formatNormValue(double normValue);
    // The display text of the last normalised value.
    CString formatCurrentValue();
    // As getLabel and formatNormValue, on a thread that runs blocks: false, with nothing read, while
    // another thread holds the run-time parameter.
    bool tryGetLabel(CString& label);
    bool tryFormatNormValue(double normValue, CString& text);

    // The change notification of the run-time parameter (see above).
    void onBridgeNotify(const CBridgeNotification* notification) override;

    // The plug-in core numbers the exported parameters and becomes their host bridge.
    void setHost(CAudioExtParamHostBridge* bridge, int32_t hostIndex);

    // The value the host last set or was last told: the host's current value of the parameter.
    // Waits for no lock.
    double lastNormValue() const { return m_lastNormValue.load(std::memory_order_acquire); }
    // Whether no thread holds the run-time parameter's lock at this moment; tried, never waited for.
    bool isFree();
    int32_t hostIndex();
    int32_t group() const { return m_group; }
    int32_t element() const { return m_element; }
    const CString& hostName() const { return m_hostName; }
    CAudioParam* param() const { return m_param; }
    CAudioParamCollector* collector() const { return m_collector; }

private:
    // The first converter of a valid info, or null; the parameter's lock is held.
    const CAudioParamConverter* converterLocked() const;
    // The element's value (stored, else template, else 0) as a normalised value; the parameter's
    // lock is held and converter is the first converter.
    double readNormLocked(const CAudioParamConverter& converter) const;
    // The texts of getLabel and formatNormValue; the parameter's lock is held.
    CString labelLocked() const;
    CString formatLocked(double normValue) const;

    int32_t m_group = 0;
    int32_t m_element = 0;
    CString m_hostName;
    CAudioParamCollector* m_collector = nullptr;
    CAudioParam* m_param = nullptr;
    int32_t m_hostIndex = 0;
    CAudioExtParamHostBridge* m_hostBridge = nullptr;
    std::atomic<double> m_lastNormValue{0.0};
};

} // namespace tml
