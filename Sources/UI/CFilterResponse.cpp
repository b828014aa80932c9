/*
 * Turns the current values of UI parameters into filter curves by generating each filter's stages
 * and multiplying their squared magnitudes over a logarithmic grid. Parameter, sample-rate and
 * range changes only set flags and raise "update"; the next getter call does the computing through
 * computeCurve and applyStage. Code that sets needsUpdate on a curve must set summaryNeedsUpdate
 * too, because getFilterCurve clears the first without touching the second. Band values take a
 * lighter path that re-mixes finished curves and leaves the summary unweighted.
 */
#include "UI/CFilterResponse.h"

#include "Audio/Filters/CAudioFilterStageList.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CParamBridge.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tml {

namespace {

// A curve count that a parameter value cannot exceed, so that a stray value cannot make the
// curves array huge.
constexpr int64_t kMaxResponseCurves = 4096;
constexpr double kResponsePi = 3.14159265358979323846;
// Times the ln of a power it gives dB, and doubled it does the same for an amplitude: a power of 2
// gives 4.343 x 0.693 = 3.01 dB.
constexpr double kDbPerLn = 4.3429448190325182765; // 10 / ln 10

// The first component of an element's value, rounded half away from zero and held within
// -limit..limit; 0 for a value that is no finite number.
int64_t roundedComponent(CUIParam* param, int32_t offset, int64_t limit) {
    CUIParamValue value;
    const double v = param->getValue(value, offset, -1)[0];
    if (!std::isfinite(v)) return 0;
    const double rounded = roundHalfAway(v);
    // The limits are compared as doubles before the cast, because converting a double outside the
    // range of int64_t is undefined. With limit 4096, 1e30 gives 4096.
    if (rounded > double(limit)) return limit;
    if (rounded < -double(limit)) return -limit;
    return int64_t(rounded);
}

// Capacity 0 is how a curve says it has no values: the getters then return null and getCurveLength
// gives 0.
void emptyCurve(CFilterResponseCurve& curve) {
    curve.powerValues.setCapacity(0);
    curve.levelValues.setCapacity(0);
}

} // namespace

void CFilterResponseGrid::setGrid(double w0, double d, int32_t newCount) {
    if (newCount < 0) newCount = 0;
    // Curves computed one after another at the same rate and range ask for the same grid, so only
    // the first of them pays for the sines and cosines.
    if (newCount == count && w0 == firstW && d == ratio) return;
    cosW.setCapacity(newCount);
    sinW.setCapacity(newCount);
    cos2W.setCapacity(newCount);
    sin2W.setCapacity(newCount);
    count = newCount;
    firstW = w0;
    ratio = d;
    double w = w0;
    for (int32_t k = 0; k < newCount; ++k) {
        cosW[k] = std::cos(w);
        sinW[k] = std::sin(w);
        cos2W[k] = std::cos(2.0 * w);
        sin2W[k] = std::sin(2.0 * w);
        w *= d;
    }
}

void CFilterResponse::describe(CClassBinder<CFilterResponse>& binder) {
    TML_BIND_EVENT(binder, "sample-rate-change", onSampleRateChange);
}

CFilterResponse::~CFilterResponse() {
    sampleRateMonitor.reset();
    genArrayPoints.reset();
    genArray.reset();
}

CErrorList* CFilterResponse::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    sampleRateMonitor.init(this, CString(), CString(), nullptr, CString("sample-rate-monitor"));
    sampleRateMonitor.setReportMissing(true);
    // The monitor's "update" arrives here under the event name that describe() binds to
    // onSampleRateChange.
    sampleRateMonitor.listen(CString("update"), CString("sample-rate-change"));
    genArray.init(this, CString(), CString(), nullptr, CString("gen-array"));
    genArray.setReportMissing(true);
    // Unlike the two targets above, this one is not set to report a missing object; computeCurve
    // logs it once a spline curve needs the array.
    genArrayPoints.init(this, CString(), CString(), nullptr, CString("gen-array-points"));

    inactiveTimeout = getAttrReal(CString("inactive-timeout"));
    filterCount = std::max<int32_t>(1, getAttrInt(CString("filter-count")));
    filterCountParam = nullptr;
    filterTypeParam = nullptr;
    lowFrequency = 0.1;
    highFrequency = 1.0;
    // With no points computeCurve leaves the curves empty, so there is nothing to draw until
    // setFrequencyRange brings a grid.
    pointCount = 0;
    summaryNeedsUpdate = true;

    splineNames.clear();
    getAttrString(CString("spline-filters")).split(splineNames, ' ', true);
    if (splineNames.count() > 0) updateCurveCount();
    return nullptr;
}

