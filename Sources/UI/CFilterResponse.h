#pragma once
// The frequency response of a set of filters for a response graph (class tag
// "ui:filter-response"): a curve for each filter ("spline" filters first), giving |H|² and its
// level in dB at the logarithmically spaced frequencies the graph asks for, plus a summary curve
// adding up the levels of them all.
//
// Each filter is one element of the child UI parameters with a "genname" ("freq", "gain", "bw"
// ...), whose values are handed by name to a generator of the array "gen-array", chosen by the
// element's value of "filter-type-param". The generated stages are evaluated at the processing
// rate of the sample-rate monitor "sample-rate-monitor" (44100 Hz while it is unknown or the
// monitor does not resolve). The number of filter curves follows "filter-count-param", else the
// attribute "filter-count" (at least 1); while any value parameter is unusable there are none.
// Spline filters ("spline-filters", names separated by blanks) hand the whole data of the value
// parameter of that genname to item 0 of "gen-array-points".
//
// Work is deferred: changes only mark curves and raise "update"; a getter computes a marked curve.
// Level meter listener children weight the filter curves by their band values (curve S + b for
// band b): a weight x mixes the amplitude response x parts full with 1 - x parts flat.
//
// User-interface thread only; no lock.
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/CArray.h"
#include "Core/CArrayBuffer.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace tml {

class CAudioFilterStage;
class CSampleRateMonitor;
class CUIParam;

// The values of one curve; each block holds exactly as many values as its capacity.
struct CFilterResponseCurve {
    TML_POOL_OBJECT

    bool needsUpdate = true;
    bool needsWeighting = false;
    // Render-clock time of the last band value taken for this curve.
    double lastWeightTime = 0.0;
    // 1.0 shows the full response.
    double weight = 1.0;
    // Squared magnitude per grid point.
    CArrayBuffer<double, 4> powerValues;
    // 10 log10 of the power per grid point.
    CArrayBuffer<double, 4> levelValues;
    // 20 log10((1 - x) + x sqrt(power)) per point while the weight x is below 0.99, else empty.
    CArrayBuffer<double, 4> weightedValues;
};

// cos w, sin w, cos 2w and sin 2w at count sub-points w = w0 d^k, shared by all curves.
struct CFilterResponseGrid {
    // Fills the tables, unless count, w0 and d are those of the last fill.
    void setGrid(double w0, double d, int32_t count);

    CArrayBuffer<double, 4> cosW;
    CArrayBuffer<double, 4> sinW;
    CArrayBuffer<double, 4> cos2W;
    CArrayBuffer<double, 4> sin2W;
    int32_t count = 0;
    double firstW = 0.0;
    double ratio = 0.0;
};

class CFilterResponse : public CObject, public CUIParamUpdateHandler, public CLevelMeterListenerOwner {
    TML_OBJECT_CLASS(CFilterResponse)

public:
    // Sub-points evaluated per grid point of a recursive stage.
    static constexpr int32_t kSubPoints = 7;
    // A computed value never goes below this, so that its level stays finite.
    static constexpr double kMinValue = 1e-200;
    // The rate taken while the processing rate is not known.
    static constexpr double kDefaultSampleRate = 44100.0;

    static void describe(CClassBinder<CFilterResponse>& binder);

    CFilterResponse() = default;
    ~CFilterResponse() override;

    // Binds the monitor and the generator arrays, reads the attributes and the spline names.
    [[nodiscard]] CErrorList* init() override;
    // The object's initChilds, then the listener children are attached.
    [[nodiscard]] CErrorList* initChilds() override;
    // "sample-rate-change": every curve and the summary are marked; "update".
    [[nodiscard]] virtual CErrorList* onSampleRateChange();

    // ---- UI parameters ------------------------------------------------------------------------

    // "filter-count-param" and "filter-type-param" are kept; any other child with a "genname"
    // becomes a value parameter. Then the curve count is recomputed.
    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    // ---- Level meter listeners ----------------------------------------------------------------

    void onBandValue(int32_t listenerIndex, int32_t band, double time) override;
    bool isRawData() override { return true; }

    // ---- For the response graph ---------------------------------------------------------------

    // The grid from low to high frequency (Hz) in pointCount points; when any differs from the
    // stored one (NaN always does), every curve and the summary are marked and "update" raised.
    void setFrequencyRange(double lowFrequency, double highFrequency, int32_t pointCount);
    int32_t getCurveCount() const { return curves.count(); }
    // The level values of a curve (computed when marked), or null for an index outside the curves
    // or a curve without values.
    const double* getFilterCurve(int32_t index);
    // The weighted values when the curve has any, else its level values, else null.
    const double* getWeightedCurve(int32_t index);
    // The sum of the curves' levels over the first curve's points; null without curves.
    const double* getSummaryCurve();
    // The number of values of a curve's levels, and of the summary.
    int32_t getCurveLength(int32_t index) const;
    int32_t getSummaryLength() const { return summaryValues.capacity(); }
    CFilterResponseCurve* curve(int32_t index) {
        return index >= 0 && index < curves.count() ? curves[index] : nullptr;
    }

    // Recomputes the number of curves; "update" when it changed.
    void updateCurveCount();

    // ---- Fields -------------------------------------------------------------------------------

    int32_t filterCount = 0;
    bool summaryNeedsUpdate = false;
    CUIParam* filterCountParam = nullptr;
    // Genname of each value parameter to its position in the values handed to a generator, and
    // "element-size" and "element-count" for a spline generator.
    CMap<CString, int32_t> valueIndexMap;
    // Spline curves first, then one per filter.
    COwnedArray<CFilterResponseCurve> curves;
    CUIParam* filterTypeParam = nullptr;
    CTarget<CAudioFilterGenArray*> genArray;
    CTarget<CAudioFilterGenArray*> genArrayPoints;
    // "inactive-timeout", seconds; the graph's.
    double inactiveTimeout = 0.0;
    // One per value parameter, in registration order.
    CArray<uint8_t> isSplineFlags;
    double highFrequency = 0.0;
    double lowFrequency = 0.0;
    CArray<CUIParam*> valueParams;
    int32_t pointCount = 0;
    COwnedArray<CString> splineNames;
    CTarget<CSampleRateMonitor*> sampleRateMonitor;
    CArrayBuffer<double, 4> summaryValues;
    CFilterResponseGrid grid;

private:
    // Computes a curve from its filter; an empty curve on every way out but a missing array.
    void computeCurve(int32_t index);
    // Multiplies the stage's response into the values of a grid of count points.
    void applyStage(const CAudioFilterStage& stage, double* power, double* level, int32_t count);
    // Marks every curve and the summary.
    void markAll();
    // Raises "update", logging an error.
    void raiseUpdate();
    // Writes a diagnostic line, joined with the object's full name when it has a name.
    void logProblem(const char* text);
};

} // namespace tml
