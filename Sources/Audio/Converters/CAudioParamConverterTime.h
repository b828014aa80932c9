#pragma once
// Times shown through a scale (class tag "audio:cvt-time"): the shown number times the scale is the
// stored value (scale 0.001: seconds stored, milliseconds shown).
//
// Attributes, read by init: "scale" (real, above 0 and finite; required), "is-log" (logarithmic
// normalisation), "is-exact" (linear normalisation and always 2 decimals more), "is-precise" (one
// decimal more); without is-log and is-exact the normalisation is squared.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    // Runs the object's init, then reads the attributes; a scale that is not above 0 (an absent one
    // included) fails with "Invalid scale %1 specified.", the scale written with 4 decimals.
    CErrorList* init() override;

    // The shown number times the scale, clamped into the range; the minimum when the text does not
    // parse. No unit or suffix is accepted.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // The shown number times the scale; 0 when the text does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // d = value / scale with 2, 1 or 0 decimals (plus one when is-precise) as |d| rounds below 10,
    // below 100 or above; with is-exact always 2 (plus one). Display type 1: 1 or 0 decimals below
    // 100, then d / 1000 with 1 decimal and "*".
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;
    double toNormalized(const CAudioParamInfo& info, int32_t component, double value) const override;

    bool isLog() const { return m_isLog; }
    double scale() const { return m_scale; }
    bool isExact() const { return m_isExact; }
    bool isPrecise() const { return m_isPrecise; }

private:
    bool m_isLog = false;
    double m_scale = 0.0;
    bool m_isExact = false;
    bool m_isPrecise = false;
};

} // namespace tml
