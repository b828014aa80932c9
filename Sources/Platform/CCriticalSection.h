#pragma once
// A re-entrant lock in place of a critical section, with no spin count: a contended enter sleeps at
// once. glibc's recursive mutex tries one atomic acquire and then waits in the kernel (futex);
// it does not spin, so a lock held across more than a few instructions belongs elsewhere than on
// a path that must not wait.
//
// The mutex is destroyed with the lock. Objects that hold locks are recycled through the pool, so
// a new lock often takes the place of an old one; destroying the old mutex ends its history in
// checkers such as ThreadSanitizer, which would otherwise take the new lock for the old one and
// join their lock orders.
#include <pthread.h>

namespace tml {

class CCriticalSection {
public:
    CCriticalSection() = default;
    ~CCriticalSection() { pthread_mutex_destroy(&m_mutex); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void enter() { pthread_mutex_lock(&m_mutex); }
    bool tryEnter() { return pthread_mutex_trylock(&m_mutex) == 0; }
    void leave() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Holds a critical section for the lifetime of a scope.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_section(section) { m_section.enter(); }
    ~CCriticalSectionLock() { m_section.leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& m_section;
};

} // namespace tml
