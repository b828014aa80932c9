#pragma once
// The notification of a parameter change, sent through the collector's bridge base to every bridge
// attached under the parameter: the origin of the change as the source, the parameter as the key,
// then the change and the lock scope it runs in (through which exported parameters defer their host
// notices). Receivers compare the source with themselves to skip their own changes; they do short
// work, take no control lock (the audio thread broadcasts its changes too) and may read the
// parameter under its lock.
#include "Core/CBridgeNotification.h"

namespace tml {

class CAudioParam;
class CAudioParamLockScope;
struct CAudioParamChange;

struct CAudioParamBroadcast : CBridgeNotification {
    CAudioParam* param = nullptr;
    const CAudioParamChange* change = nullptr;
    CAudioParamLockScope* scope = nullptr;
};

} // namespace tml
