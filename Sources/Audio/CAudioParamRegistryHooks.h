#pragma once
// What the run-time parameters and the collector need of a parameter registry: the registry
// derives from this interface, and the collector keeps its registries and parameters' preset
// selectors through it.
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParam;
struct CAudioParamChange;
struct CAudioParamChangeContext;

class CAudioParamRegistryHooks {
public:
    virtual ~CAudioParamRegistryHooks() = default;

    // The registry's object name (CAudioParamCollector::findRegistry).
    virtual const CString& registryName() const = 0;
    // The length, in code units and with its final ".", of the hierarchy prefix.
    virtual int32_t hierarchyPrefixLength() const = 0;
    // An enumerated registry: a parameter belongs to at most one of them.
    virtual bool isEnumerated() const = 0;
    // Offered a parameter of the collector: whether the registry takes it. Runs under the collector
    // lock, on any thread (the audio thread while it builds processes): takes only the registry's
    // pending lock and parameters' preset-name link locks, never the control lock.
    virtual bool bindParam(const CString& fullName, CAudioParam* param) = 0;
    // Once, when the collector starts, after every parameter has been offered: under the control
    // lock, not the collector lock.
    virtual void applyInitialPreset() = 0;
    // A parameter whose presets this registry selects has changed; called by the change operation
    // after the store, without the parameter's lock.
    virtual void onSelectorChange(const CAudioParamChange& change,
                                  const CAudioParamChangeContext& context) = 0;
};

} // namespace tml
