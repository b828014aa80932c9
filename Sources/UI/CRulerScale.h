#pragma once
// A ruler's scale: it maps values to pixels and works out where ticks and labels go. A plain
// record, filled and read by its ruler; the level meters use valueToPosition for their values.
//
// Positions run from start (the maximum) to start + span (the minimum); span is end - start, halved
// for a half-range scale, whose ticks and labels are mirrored about its middle. Values map through
// CMinMax's total mapping (linear or logarithmic, bent by scalePower): a collapsed range, and a
// logarithmic range or value at or below 0, give the position of the minimum, never a non-finite
// one.
//
// rebuild computes from the current fields:
//  - nothing while minimum and maximum are both 0; a single label of the maximum for a span of 0;
//  - with lineCount of 2 or more: lines at even fractions of the span, named by lineParam's texts,
//    halved as long as fewer than lineCount fall into the visible interval (no finer than 0.1 px);
//  - in title mode: the titles list spread evenly over the span;
//  - otherwise end marks (kind 2; 0 on a logarithmic scale) at the maximum, the minimum and zero,
//    then a major and a minor pass of ticks (kinds 1 and 0) from the maximum downwards, the steps
//    chosen from stepping by labelSpacing, labels more than labelSize apart, and one label per text
//    for formats of whole numbers. A linear pass whose step is 0 or not finite, or so small that
//    it would walk more than kMaxTickCandidates values, adds nothing.
//
// labelFormat is checked when set (setLabelFormat: one floating conversion, else "%g", logged
// once) and printed bounded. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CRulerStep.h"
#include "UI/CValueLabel.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace tml {

class CUIParam;

class CRulerScale {
public:
    static constexpr double kTolerance = 2.220446049250313e-16;
    // Tick kinds.
    static constexpr int32_t kMinorTick = 0;
    static constexpr int32_t kMajorTick = 1;
    static constexpr int32_t kEndTick = 2;
    // The most candidates one linear tick pass walks; a pass that would need more adds nothing.
    static constexpr int32_t kMaxTickCandidates = 1 << 16;

    // The pixel position of value (see the file comment); with offset from the ruled view's origin,
    // else from the smaller end of the span. invert swaps the ends.
    double valueToPosition(double value, bool invert, bool withOffset) const;
    // The tick map, the labels and the labelled values computed anew.
    void rebuild(bool vertical);

    // Checks format (owner names the object in the log line) and stores it.
    void setLabelFormat(const CString& format, const CString& owner);
    // The label text of value: the titles list's entry at its place in the range, else the number
    // printed with format (divided by 1000 with the suffix "k" above 999.9 on a logarithmic
    // scale), "-0" read as "0".
    static CString formatLabel(double value, bool isLog, const CString& format, const CValueList* titles,
                               double minimum, double maximum);
    // Keeps the first e labels and one label per other text: the one whose value is nearest the
    // number it shows; drops empty texts and those of the first e labels.
    void removeDuplicateLabels(int32_t e);
    // The line-count mode's passes, from the first fraction on.
    void addLineLabels(double firstFraction, double fractionStep, bool firstPass);

    double start = 0.0;
    double end = 0.0;
    CMap<int32_t, CArray<double>> tickMap;
    bool titleMode = false;
    bool isLog = false;
    bool halfRange = false;
    CString labelFormat;
    double labelSize = 0.0;
    COwnedArray<CValueLabel> labels;
    int32_t lineCount = 0;
    CUIParam* lineParam = nullptr;
    COwnedArray<CRulerStep> stepping;
    double labelSpacing = 0.0;
    double scalePower = 1.0;
    double minorStep = 0.0;
    double majorStep = 0.0;
    CTarget<CValueList*> titles;
    double minimum = 0.0;
    double maximum = 1.0;
    double visibleLow = 0.0;
    double visibleHigh = 0.0;
    double origin = 0.0;
    CArray<double> labelledValues;
    double span = 0.0;

private:
    double normalise(double value) const;
    double pos(double value) const { return valueToPosition(value, false, true); }
    void addTick(int32_t kind, double position);
    void addLabel(double position, double value);
    void addEndMarks();
    void addTickPass(bool major, bool vertical);
    // What a tick pass carries from one candidate value to the next: the pass's kind, the
    // positions of the ends and of zero, and where the last tick and the last label went.
    struct CPassState {
        bool major = false;
        bool vertical = false;
        double pmin = 0.0;
        double pmax = 0.0;
        double pzero = 0.0;
        double lastTick = 0.0;
        double lastLabel = 0.0;
    };
    // Offers one candidate value g to the pass: it becomes a tick unless it lies too close to the
    // last tick, an end, zero or (in the minor pass) a major tick; and a label when it is in range
    // and far enough from the last label, the ends, zero and the labels already placed.
    void addCandidate(CPassState& state, double g);
};

} // namespace tml
