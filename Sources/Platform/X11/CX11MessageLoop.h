#pragma once
// The message loop of the host's user-interface thread while an editor is open on the X11 window
// system: the thread's posted messages and window timers on the monotonic clock, delivered when the
// editor pumps (CEditorPump) at the host's calls. Nothing waits in it: the host drives the thread.
#include "Platform/CMessageLoop.h"

namespace tml {

class CX11MessageLoop final : public CMessageLoop {
public:
    CX11MessageLoop() = default;
    ~CX11MessageLoop() override { close(); }

    // A new loop for the calling thread, for the editor pump.
    static CMessageLoop* make();

    uint64_t now() const override;
};

} // namespace tml
