/*
 * Turns a value range and a stretch of pixels into tick positions by kind and labels with their
 * texts. rebuild starts from empty lists and takes the first mode that applies: evenly divided
 * lines for a lineCount of 2 or more, one label per title in title mode, otherwise end marks
 * followed by a major and a minor tick pass. That order sets the priorities, since later
 * candidates have to keep clear of marks placed before them. In the stepped mode labels and
 * labelledValues grow side by side, which the removal of duplicates relies on.
 */
#include "UI/CRulerScale.h"

#include "UI/CMinMax.h"
#include "UI/CNumberFormat.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace {

// The pixel distances the tick passes keep.
constexpr double kTickGap = 2.0;
constexpr double kEndGap = 3.0;
// The most spans a normalised position lies beyond the range.
constexpr double kPositionLimit = 1e9;
// Line-count passes stop below this fraction step in pixels.
constexpr double kFinestLineStep = 0.1;
// The number a label that is no number is taken to show.
constexpr double kNoNumber = -999.0;

bool isTiny(double value) {
    return std::fabs(value) <= CRulerScale::kTolerance;
}

} // namespace

// ---- Mapping --------------------------------------------------------------------------------------

double CRulerScale::normalise(double value) const {
    return CMinMax::normalize(value, minimum, maximum, isLog, scalePower);
}

// Without invert the maximum lies at start and the minimum at start + l, whichever way the span
// runs. From 0 to 200 a normalised 0.25 gives 0.75 x 200 = 150; from 200 to 0, l is -200 and the
// offset 0, which gives 0.25 x 200 = 50.
double CRulerScale::valueToPosition(double value, bool invert, bool withOffset) const {
    // A value far outside a narrow range stays far off the ruler, at a finite position.
    double n = std::clamp(normalise(value), -kPositionLimit, kPositionLimit);
    if (invert) n = 1.0 - n;
    const double l = (end - start) * (halfRange ? 0.5 : 1.0);
    const double offset = withOffset ? start + std::min(0.0, l) : 0.0;
    return end > start ? (1.0 - n) * l + offset : -n * l + offset;
}

// ---- Label texts ----------------------------------------------------------------------------------

void CRulerScale::setLabelFormat(const CString& format, const CString& owner) {
    labelFormat = CNumberFormat::checked(format, owner, "label-format");
}

CString CRulerScale::formatLabel(double value, bool isLog, const CString& format, const CValueList* titles,
                                 double minimum, double maximum) {
    // Titles are picked by the value's linear share of the range, also on a log scale: with five
    // titles over 0 to 1, 0.6 gives round(4 x 0.6) = 2, the third. A range without width gives the
    // first title, an empty list an empty text.
    if (titles) {
        const int n = titles->count();
        double f = 0.0;
        if (std::fabs(maximum - minimum) > kTolerance)
            f = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
        if (!std::isfinite(f)) f = 0.0;
        const double index = std::round(double(n - 1) * f);
        return index >= 0.0 && index < double(n) ? titles->value(int(index)) : CString();
    }
    bool thousands = false;
    if (isLog && value > 999.9) {
        value /= 1000.0;
        thousands = true;
    }
    CString text = CNumberFormat::print(format, value);
    if (text == "-0") text = "0";
    if (thousands) text.append("k");
    return text;
}

// The first e labels, the end marks, stay as they are and win over later labels with the same
// text. Among the others each text is kept once, at the value closest to the number shown: 0.8, 1
// and 1.2 all printed as "1" leave the label at 1.
void CRulerScale::removeDuplicateLabels(int32_t e) {
    COwnedArray<CValueLabel> kept;
    const int count = labels.count();
    for (int i = 0; i < count; ++i) {
        const CValueLabel& label = *labels[i];
        if (i < e) {
            kept.add(label);
            continue;
        }
        if (label.text.isEmpty()) continue;
        bool endText = false;
        for (int j = 0; j < e && j < count; ++j) endText = endText || labels[j]->text == label.text;
        if (endText) continue;

        // A copy, because the loop at the end empties labels[i] first; through the reference the
        // later equals would no longer match.
        const CString text = label.text;
        const CString narrow = text.narrowed();
        bool ok = false;
        double x = parseDecimal(narrow.chars8(), &ok);
        if (!ok) x = kNoNumber;
        int chosen = i;
        double distance = 999.0;
        for (int j = i; j < count; ++j) {
            if (labels[j]->text != text || j >= labelledValues.count()) continue;
            const double d = std::fabs(labelledValues[j] - x);
            if (d < distance) {
                distance = d;
                chosen = j;
            }
        }
        kept.add(*labels[chosen]);
        for (int j = i; j < count; ++j)
            if (labels[j]->text == text) labels[j]->text = CString();
    }
    labels.clear();
    for (int i = 0; i < kept.count(); ++i) labels.add(*kept[i]);
}

// ---- Rebuild --------------------------------------------------------------------------------------

void CRulerScale::addTick(int32_t kind, double position) {
    tickMap.findOrInsert(kind)->value().add(position);
}

