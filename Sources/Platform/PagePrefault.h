#pragma once
// Pages made present ahead of their first write, so that the thread that writes them first does not
// take the page faults.
//
// The stores that keep memory for the audio thread (kernel blocks, the pool's reserves, regions for
// large blocks) get it fresh from the heap, its pages never written; the audio thread would take
// their faults the first time a change makes it use them. So that stored memory does not weigh on an
// instance while no change needs it, the stores only note what they add, and the thread that files a
// change which may take from them makes the noted pages present before the audio thread can see the
// change.
#include <cstddef>
#include <cstdint>

namespace tml {

// Makes every page that holds a byte of [address, address + bytes) present and writable, as a
// first write would, without reading or writing any of its bytes: another thread may write into the
// range meanwhile. False when nothing was done: an empty range, a kernel that does not know the
// request (older than 5.14; no further call is then made) or a range not wholly mapped. A page left
// out costs only its fault at the first write.
bool prefaultPages(void* address, size_t bytes);

// Notes a range of fresh memory for the next prefaultNotedPages (a range whose pages touch the last
// one's joins it). A range freed meanwhile is harmless: making pages present changes no byte.
void notePagesToPrefault(void* address, size_t bytes);
// The ranges noted and not yet made present.
int notedPrefaultRanges();
// Makes the noted ranges' pages present (ranges whose pages touch in one call) and forgets them. On
// a thread that runs audio blocks (isAudioThread) it makes no system call and only leaves the
// request for prefaultRequestedPages; under a PagePrefaultHold it does nothing.
void prefaultNotedPages();
// Answers a request left on an audio thread; one atomic load when there is none. Call it off the
// audio thread.
void prefaultRequestedPages();

// While one lives, prefaultNotedPages on its thread does nothing: for work that files changes of
// its own which take nothing from the stores (an effect's resume and its notices).
class PagePrefaultHold {
public:
    PagePrefaultHold();
    ~PagePrefaultHold();
    PagePrefaultHold(const PagePrefaultHold&) = delete;
    PagePrefaultHold& operator=(const PagePrefaultHold&) = delete;
};

// The calls of prefaultPages the calling thread made that reached the system, for tests.
int64_t prefaultCallsOfThisThread();

} // namespace tml
