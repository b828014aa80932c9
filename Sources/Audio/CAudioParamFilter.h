#pragma once
// A run-time parameter filter: keeps its destination parameters computed from its source
// parameters. Whenever a source changes, the filter reads every source, computes the destinations
// element by element (compute, the mapping of the concrete filter) and writes them through the
// ordinary change operation, in the source change's batch and at its time, never recorded for undo.
//
// Life: created by its definition (CAudioParamFilterDef::createFilter), initialised with the full
// names of its sources and destinations, attached once, owned and destroyed by its process; the
// destructor detaches it from its sources.
//
// Locks: a source change reaches the filter without the source's lock (CAudioParamFilterHooks);
// the filter reads each source and destination under that parameter's lock alone, one at a time,
// and applies the destinations without any parameter lock. On the control side the change holds the
// instance's control lock, which keeps every other control-side change out while the filter reads
// and writes; the destinations' host notices go out at its outermost release.
#include "Audio/CAudioParamFilterHooks.h"
#include "Core/CArray.h"
#include "Core/CErrorList.h"
#include "Core/COwnedArray.h"
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilterDef;
class CAudioParamStorage;
struct CAudioParamChange;
struct CAudioParamChangeContext;

class CAudioParamFilter : public CAudioParamFilterHooks {
public:
    TML_POOL_OBJECT

    // The most sources, and the most destinations, a filter handles.
    static constexpr int kMaxParams = 9;

    // What compute reads of one source: its values of the group read, and its template values
    // (component 0 of each element).
    struct SourceValues {
        CArray<double, 8> row;
        CArray<double, 4> templateValues;
        // The stored value of element e, else template element e, else template element 0, else 0.
        double at(int32_t e) const;
    };

    CAudioParamFilter() = default;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;
    ~CAudioParamFilter() override;

    // Keeps the definition and the collector, checks the numbers of names ("Not enough source
    // parameters %1 defined in the param filter (required %2).", "Too many source parameters %1
    // defined in the param filter.", and the same for destinations) and resolves every name through
    // the collector's remapping, sources first, in order.
    [[nodiscard]] virtual CErrorList* init(const CAudioParamFilterDef* definition,
                                           CAudioParamCollector* collector,
                                           const COwnedArray<CString>& sourceNames,
                                           const COwnedArray<CString>& destinationNames);
    virtual int32_t getSrcParamCount() const = 0;
    virtual int32_t getDstParamCount() const = 0;
    // Computes the destination values of one element from the sources' values of the group read;
    // returns how many destinations it produced (in destination order) into output.
    virtual int32_t compute(const SourceValues* sources, int32_t group, int32_t element,
                            double* output) const;

    // Registers the filter with each source in order; each computes the destinations at once from
    // its template and every group (deliverNow, at time). Once, after a successful init.
    void attach(double time);

    // A source changed: recompute and apply the destinations.
    void onSourceChange(CAudioParam* source, const CAudioParamChange& change,
                        const CAudioParamChangeContext& context) override;

    bool isAttached() const { return m_attached; }
    const CAudioParamFilterDef* definition() const { return m_definition; }
    const CArray<CAudioParam*, 4>& sources() const { return m_sources; }
    const CArray<CAudioParam*, 4>& destinations() const { return m_destinations; }

private:
    bool m_attached = false;
    const CAudioParamFilterDef* m_definition = nullptr;
    CAudioParamCollector* m_collector = nullptr;
    CArray<CAudioParam*, 4> m_sources;
    CArray<CAudioParam*, 4> m_destinations;
};

} // namespace tml
