/*
 * Keeps idle transform set-ups in one linked chain per order, threaded through their next fields,
 * with the map holding each chain's head. A set-up leaves its chain when taken and becomes the
 * head again when given back.
 */
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"

#include "Audio/KOLMA/CKOLMAContext.h"

using tml::CKOLMARealDFT;

// Deleting a set-up releases its slots through its context, so the context's slot table must still
// exist here.
CKOLMARealDFTWorkspace::~CKOLMARealDFTWorkspace() {
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        CKOLMARealDFT* dft = it->value();
        while (dft) {
            // Read the link first, since delete frees the record that holds it.
            CKOLMARealDFT* following = dft->next;
            delete dft;
            dft = following;
        }
    }
    m_idle.clear();
}

CKOLMARealDFT* CKOLMARealDFTWorkspace::take(int32_t order) {
    if (auto* node = m_idle.find(order)) {
        if (CKOLMARealDFT* dft = node->value()) {
            node->value() = dft->next;
            dft->next = nullptr;
            return dft;
        }
    }
    return (new CKOLMARealDFT())->init(context(), order);
}

void CKOLMARealDFTWorkspace::giveBack(CKOLMARealDFT* dft) {
    auto* node = m_idle.findOrInsert(dft->order);
    // Link to the old head before replacing it, or the rest of the chain would be lost.
    dft->next = node->value();
    node->value() = dft;
}

CKOLMARealDFT* CKOLMARealDFTWorkspace::firstIdle(int32_t order) const {
    auto* node = m_idle.find(order);
    return node ? node->value() : nullptr;
}

namespace tml {

CKOLMARealDFTWorkspace* CKOLMAContext::getRealDFTWorkspace() {
    if (CKOLMAContextWorkspace* found = findWorkspace(CKOLMARealDFTWorkspace::kKey))
        return static_cast<CKOLMARealDFTWorkspace*>(found);
    auto* workspace = new CKOLMARealDFTWorkspace(this);
    addWorkspace(CKOLMARealDFTWorkspace::kKey, workspace);
    return workspace;
}

} // namespace tml