CErrorList* CFilterResponse::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    TML_CHECK_OWNER(initListenerOwner(this), fullName());
    return nullptr;
}

CErrorList* CFilterResponse::onSampleRateChange() {
    markAll();
    raiseUpdate();
    return nullptr;
}

// ---- UI parameters ----------------------------------------------------------------------------

void CFilterResponse::performRegisterUIParam(CUIParam* param) {
    const CString& name = param->getAttrString(CString("name"));
    if (name == "filter-count-param") {
        filterCountParam = param;
    } else if (name == "filter-type-param") {
        filterTypeParam = param;
    } else {
        const CString& genName = param->getAttrString(CString("genname"));
        if (!genName.isEmpty()) {
            // Taken before the add, so it is the index of this parameter in both valueParams and
            // isSplineFlags, which must grow together. If a genname comes twice, the name leads to
            // the later parameter, while the earlier one keeps its slot and still counts in the
            // activity check.
            const int32_t position = valueParams.count();
            valueParams.add(param);
            isSplineFlags.add(param->getAttrBool(CString("is-spline")) ? 1 : 0);
            valueIndexMap.findOrInsert(genName)->value() = position;
        }
    }
    updateCurveCount();
}

void CFilterResponse::onUIParamActivated(CUIParam*) {
    updateCurveCount();
}

void CFilterResponse::onUIParamDeactivated(CUIParam*) {
    updateCurveCount();
}

// Adds the filter count to the spline count: 2 splines and a count parameter of 5 give 7 curves.
// One inactive value parameter brings the total to 0, splines included, because a generator needs
// a value from each of them.
void CFilterResponse::updateCurveCount() {
    int64_t count = splineNames.count();
    if (filterCountParam && filterCountParam->isActive() && filterCountParam->currentGroup >= 0)
        count += roundedComponent(filterCountParam, 0, kMaxResponseCurves);
    else
        count += filterCount;
    for (int i = 0; i < valueParams.count(); ++i)
        if (!valueParams[i]->isActive()) count = 0;
    // A parameter value below minus the spline count leaves no curves rather than a negative count.
    count = std::clamp<int64_t>(count, 0, kMaxResponseCurves);
    // An unchanged count raises nothing. When it does change, only the summary is marked, since a
    // new CFilterResponseCurve starts with needsUpdate set.
    if (count == curves.count()) return;
    curves.setCount(int(count));
    summaryNeedsUpdate = true;
    raiseUpdate();
}

CErrorList* CFilterResponse::updateParamState(CUIParam* param, int32_t first, int32_t count) {
    if (param == filterCountParam) {
        updateCurveCount();
        return nullptr;
    }
    // A count of 0 names no elements and is taken as a change of everything.
    if (count == 0) {
        markAll();
        raiseUpdate();
        return nullptr;
    }
    const int64_t splines = splineNames.count();
    for (int i = 0; i < valueParams.count(); ++i) {
        // The type parameter passes for every value parameter, so its change reaches both the
        // spline curves and the element range below.
        if (valueParams[i] != param && param != filterTypeParam) continue;
        if (isSplineFlags[i]) {
            // A spline generator is handed a whole data row, so a change of any element outdates
            // all spline curves and the element range is ignored.
            for (int64_t c = 0; c < splines && c < curves.count(); ++c) curves[int(c)]->needsUpdate = true;
        } else {
            // Maps elements to curves behind the splines: with 2 splines, first = 3 and count = 2
            // mark curves 5 and 6. The 64-bit sum keeps first + count from overflowing, and a
            // negative first skips the elements below 0.
            for (int64_t e = std::max<int64_t>(first, 0); e < int64_t(first) + count; ++e) {
                const int64_t index = splines + e;
                if (index >= curves.count()) break;
                curves[int(index)]->needsUpdate = true;
            }
        }
        summaryNeedsUpdate = true;
        raiseUpdate();
    }
    return nullptr;
}

