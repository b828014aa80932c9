/*
 * Recomputes destination parameters whenever one of their sources changes. init resolves the names
 * to parameters, attach registers the filter with them, and from then on each source change enters
 * onSourceChange. That method copies the values of all sources and destinations, calls compute for
 * each affected element, and applies one change per destination. Each parameter lock is held just
 * while its values are copied, so compute and applyChange run without one. The order is init,
 * attach once, then changes until the destructor unregisters the filter.
 */
#include "Audio/CAudioParamFilter.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilterDef.h"

namespace tml {

namespace {

using SourceValues = CAudioParamFilter::SourceValues;

// Copies component 0 of a parameter's elements of group and of its template, and the group's
// element count (0 without the group). False when the parameter's values are not defined.
bool readValues(CAudioParam* param, int32_t group, SourceValues& out, int32_t& count) {
    // The guard covers the whole copy, as the row pointer and the counts belong together and could
    // change once the lock is gone.
    CCriticalSectionLock guard(param->lock);
    const CAudioParamStorage& values = param->values;
    if (!values.isDefined()) return false;
    // At least 1, so that the stride below moves on even if the element size is 0.
    const int32_t s = values.format().elementSize > 0 ? values.format().elementSize : 1;
    count = values.elementCount(group);
    out.row.setCount(0);
    // Elements lie one after another with s components each: for s = 2, elements 0, 1 and 2 are
    // read from positions 0, 2 and 4. Without the group the row stays empty and at falls back to
    // the template.
    if (const double* row = values.row(group))
        for (int32_t e = 0; e < count; ++e) out.row.add(row[size_t(e) * size_t(s)]);
    out.templateValues.setCount(0);
    const int32_t t = values.templateElementCount();
    for (int32_t e = 0; e < t; ++e) out.templateValues.add(values.templateValues()[e * s]);
    return true;
}

} // namespace

// With row {5} and template {1, 2}, element 0 gives 5, element 1 gives 2 and element 2 gives 1. A
// negative element takes template element 0.
double CAudioParamFilter::SourceValues::at(int32_t e) const {
    if (e >= 0 && e < row.count()) return row[e];
    if (templateValues.isEmpty()) return 0.0;
    return e >= 0 && e < templateValues.count() ? templateValues[e] : templateValues[0];
}

CAudioParamFilter::~CAudioParamFilter() {
    // An init that failed midway may have left resolved parameters in the lists; the filter was
    // never registered with them and must not unregister.
    if (!m_attached) return;
    // A control-side change holds the control lock while it runs the filters of its parameter, so
    // none is inside this filter once the lock is taken.
    CAudioControlLock* control = m_collector ? &m_collector->controlLock : nullptr;
    if (control) control->enter();
    for (CAudioParam* source : m_sources) source->removeFilter(this);
    for (CAudioParam* destination : m_destinations) destination->removeDerivingFilter();
    if (control) control->leave();
}

CErrorList* CAudioParamFilter::init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                    const COwnedArray<CString>& sourceNames,
                                    const COwnedArray<CString>& destinationNames) {
    m_definition = definition;
    m_collector = collector;
    if (sourceNames.count() < getSrcParamCount())
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 "
                         "defined in the param filter (required %2).",
                         CString::fromInt(sourceNames.count()), CString::fromInt(getSrcParamCount()));
    // onSourceChange keeps its copies in arrays of kMaxParams entries indexed by list position, so
    // a longer list would run past them. More names than required are accepted up to that limit.
    if (sourceNames.count() > kMaxParams)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 "
                         "defined in the param filter.",
                         CString::fromInt(sourceNames.count()));
    if (destinationNames.count() < getDstParamCount())
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters "
            "%1 defined in the param filter (required %2).",
            CString::fromInt(destinationNames.count()), CString::fromInt(getDstParamCount()));
    if (destinationNames.count() > kMaxParams)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 "
                         "defined in the param filter.",
                         CString::fromInt(destinationNames.count()));
    m_sources.setCount(0);
    m_destinations.setCount(0);
    // Pass 0 fills the sources and pass 1 the destinations; compute relies on both keeping the
    // order of the names.
    for (int pass = 0; pass < 2; ++pass) {
        const COwnedArray<CString>& names = pass == 0 ? sourceNames : destinationNames;
        for (int i = 0; i < names.count(); ++i) {
            CAudioParam* param = nullptr;
            TML_CHECK(collector->getRemappedParam(*names[i], param));
            (pass == 0 ? m_sources : m_destinations).add(param);
        }
    }
    return nullptr;
}

