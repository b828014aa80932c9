#pragma once
// Which threads run audio blocks. A host may call an effect's control entries (a parameter, a
// program) on its audio thread between two blocks, where nothing may wait or make a system call;
// work of that kind is then left to the next call from another thread.
namespace tml {

namespace detail {
inline thread_local bool t_runsAudioBlocks = false;
} // namespace detail

// Marks the calling thread, for good, as one that runs audio blocks.
inline void markAudioThread() {
    detail::t_runsAudioBlocks = true;
}
// Whether the calling thread ever ran an audio block.
inline bool isAudioThread() {
    return detail::t_runsAudioBlocks;
}

} // namespace tml