// ---- Band weights -----------------------------------------------------------------------------

void CFilterResponse::onBandValue(int32_t listenerIndex, int32_t band, double time) {
    if (listenerIndex < 0 || listenerIndex >= listeners.count()) return;
    CLevelMeterListener* listener = listeners[listenerIndex];
    const int64_t splines = splineNames.count();
    const int64_t n = curves.count();
    if (band >= 0 && splines + band < n) {
        CFilterResponseCurve* own = curves[int(splines + band)];
        // A value older than the last one taken for this curve is dropped; one with the same time
        // still counts.
        if (own->lastWeightTime > time) return;
        own->lastWeightTime = time;
    }
    const int64_t bands = listener->bandCount();
    for (int64_t b = 0; b < bands && splines + b < n; ++b) {
        // Full response is the default, kept for band -1 and for bands whose activity is not
        // complete.
        double weight = 1.0;
        if (band != -1 && CLevelMeterListenerOwner::isActivityComplete(listener->bandActivity, int32_t(b),
                                                                       &listener->channelActivity))
            weight = listener->bandFirstValues[int(b)];
        curves[int(splines + b)]->weight = weight;
    }
    for (int64_t i = splines + bands; i < n; ++i) curves[int(i)]->weight = 1.0;
    // Weights were refreshed for all bands above, but only the reported band's curve is marked for
    // mixing, or every filter curve for band -1. The others use their new weight when they are
    // next marked.
    if (band == -1) {
        for (int64_t i = splines; i < n; ++i) curves[int(i)]->needsWeighting = true;
    } else if (band >= 0 && splines + band < n) {
        curves[int(splines + band)]->needsWeighting = true;
    }
    raiseUpdate();
}

// ---- For the response graph -------------------------------------------------------------------

void CFilterResponse::setFrequencyRange(double low, double high, int32_t points) {
    // A NaN compares unequal, so it always counts as a change.
    if (low == lowFrequency && high == highFrequency && points == pointCount) return;
    lowFrequency = low;
    highFrequency = high;
    pointCount = points;
    markAll();
    raiseUpdate();
}

const double* CFilterResponse::getFilterCurve(int32_t index) {
    CFilterResponseCurve* c = curve(index);
    if (!c) return nullptr;
    if (c->needsUpdate) {
        // Cleared before computing, so a failed computation is not repeated, nor its problem
        // logged again, until something marks the curve anew. The weighted values derive from the
        // levels and must follow them.
        c->needsUpdate = false;
        c->needsWeighting = true;
        computeCurve(index);
    }
    return c->levelValues.capacity() > 0 ? c->levelValues.data() : nullptr;
}

const double* CFilterResponse::getWeightedCurve(int32_t index) {
    CFilterResponseCurve* c = curve(index);
    if (!c) return nullptr;
    // Must come before the needsWeighting test, since recomputing the curve sets that flag.
    const double* levels = getFilterCurve(index);
    if (c->needsWeighting) {
        c->needsWeighting = false;
        // A band value outside 0..1 would take the mix below zero: it is held at the nearest end,
        // and a value that is no number shows the full response.
        const double x = std::isnan(c->weight) ? 1.0 : std::clamp(c->weight, 0.0, 1.0);
        const int32_t count = c->powerValues.capacity();
        // Near full weight the buffer is emptied, which makes the function return the plain levels
        // below.
        if (x >= 0.99 || count == 0) {
            c->weightedValues.setCapacity(0);
        } else {
            c->weightedValues.setCapacity(count);
            // Mixes amplitudes, not dB: power 0.01 is amplitude 0.1, so x = 0.5 gives 0.55, or
            // -5.2 dB in place of -20. As x is below 0.99 here, 1 - x keeps the logarithm's
            // argument above 0 even for a power of 0.
            for (int32_t i = 0; i < count; ++i)
                c->weightedValues[i] =
                    2.0 * kDbPerLn * std::log((1.0 - x) + x * std::sqrt(c->powerValues[i]));
        }
    }
    if (c->weightedValues.capacity() > 0) return c->weightedValues.data();
    return levels;
}