void CRulerScale::addLabel(double position, double value) {
    labelledValues.add(value);
    CValueLabel* label = labels.add(CValueLabel());
    label->position = position;
    label->text = formatLabel(value, isLog, labelFormat, titles.resolve(), minimum, maximum);
}

void CRulerScale::rebuild(bool vertical) {
    tickMap.clear();
    labels.clear();
    labelledValues.clear();
    span = (end - start) * (halfRange ? 0.5 : 1.0);
    origin = start + std::min(0.0, span);
    if (isTiny(minimum) && isTiny(maximum)) return;
    if (!std::isfinite(span)) return;
    if (isTiny(span)) {
        CValueLabel* label = labels.add(CValueLabel());
        label->position = start;
        label->text = formatLabel(maximum, isLog, labelFormat, titles.resolve(), minimum, maximum);
        return;
    }
    if (lineCount >= 2) {
        addLineLabels(0.0, 1.0 / double(lineCount - 1), true);
        return;
    }
    if (titleMode) {
        const CValueList* list = titles.resolve();
        const int n = list ? list->count() : 0;
        for (int i = 0; i < n; ++i) {
            // The title's place from 0 to 1; for a range with width, formatLabel turns the value
            // made from it back into index i. A single title stands in the middle.
            const double v = n < 2 ? 0.0 : double(i) / double(n - 1);
            CValueLabel* label = labels.add(CValueLabel());
            label->position = n < 2 ? start + span * 0.5 : start + span * v;
            label->text =
                formatLabel(minimum + v * (maximum - minimum), isLog, labelFormat, list, minimum, maximum);
        }
        return;
    }

    addEndMarks();
    const int32_t e = labels.count();
    if (stepping.count() > 0) {
        // addTickPass reads the step fields, so the chosen entry is put there and the own steps
        // come back afterwards. With 0 to 100 spread evenly over 200 pixels and a labelSpacing of
        // 18, "1/5" spans 2 pixels and "10/50" 20, so the second is taken; when none is wide
        // enough, the last stays.
        const double ownMinor = minorStep;
        const double ownMajor = majorStep;
        for (int i = 0; i < stepping.count(); ++i) {
            minorStep = stepping[i]->minor;
            majorStep = stepping[i]->major;
            if (std::fabs(pos(0.0) - pos(minorStep)) > labelSpacing) break;
        }
        addTickPass(true, vertical);
        addTickPass(false, vertical);
        minorStep = ownMinor;
        majorStep = ownMajor;
    } else {
        // A minor step of 0 leaves the end marks alone, even when a major step is set.
        if (isTiny(minorStep)) return;
        addTickPass(true, vertical);
        addTickPass(false, vertical);
    }
    // Whole-number formats can print neighbouring values alike. This has to come before the
    // mirroring, which adds labels without an entry in labelledValues.
    if (!labelFormat.matchWildcard(CString("*.*")) || labelFormat.matchWildcard(CString("*.0f")))
        removeDuplicateLabels(e);
    if (halfRange) {
        // The count is taken first because the loop appends. Ticks were mirrored when added; with
        // start 0 and end 200 a label at 30 gets a twin at 170.
        const int count = labels.count();
        for (int i = e; i < count; ++i) {
            CValueLabel* mirrored = labels.add(*labels[i]);
            mirrored->position = start + end - labels[i]->position;
        }
    }
}

// With halfRange the maximum stands at both ends and the minimum once, in the middle. Zero gets a
// mark only strictly inside a linear range.
void CRulerScale::addEndMarks() {
    const int32_t kind = isLog ? kMinorTick : kEndTick;
    addTick(kind, start);
    addLabel(start, maximum);
    if (halfRange) {
        addTick(kind, end);
        addLabel(end, maximum);
    }
    addTick(kind, start + span);
    addLabel(start + span, minimum);
    if (!isLog) {
        const double z = pos(0.0);
        const bool inside = span > 0.0 ? (start < z && z < start + span) : (start + span < z && z < start);
        if (inside) {
            addTick(kEndTick, z);
            addLabel(z, 0.0);
            if (halfRange) addTick(kEndTick, start + end - z);
        }
    }
}

