#pragma once
// A re-entrant lock in place of a critical section, with no spin count: a contended enter sleeps at
// once. glibc's recursive mutex tries one atomic acquire and then waits in the kernel (futex);
// it does not spin, so a lock held across more than a few instructions belongs elsewhere than on
// a path that must not wait.
#include <mutex>

namespace tml {

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void enter() { m_mutex.lock(); }
    bool tryEnter() { return m_mutex.try_lock(); }
    void leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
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