const double* CFilterResponse::getSummaryCurve() {
    if (curves.count() == 0) return nullptr;
    // The sum reads levelValues directly, so marked curves have to be computed first.
    for (int32_t i = 0; i < curves.count(); ++i)
        if (curves[i]->needsUpdate) (void)getFilterCurve(i);
    if (summaryNeedsUpdate) {
        summaryNeedsUpdate = false;
        // Adding dB multiplies the gains, as for filters in series: +6 and -2 give +4. The first
        // curve sets the length, so if it is empty the summary is empty too.
        const CArrayBuffer<double, 4>& firstLevels = curves[0]->levelValues;
        const int32_t length = firstLevels.capacity();
        summaryValues.setCapacity(length);
        for (int32_t k = 0; k < length; ++k) summaryValues[k] = firstLevels[k];
        // A curve shorter than the first (left empty by a failed computation) adds its own points.
        for (int32_t i = 1; i < curves.count(); ++i) {
            const CArrayBuffer<double, 4>& levels = curves[i]->levelValues;
            const int32_t m = std::min(length, levels.capacity());
            for (int32_t k = 0; k < m; ++k) summaryValues[k] += levels[k];
        }
    }
    return summaryValues.capacity() > 0 ? summaryValues.data() : nullptr;
}

int32_t CFilterResponse::getCurveLength(int32_t index) const {
    return index >= 0 && index < curves.count() ? curves[index]->levelValues.capacity() : 0;
}

// ---- Computing ----------------------------------------------------------------------------------

