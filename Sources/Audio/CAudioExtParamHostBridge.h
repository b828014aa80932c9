#pragma once
// The receiver of the host automation notices that exported parameters queue while a change is
// broadcast: the plug-in core, which hands each one to the host. The notices are sent only after
// the lock of the change has been left (CAudioParamLockScope, CAudioControlLock).
#include <cstdint>

namespace tml {

class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    // Tells the host that the exported parameter with that host index now has that normalised value.
    virtual void automateParam(int32_t hostIndex, double normValue) = 0;
};

// One deferred notice: sent to bridge once the outermost lock of its change has been left.
struct CAudioHostNotice {
    CAudioExtParamHostBridge* bridge = nullptr;
    int32_t hostIndex = 0;
    double normValue = 0.0;
};

// Queues a notice in a list of deferred notices: the newest entry for the same bridge and host index
// takes the new value; without one the notice is appended.
template <typename List> void replaceOrAddNotice(List& notices, const CAudioHostNotice& notice) {
    for (int i = notices.count() - 1; i >= 0; --i) {
        CAudioHostNotice& queued = notices[i];
        if (queued.bridge == notice.bridge && queued.hostIndex == notice.hostIndex) {
            queued.normValue = notice.normValue;
            return;
        }
    }
    notices.add(notice);
}

} // namespace tml
