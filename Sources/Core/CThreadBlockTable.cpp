/*
 * Gives each storing thread its own block under one lock, dropping entries of ended threads as the
 * table grows.
 */
#include "Core/CThreadBlockTable.h"

#include "Core/CArray.h"
#include "Platform/ThreadIds.h"

namespace tml {

const CMemoryBlock& CThreadBlockTable::store(CMemoryBlock& block) {
    const int32_t thread = currentThreadId();
    CCriticalSectionLock guard(m_lock);
    // Replacing an existing entry adds none, so it skips the liveness checks.
    if (m_blocks.count() >= kPruneCount && !m_blocks.find(thread)) pruneEndedThreads();
    CMemoryBlock& entry = m_blocks.findOrInsert(thread)->value();
    entry.take(block);
    return entry;
}

int CThreadBlockTable::count() const {
    CCriticalSectionLock guard(m_lock);
    return m_blocks.count();
}

void CThreadBlockTable::pruneEndedThreads() {
    // Keys are gathered first so that the map is not changed while it is iterated.
    CArray<int32_t, kPruneCount> ended;
    for (auto* node : m_blocks)
        if (!isThreadAlive(node->key())) ended.add(node->key());
    for (int32_t thread : ended) m_blocks.remove(thread);
}

} // namespace tml
