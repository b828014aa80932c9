#pragma once
// What a run-time parameter needs of a parameter filter of which it is a source: the filter derives
// from this interface and registers with CAudioParam::addFilter.
namespace tml {

class CAudioParam;
struct CAudioParamChange;
struct CAudioParamChangeContext;

class CAudioParamFilterHooks {
public:
    virtual ~CAudioParamFilterHooks() = default;
    // A source changed: recompute the destinations. Called after the source's store and broadcast,
    // without the source's lock, in the source's context.
    virtual void onSourceChange(CAudioParam* source, const CAudioParamChange& change,
                                const CAudioParamChangeContext& context) = 0;
};

} // namespace tml
