#pragma once
// Memory blocks kept per calling thread. A block handed to a thread stays where it is, unchanged,
// until the same thread stores another block or the table is destroyed, whatever other threads
// store meanwhile: an answer that a caller reads after the call (a host copying a state chunk)
// is never freed under it by a caller on another thread.
//
// One entry per thread that has stored a block. Before an entry for a new thread is added to a
// table of kPruneCount entries or more, the entries of threads that have ended are freed, so a
// caller that starts a thread for every request does not make the table grow.
//
// Threads: every operation takes the table's lock; a thread's entry is written only by that thread.
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CThreadBlockTable {
public:
    TML_POOL_OBJECT

    static constexpr int kPruneCount = 16;

    CThreadBlockTable() = default;
    CThreadBlockTable(const CThreadBlockTable&) = delete;
    CThreadBlockTable& operator=(const CThreadBlockTable&) = delete;
    ~CThreadBlockTable() = default;

    // Moves the block's content into the calling thread's entry, whose earlier content is freed,
    // and returns the entry; the block is left empty.
    const CMemoryBlock& store(CMemoryBlock& block);
    // The number of threads that hold an entry.
    int count() const;

private:
    // Frees the entries of threads that have ended. Under the lock.
    void pruneEndedThreads();

    mutable CCriticalSection m_lock;
    CMap<int32_t, CMemoryBlock> m_blocks;
};

} // namespace tml