int32_t CAudioParamFilter::compute(const SourceValues* /*sources*/, int32_t /*group*/, int32_t /*element*/,
                                   double* /*output*/) const {
    // Producing nothing makes onSourceChange write back each destination's current values.
    return 0;
}

void CAudioParamFilter::attach(double time) {
    // Each source computes the destinations at once; the control lock keeps other control-side
    // changes out until every source has done so, and holds the destinations' host notices.
    CAudioControlLock* control = m_collector ? &m_collector->controlLock : nullptr;
    if (control) control->enter();
    // Destinations are marked as derived before any source is added, because addFilter already
    // computes them.
    for (CAudioParam* destination : m_destinations) destination->addDerivingFilter();
    for (CAudioParam* source : m_sources) source->addFilter(this, time);
    m_attached = true;
    if (control) control->leave();
}

void CAudioParamFilter::onSourceChange(CAudioParam* /*source*/, const CAudioParamChange& change,
                                       const CAudioParamChangeContext& context) {
    const int sourceCount = m_sources.count();
    const int destinationCount = m_destinations.count();
    // A redefinition names no single group, so group 0 is read for it; the changes sent on still
    // carry the original group value.
    const int32_t group = change.group == CAudioParamChange::kRedefine ? 0 : change.group;

    // Every source and destination must have defined values, or nothing is computed.
    SourceValues sources[kMaxParams];
    SourceValues current[kMaxParams];
    CAudioParamFormat formats[kMaxParams];
    int32_t largest = 0;
    for (int i = 0; i < sourceCount; ++i) {
        int32_t count = 0;
        if (!readValues(m_sources[i], group, sources[i], count)) return;
        // The largest count over all sources, used below to size a resizing change.
        if (count >= 1 && count > largest) largest = count;
    }
    for (int k = 0; k < destinationCount; ++k) {
        int32_t count = 0;
        if (!readValues(m_destinations[k], group, current[k], count)) return;
        CCriticalSectionLock guard(m_destinations[k]->lock);
        // The format is copied as well, so that the loop at the end needs no destination lock.
        formats[k] = m_destinations[k]->info.format;
    }

    const int32_t first = change.firstElement;
    int32_t n = change.elementCount;
    // A resize must cover the longest source, or a short one would cut the destinations. With
    // first 1, count 2 and a source of 5 elements, n becomes 4 and elements 1 to 4 are computed.
    if (change.resize && largest > first + n) n = largest - first;
    if (n < 0) n = 0;

    // One array per destination, because each change takes its values as one contiguous run.
    CArray<double, 8> outputs[kMaxParams];
    for (int k = 0; k < destinationCount; ++k) outputs[k].setCount(n);
    double computed[kMaxParams];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = first + i;
        // compute may write at most kMaxParams values. If it produces 2 for 3 destinations, the
        // third keeps its current value for this element, or its template value where none is
        // stored.
        const int32_t produced = compute(sources, group, e, computed);
        for (int k = 0; k < destinationCount; ++k)
            outputs[k][i] = k < produced ? computed[k] : current[k].at(e);
    }

    // Derived values are never recorded for undo; they travel with the source change.
    CAudioParamChangeContext derived;
    derived.batch = context.batch;
    derived.deliverNow = context.deliverNow;
    derived.time = context.time;
    // A single scope spans all destinations and is passed to each applyChange, so they are handled
    // as one group until the release at the end.
    CAudioParamLockScope scope(nullptr, m_collector ? &m_collector->controlLock : nullptr,
                               context.deliverNow);
    for (int k = 0; k < destinationCount; ++k) {
        // The mappings produce one component per element: a destination of another shape cannot
        // take their values.
        if (formats[k].elementSize != 1 || formats[k].isDataTyped()) continue;
        CAudioParamChange out;
        out.group = change.group;
        out.firstElement = first;
        out.elementCount = n;
        out.resize = change.resize;
        out.origin = change.origin;
        out.format = formats[k];
        // The change just points into outputs, which must stay alive and unchanged until
        // applyChange returns. An empty change carries null.
        out.values = n > 0 ? outputs[k].data() : nullptr;
        out.data = change.data;
        m_destinations[k]->applyChange(out, &scope, derived);
    }
    scope.release();
}

} // namespace tml