void CFilterResponse::computeCurve(int32_t index) {
    CFilterResponseCurve& c = *curves[index];
    // The type parameter is required for spline curves as well, although only the filter branch
    // reads its value.
    if (!filterTypeParam || !filterTypeParam->isActive() || pointCount == 0) {
        emptyCurve(c);
        return;
    }
    const int32_t splines = splineNames.count();
    const int32_t params = valueParams.count();
    CArray<double> values;
    const double* pointData = nullptr;
    CAudioFilterGen* generator = nullptr;
    CUIParamValue value;
    if (index < splines) {
        const auto* node = valueIndexMap.find(*splineNames[index]);
        const int32_t position = node ? node->value() : -1;
        CUIParam* spline = position >= 0 && position < params ? valueParams[position] : nullptr;
        CParamBridge* bridge = spline ? spline->bridge() : nullptr;
        if (!bridge) {
            emptyCurve(c);
            return;
        }
        const int32_t group = bridge->isSingleGroup() ? 0 : spline->currentGroup;
        // Two slots follow the parameter values: with 3 parameters, "element-size" is at 3 and
        // "element-count" at 4. Their map entries are rewritten each time because the positions
        // shift as parameters register.
        values.setCount(params + 2);
        for (int32_t i = 0; i < params; ++i) values[i] = valueParams[i]->getValue(value, 0, -1)[0];
        values[params] = bridge->values().format().elementSize;
        values[params + 1] = bridge->getElementCount(group);
        valueIndexMap.findOrInsert(CString("element-size"))->value() = params;
        valueIndexMap.findOrInsert(CString("element-count"))->value() = params + 1;
        pointData = bridge->values().row(group);
        CAudioFilterGenArray* array = genArrayPoints.resolve();
        if (!array) {
            logProblem("CFilterResponse :: GenArrayPoints is NULL");
            return;
        }
        generator = array->getItemGen(0);
    } else {
        // Each value parameter contributes the first component of the same element, in
        // registration order, which is the order valueIndexMap refers to.
        const int32_t element = index - splines;
        values.setCount(params);
        for (int32_t i = 0; i < params; ++i) values[i] = valueParams[i]->getValue(value, element, -1)[0];
        CAudioFilterGenArray* array = genArray.resolve();
        if (!array) {
            logProblem("CFilterResponse :: GenArray is NULL");
            return;
        }
        // The limit is one past kMaxNumber, so an oversized type value is not turned into the
        // number kMaxNumber itself.
        generator = array->getItemGen(
            int32_t(roundedComponent(filterTypeParam, element, CAudioFilterGenArray::kMaxNumber + 1)));
    }

    CSampleRateMonitor* monitor = sampleRateMonitor.resolve();
    double fs = monitor ? monitor->effectiveSampleRate : kDefaultSampleRate;
    // Negative, NaN and infinite rates fall back to the default. A rate of 0 passes here but fails
    // the fs > 2 flo test below and gives an empty curve.
    if (!(fs >= 0.0) || !std::isfinite(fs)) fs = kDefaultSampleRate;
    const double flo = lowFrequency;
    const double fhi = highFrequency;
    const int32_t n0 = pointCount;
    // The grid divides by N - 1 and takes ln(fhi / flo) and ln(pi / wlo): with fewer than two
    // points, ends that are no finite increasing positive pair, or no point below half the rate
    // there is no curve.
    if (!generator || !(fs > 2.0 * flo) || n0 < 2 || !(flo > 0.0) || !(fhi > flo) || !std::isfinite(fhi)) {
        emptyCurve(c);
        return;
    }
    // The constant ratio between neighbouring points: 20 to 20000 Hz in 4 points gives r = 10,
    // hence 20, 200, 2000 and 20000.
    const double r = std::exp(std::log(fhi / flo) / double(n0 - 1));
    const double wlo = 2.0 * kResponsePi * flo / fs;
    // Counts the points below half the rate, where w reaches pi. With that grid and fs = 22050,
    // log10(11025 / 20) = 2.74 rounds up to 3, so the point at 20000 Hz is left out.
    const double limit = std::ceil(std::log(kResponsePi / wlo) / std::log(r));
    // Rounding can make r exactly 1 when the two ends almost coincide, and the division by ln r is
    // then meaningless.
    if (!(r > 1.0) || !(limit >= 1.0)) {
        emptyCurve(c);
        return;
    }
    const int32_t n = limit < double(n0) ? int32_t(limit) : n0;

    CAudioFilterStageList stages;
    generator->generate(stages, fs, values.count() ? &values[0] : nullptr, values.count(), valueIndexMap,
                        nullptr, const_cast<double*>(pointData));
    // Starts from a flat response, power 1 and 0 dB, so a generator that yields no stages still
    // gives a line of n points.
    c.powerValues.setCapacity(n);
    c.levelValues.setCapacity(n);
    for (int32_t i = 0; i < n; ++i) {
        c.powerValues[i] = 1.0;
        c.levelValues[i] = 0.0;
    }
    if (stages.stages.count() == 0) return;
    const double d = std::pow(r, 1.0 / kSubPoints);
    // Each step r is split into 7 steps of d. Starting three below wlo puts sub-point 7i + 3 on
    // grid point i, with three neighbours on either side.
    grid.setGrid(wlo / (d * d * d), d, kSubPoints * n);
    for (int s = 0; s < stages.stages.count(); ++s)
        if (const CAudioFilterStage* stage = stages.stages[s])
            applyStage(*stage, c.powerValues.data(), c.levelValues.data(), n);
}

