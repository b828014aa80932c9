#pragma once
// The registry of the kernel sets of filter stages that a kernel context keeps, as its workspace
// under the key 65535. A set is created on first use of its key and lives, at the same address,
// until the context is destroyed, so every stage of one kind generated with the context points at
// the same set.
//
// Keys: 1 to 8 the half-band stages of that many coefficients per branch, 11 to 15 the biquad
// kinds 0 to 4 (general, low-pass, high-pass, band-pass, notch).
#include "Audio/KOLMA/CKOLMAContextWorkspace.h"
#include "Audio/KOLMA/CKOLMAFilterKernelSet.h"
#include "Core/CMap.h"

#include <cstdint>

namespace tml {
class CKOLMAContext;
}

class CKOLMAFilterWorkspace : public CKOLMAContextWorkspace {
public:
    // The key of the workspace in its context.
    static constexpr int32_t kWorkspaceKey = 65535;

    explicit CKOLMAFilterWorkspace(tml::CKOLMAContext* context) : CKOLMAContextWorkspace(context) {}
    ~CKOLMAFilterWorkspace() override = default;

    // The set under key in the context's filter workspace (created with the workspace when
    // missing). A new set is empty and created is true: the caller fills it before anything else
    // uses it. Otherwise created is false and the set is returned as it is.
    static tml::CKOLMAFilterKernelSet* getKernelSet(tml::CKOLMAContext* context, int32_t key, bool& created);

    // The sets held, by key.
    const tml::CMap<int32_t, tml::CKOLMAFilterKernelSet>& sets() const { return m_sets; }

private:
    tml::CMap<int32_t, tml::CKOLMAFilterKernelSet> m_sets;
};
