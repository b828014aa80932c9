#pragma once
// Base of the value converters. A converter turns one component of a parameter's value into text
// and back (typed text, and the texts in the shared description), and maps it to and from the
// 0 to 1 range that hosts and controls work in.
//
// A converter is an object of the shared description that serves every parameter naming it; it
// holds no per-parameter state. The range of the component comes from the parameter info passed to
// each call. After initialisation nothing changes: the operations are reentrant and take no lock.
//
// Attributes, read by initChilds: "label" (the unit text shown beside the value, never written
// into it; empty when absent) and "is-discrete" (the values are whole numbers; false when absent).
//
// formatText's display type says who reads the text: 0 the editor, 1 a value list (short form),
// 2 the host, 3 a table the control surface exports. A value that is not a finite number is shown
// as the component's minimum, so that no conversion of a value to an integer sees it.
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParamData;
class CAudioParamInfo;

class CAudioParamConverter : public CObject {
public:
    CAudioParamConverter() = default;

    // Runs the object's initChilds, then reads "label" and "is-discrete".
    CErrorList* initChilds() override;

    // The value of a text that a user or the host typed. ok (may be null) tells whether the text
    // parsed; the result is a usable value either way (the numeric kinds clamp it into the
    // component's range and answer an unparsable text with the component's minimum).
    virtual double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                             bool* ok) const = 0;
    // The value of a text of the shared description (min-values, max-values, def-values); not
    // clamped, a fixed fallback of the kind when the text does not parse.
    virtual double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                       bool* ok) const = 0;
    // The display text of a value; data is the parameter's data pool (read by the text kind).
    virtual CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                               const CAudioParamData& data, int32_t displayType) const = 0;
    // The value at a normalised position (not limited to 0 to 1): linear by default.
    virtual double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const;
    // The normalised position of a value (not limited either): linear by default.
    virtual double toNormalized(const CAudioParamInfo& info, int32_t component, double value) const;

    const CString& label() const { return m_label; }
    bool isDiscrete() const { return m_isDiscrete; }

    // The component's range from the info.
    static double minimumOf(const CAudioParamInfo& info, int32_t component);
    static double maximumOf(const CAudioParamInfo& info, int32_t component);

    // The decimal text rule (parseDecimal) over the whole text: an optional leading '-', digits, one
    // ',' or '.' and fraction digits; the empty text is 0. ok is false for any other text (and for
    // a text with a zero code unit inside it); the value is then to be discarded.
    static double parseNumber(const CString& text, bool& ok);
    // Limits a value to the component's range, whichever of minimum and maximum is larger; a value
    // that is not a number becomes the minimum.
    static double clampToRange(const CAudioParamInfo& info, int32_t component, double value);

protected:
    // Reads "decimals" into decimals (0 when absent); a count outside lowest to 10 fails with the
    // converter's own message (its text "Invalid decimals %1 specified.").
    [[nodiscard]] CErrorList* readDecimals(int32_t lowest, const char* message, int32_t& decimals);
    // The decimal text rule, clamped into the range; the minimum with ok false for an unparsable
    // text (the real and bandwidth kinds).
    static double parseClampedNumber(const CAudioParamInfo& info, int32_t component, const CString& text,
                                     bool* ok);
    // The value itself when it is finite, else the component's minimum: what formatText shows.
    static double displayable(const CAudioParamInfo& info, int32_t component, double value);
    // The logarithmic mapping: a * (b / a)^x and its inverse ln(v / a) / ln(b / a).
    static double fromLogarithmic(const CAudioParamInfo& info, int32_t component, double x);
    static double toLogarithmic(const CAudioParamInfo& info, int32_t component, double value);
    // The squared mapping a + x^2 * (b - a) and its inverse sqrt(|(v - a) / (b - a)|).
    static double fromSquared(const CAudioParamInfo& info, int32_t component, double x);
    static double toSquared(const CAudioParamInfo& info, int32_t component, double value);

private:
    CString m_label;
    bool m_isDiscrete = false;
};

} // namespace tml