// Tick and label are decided separately, so a value can get one without the other.
void CRulerScale::addCandidate(CPassState& state, double g) {
    if (std::fabs(g - minimum) <= kTolerance || std::fabs(g - maximum) <= kTolerance || isTiny(g)) return;
    const double p = pos(g);
    if (std::fabs(state.lastTick - p) > kTickGap && std::fabs(state.pzero - p) > kEndGap &&
        std::fabs(state.pmin - p) > kEndGap && std::fabs(state.pmax - p) > kEndGap) {
        const int32_t kind = isLog ? kMinorTick : (state.major ? kMajorTick : kMinorTick);
        bool dropped = false;
        if (!state.major) {
            const CArray<double>& majors = tickMap.findOrInsert(kMajorTick)->value();
            for (int i = 0; i < majors.count() && !dropped; ++i)
                dropped = std::fabs(majors[i] - p + 1.0) < 2.0;
        }
        if (state.vertical && p > start + span) dropped = true;
        if (!dropped) {
            state.lastTick = p;
            addTick(kind, p);
            if (halfRange) addTick(kind, start + end - p);
        }
    }
    if (std::fabs(state.lastLabel - p) > labelSize && std::fabs(state.pmin - p) > labelSize &&
        std::fabs(state.pmax - p) > labelSize && std::fabs(state.pzero - p) > labelSize) {
        // lastLabel knows only this pass, so minor labels are also held against the major and end
        // labels.
        if (!state.major)
            for (int i = 0; i < labels.count(); ++i)
                if (std::fabs(labels[i]->position - p) < labelSize) return;
        const bool descending = maximum < minimum;
        if (descending ? (g < maximum || g > minimum) : (g < minimum || g > maximum)) return;
        state.lastLabel = p;
        addLabel(p, g);
    }
}

void CRulerScale::addTickPass(bool major, bool vertical) {
    CPassState state;
    state.major = major;
    state.vertical = vertical;
    state.pmin = pos(minimum);
    state.pmax = pos(maximum);
    state.pzero = pos(0.0);
    // Two spans past origin, far from the first candidates near the maximum, which therefore have
    // no predecessor to yield to.
    state.lastTick = origin + 2.0 * span;
    state.lastLabel = state.lastTick;

    if (isLog) {
        // NaN compares false, so the first candidate never counts as a crossing of the maximum.
        double previous = std::nan("");
        bool maximumTaken = false;
        for (double d : {10000.0, 1000.0, 100.0, 10.0, 1.0}) {
            const int highest = d == 10000.0 ? 100 : 9;
            const int lowest = d == 1.0 ? 2 : 1;
            for (int c = highest; c >= lowest; --c) {
                const double g = c * d;
                if (!maximumTaken && previous > maximum && g < maximum) {
                    // The first candidate below the maximum yields to the maximum's label.
                    maximumTaken = true;
                    previous = g;
                    // With a maximum of 15000 this is 10000, coming after 20000; its tick is
                    // skipped along with its label.
                    if (std::fabs(pos(maximum) - pos(g)) <= labelSize) continue;
                }
                previous = g;
                addCandidate(state, g);
            }
        }
        return;
    }

    double step = major ? majorStep : minorStep;
    if (maximum < minimum) step = -step;
    // A step of 0 (a stepping entry that did not parse) or one that is not finite adds nothing.
    if (isTiny(step) || !std::isfinite(step)) return;
    // Begins beyond the maximum on a multiple of the step: for 10 and a step of 3, (3 + 2) x 3 =
    // 15; then 12 is skipped and 9 is the first candidate.
    double p = (std::round(maximum / step) + 2.0) * step;
    // A step so small against the range that the walk would take more than kMaxTickCandidates
    // candidates (ticks far below a pixel apart) adds nothing either.
    if (!(std::fabs((p - minimum) / step) <= double(kMaxTickCandidates))) return;
    const bool ascending = !(maximum < minimum);
    for (int32_t n = 0; n <= kMaxTickCandidates + 2 && std::isfinite(p); ++n) {
        if (std::fabs(p - minimum) <= kTolerance || (ascending ? p < minimum : p > minimum)) break;
        const double g = p - step;
        // A step below the values' resolution makes no progress.
        if (g == p) break;
        p = g;
        if (ascending ? g > maximum : g < maximum) continue;
        addCandidate(state, g);
    }
}

// ---- Line-count mode ------------------------------------------------------------------------------

void CRulerScale::addLineLabels(double firstFraction, double fractionStep, bool firstPass) {
    const int32_t m = lineCount;
    for (;;) {
        if (!(fractionStep > 0.0) || fractionStep * std::fabs(span) < kFinestLineStep) return;
        COwnedArray<CValueLabel> pending;
        // The limit just above 1 lets the line at 1 through when the sums round upwards.
        for (double h = firstFraction; h < 1.0001; h += fractionStep) {
            const double position = (1.0 - h) * span + start;
            if (position < visibleLow - 0.1 || position > visibleHigh + 0.1) continue;
            CValueLabel* label = pending.add(CValueLabel());
            label->position = position;
            CParamBridge* bridge = lineParam ? lineParam->bridge() : nullptr;
            if (bridge)
                label->text = bridge->formatNormValue(h, lineParam->getElementSize() == 2 ? 1 : 0, 0);
            else
                label->text = "?";
            if (pending.count() + labels.count() > m) return;
        }
        for (int i = 0; i < pending.count(); ++i) {
            labels.add(*pending[i]);
            addTick(firstPass ? kMajorTick : kMinorTick, pending[i]->position);
        }
        if (labels.count() >= m) return;
        // Finer lines between those placed: the midpoints, then the midpoints of all of them.
        if (firstPass) {
            firstFraction = fractionStep / 2.0;
        } else {
            firstFraction /= 2.0;
            fractionStep /= 2.0;
        }
        firstPass = false;
    }
}

} // namespace tml
