#pragma once
// The pool of idle real-transform set-ups of one kernel context, by order, stored in the context
// under kKey (CKOLMAContext::getRealDFTWorkspace). Users take a set-up of the order they need and
// give it back when done; a given-back set-up keeps its slots and is handed out again unchanged,
// last given back first. The workspace owns the idle set-ups; a taken one belongs to its user until
// it is given back or deleted.
#include "Audio/KOLMA/CKOLMAContextWorkspace.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Core/CMap.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

class CKOLMARealDFTWorkspace : public CKOLMAContextWorkspace {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kKey = 57311;

    explicit CKOLMARealDFTWorkspace(tml::CKOLMAContext* context) : CKOLMAContextWorkspace(context) {}
    // Deletes every idle set-up (each releasing its slots).
    ~CKOLMARealDFTWorkspace() override;

    // The first idle set-up of the order, unlinked from its chain; else a new one built with the
    // workspace's context.
    tml::CKOLMARealDFT* take(int32_t order);
    // Makes the set-up the first idle one of its order.
    void giveBack(tml::CKOLMARealDFT* dft);

    // The first idle set-up of an order (its chain continues through next), or null; for tests.
    tml::CKOLMARealDFT* firstIdle(int32_t order) const;

private:
    tml::CMap<int32_t, tml::CKOLMARealDFT*> m_idle;
};
