#pragma once
// Pages made present ahead of their first write, so that the thread that writes them first does not
// take the page faults.
#include <cstddef>
#include <cstdint>

namespace tml {

// Makes every page that holds a byte of [address, address + bytes) present and writable, as a
// first write would, without reading or writing any of its bytes: another thread may write into the
// range meanwhile. False when nothing was done: an empty range, a kernel that does not know the
// request (older than 5.14; no further call is then made) or a range not wholly mapped. A page left
// out costs only its fault at the first write.
bool prefaultPages(void* address, size_t bytes);

// The calls of prefaultPages the calling thread made that reached the system, for tests.
int64_t prefaultCallsOfThisThread();

} // namespace tml
