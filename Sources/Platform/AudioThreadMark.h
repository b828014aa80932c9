#pragma once
// Which threads run audio blocks. A host may call an effect's control entries (a parameter, a
// program) on its audio thread between two blocks, where nothing may wait or make a system call;
// work of that kind is then left to the next call from another thread.
//
// A thread is marked when it first runs a block. The mark is set aside, for the length of a call,
// while the thread makes a call as an effect's control thread (ControlCallScope): the thread that
// opened and resumed the effect. A host that runs its blocks on its main thread (an offline render,
// a host with one thread) so gets, between its blocks, the control side's work done there, which
// no other thread would do.
#include <cstdint>

namespace tml {

namespace detail {
inline thread_local bool t_runsAudioBlocks = false;
inline thread_local int t_controlCalls = 0;
} // namespace detail

// Marks the calling thread, for good, as one that runs audio blocks.
inline void markAudioThread() {
    detail::t_runsAudioBlocks = true;
}
// Whether the calling thread ran an audio block and is not making a control thread's call.
inline bool isAudioThread() {
    return detail::t_runsAudioBlocks && detail::t_controlCalls == 0;
}

// A number for the calling thread, unique among the living threads, never 0: the address of a
// thread-local object.
inline uint64_t currentThreadTag() {
    static thread_local char tag;
    return uint64_t(reinterpret_cast<uintptr_t>(&tag));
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
