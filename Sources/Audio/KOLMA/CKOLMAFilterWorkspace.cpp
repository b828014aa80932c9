/*
 * Finds the context's filter workspace, making it on first use, and hands out the kernel set
 * stored there under the caller's key.
 */
#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"

#include "Audio/KOLMA/CKOLMAContext.h"

tml::CKOLMAFilterKernelSet* CKOLMAFilterWorkspace::getKernelSet(tml::CKOLMAContext* context, int32_t key,
                                                                bool& created) {
    // The unchecked cast relies on kWorkspaceKey holding no other kind of workspace.
    auto* workspace = static_cast<CKOLMAFilterWorkspace*>(context->findWorkspace(kWorkspaceKey));
    if (!workspace) {
        workspace = new CKOLMAFilterWorkspace(context);
        context->addWorkspace(kWorkspaceKey, workspace);
    }
    bool inserted = false;
    auto* node = workspace->m_sets.findOrInsert(key, &inserted);
    created = inserted;
    return &node->value();
}