// Evaluates one stage at each point, multiplying into power and adding to level, so stages can be
// applied in any order apart from rounding. The leading denominator coefficient is an implied 1
// and a[0] belongs to the first delay. Stages of other shapes than the three below leave the
// values unchanged.
void CFilterResponse::applyStage(const CAudioFilterStage& stage, double* power, double* level,
                                 int32_t count) {
    const int32_t K = stage.a.count();
    const int32_t M = stage.b.count();
    const bool fir = K == 0 && M > 0;
    const bool firstOrder = K == 1 && M == 2;
    const bool biquad = K == 2 && M == 3;
    if (!fir && !firstOrder && !biquad) return;
    const double* b = &stage.b[0];
    const double* a = K > 0 ? &stage.a[0] : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        double result = 0.0;
        if (fir) {
            // One value, at the first sub-point of the grid point.
            const int32_t k = kSubPoints * i;
            const double c1 = grid.cosW[k];
            const double s1 = grid.sinW[k];
            // The recurrence cos((m+1)w) = 2 cos w cos(mw) - cos((m-1)w), and the same for sine,
            // steps through the harmonics without a trigonometric call per coefficient. It starts
            // from cos 0 = 1 and sin 0 = 0.
            double cPrev = 1.0, sPrev = 0.0, cNow = c1, sNow = s1;
            double re = b[0];
            double im = 0.0;
            for (int32_t m = 1; m < M; ++m) {
                re += b[m] * cNow;
                im += b[m] * sNow;
                const double cNext = 2.0 * c1 * cNow - cPrev;
                const double sNext = 2.0 * c1 * sNow - sPrev;
                cPrev = cNow;
                sPrev = sNow;
                cNow = cNext;
                sNow = sNext;
            }
            result = re * re + im * im;
        } else {
            // Samples the surroundings of the point, so that a narrow peak or notch between two
            // grid points still shows.
            double sub[kSubPoints];
            bool boost = false;
            bool cut = false;
            int32_t extreme = 0;
            double extremeDeviation = 0.0;
            double sum = 0.0;
            for (int32_t j = 0; j < kSubPoints; ++j) {
                const int32_t k = kSubPoints * i + j;
                const double cw = grid.cosW[k], sw = grid.sinW[k];
                double v;
                if (firstOrder) {
                    const double nr = b[0] + b[1] * cw, ni = b[1] * sw;
                    const double dr = 1.0 + a[0] * cw, di = a[0] * sw;
                    v = (nr * nr + ni * ni) / (dr * dr + di * di);
                } else {
                    const double c2 = grid.cos2W[k], s2 = grid.sin2W[k];
                    const double nr = b[0] + b[1] * cw + b[2] * c2, ni = b[1] * sw + b[2] * s2;
                    const double dr = 1.0 + a[0] * cw + a[1] * c2, di = a[0] * sw + a[1] * s2;
                    v = (nr * nr + ni * ni) / (dr * dr + di * di);
                }
                sub[j] = v;
                sum += v;
                const bool isBoost = v > 1.0;
                (isBoost ? boost : cut) = true;
                // Measures distance from unity alike for both directions: 4 and 0.25 both give 4.
                const double deviation = isBoost ? v : std::max(1.0 / v, 1.0);
                if (j == 0 || deviation > extremeDeviation) {
                    extreme = j;
                    extremeDeviation = deviation;
                }
            }
            // If all seven lie on one side of 1 the most extreme is taken, so cuts of 0.8, 0.5 and
            // 0.25 give 0.25. Around a crossing the mean is used, which avoids jumping between a
            // boost and a cut.
            result = boost && cut ? sum / kSubPoints : sub[extreme];
        }
        // Also a NaN becomes the floor: the level stays a number.
        if (!(result >= kMinValue)) result = kMinValue;
        power[i] *= result;
        // Summed per stage instead of derived from the product: two stages at the floor give -4000
        // dB, whereas 1e-400 underflows to 0 and has no finite logarithm.
        level[i] += kDbPerLn * std::log(result);
    }
}

// Raises nothing itself; callers follow it with raiseUpdate.
void CFilterResponse::markAll() {
    for (int i = 0; i < curves.count(); ++i) curves[i]->needsUpdate = true;
    summaryNeedsUpdate = true;
}

void CFilterResponse::raiseUpdate() {
    // Several callers return void and cannot pass an error on, so it ends here.
    if (CErrorList* error = notifyEvent(CString("update"), false)) CErrorList::logAndDelete(error);
}

void CFilterResponse::logProblem(const char* text) {
    const CString& name = getAttrString(CString("name"));
    if (name.isEmpty())
        logLine("%s", text);
    else
        logLine("%s // %s", text, fullName().narrowed().chars8());
}

} // namespace tml
