#pragma once
// A message loop without a window system: its owner pumps it explicitly (tests, tools) and moves
// its clock by hand. The clock starts at the given time and changes only through advance() and
// setNow(), which any thread may call.
#include "Platform/CMessageLoop.h"

#include <atomic>

namespace tml {

class CHeadlessMessageLoop final : public CMessageLoop {
public:
    explicit CHeadlessMessageLoop(uint64_t startMs = 0) : m_now(startMs) {}
    ~CHeadlessMessageLoop() override { close(); }

    uint64_t now() const override { return m_now.load(std::memory_order_acquire); }
    void advance(uint64_t ms) { m_now.fetch_add(ms, std::memory_order_acq_rel); }
    void setNow(uint64_t ms) { m_now.store(ms, std::memory_order_release); }

private:
    std::atomic<uint64_t> m_now;
};

} // namespace tml
