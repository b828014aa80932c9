#pragma once
// Which threads run audio blocks. A host may call an effect's control entries (a parameter, a
// program) on its audio thread between two blocks, where nothing may wait or make a system call;
// work of that kind is then left to the next call from another thread.
//
// A thread is marked when it first runs a block. The mark is set aside, for the length of a call,
// while the thread makes a call as an effect's control thread (ControlCallScope; the effect decides
// which thread that is). A host that runs its blocks on its main thread (an offline render, a host
// with one thread) so gets, between its blocks, the control side's work done there, which no other
// thread would do.
#include <atomic>
#include <cstdint>

namespace tml {

namespace detail {
inline thread_local bool t_runsAudioBlocks = false;
inline thread_local int t_controlCalls = 0;
// The calling thread's number (currentThreadTag), 0 until it first asks.
inline thread_local uint64_t t_threadTag = 0;
// The number the last thread to ask was given.
inline std::atomic<uint64_t> g_lastThreadTag{0};
} // namespace detail

// Marks the calling thread, for good, as one that runs audio blocks.
inline void markAudioThread() {
    detail::t_runsAudioBlocks = true;
}
// Whether the calling thread ran an audio block and is not making a control thread's call.
inline bool isAudioThread() {
    return detail::t_runsAudioBlocks && detail::t_controlCalls == 0;
}

// A number for the calling thread, never 0 and never given to another thread of the process, also
// after this one has ended: the C library hands a joined thread's stack and thread-local block to
// the next thread it starts, so no address of the thread's own can tell the two apart. Taken from a
// process-wide counter the first time the thread asks; wait-free.
inline uint64_t currentThreadTag() {
    uint64_t tag = detail::t_threadTag;
    if (tag == 0) {
        tag = detail::g_lastThreadTag.fetch_add(1, std::memory_order_relaxed) + 1;
        detail::t_threadTag = tag;
    }
    return tag;
}

// While it lives and is active, the calling thread is not an audio thread. Scopes nest.
class ControlCallScope {
public:
    explicit ControlCallScope(bool active) : m_active(active) {
        if (m_active) ++detail::t_controlCalls;
    }
    ~ControlCallScope() {
        if (m_active) --detail::t_controlCalls;
    }
    ControlCallScope(const ControlCallScope&) = delete;
    ControlCallScope& operator=(const ControlCallScope&) = delete;

private:
    bool m_active;
};

// An audio block run inside a control thread's call (a host that processes from inside one of its
// requests): the block is the audio thread's for its length.
class AudioBlockScope {
public:
    AudioBlockScope() : m_outerControlCalls(detail::t_controlCalls) {
        detail::t_runsAudioBlocks = true;
        detail::t_controlCalls = 0;
    }
    ~AudioBlockScope() { detail::t_controlCalls = m_outerControlCalls; }
    AudioBlockScope(const AudioBlockScope&) = delete;
    AudioBlockScope& operator=(const AudioBlockScope&) = delete;

private:
    int m_outerControlCalls;
};

} // namespace tml
