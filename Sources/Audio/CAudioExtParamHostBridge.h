#pragma once
// The receiver of the host automation notices that exported parameters queue while a change is
// broadcast: the plug-in core, which hands each one to the host. The notices are sent only after
// the lock of the change has been left (CAudioParamLockScope, CAudioControlLock). The begin and end
// of edit gestures, and the state changes of user edits, that arrive under the control lock travel
// the same way.
#include <cstdint>

namespace tml {

class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    // Reports to the host the new normalised value of the exported parameter at hostIndex.
    virtual void automateParam(int32_t hostIndex, double normValue) = 0;
    // Tells the host that an edit gesture on the exported parameter with that host index begins
    // (begin) or ends; the base ignores it.
    virtual void editParamGesture(int32_t hostIndex, bool begin) {
        (void)hostIndex;
        (void)begin;
    }
    // Tells the host that the state it saves has changed in a way no automation reports; the base
    // ignores it.
    virtual void hostStateChanged() {}
};

// One deferred notice: sent to bridge once the outermost lock of its change has been left.
struct CAudioHostNotice {
    enum Kind : uint8_t { kAutomate, kBeginEdit, kEndEdit, kStateChanged };

    CAudioExtParamHostBridge* bridge = nullptr;
    int32_t hostIndex = 0;
    double normValue = 0.0;
    Kind kind = kAutomate;

    // Hands the notice to its bridge.
    void send() const {
        if (kind == kAutomate)
            bridge->automateParam(hostIndex, normValue);
        else if (kind == kStateChanged)
            bridge->hostStateChanged();
        else
            bridge->editParamGesture(hostIndex, kind == kBeginEdit);
    }
};

// Queues a notice in a list of deferred notices: the newest automation entry for the same bridge and
// host index takes the new value; without one the notice is appended. Edit gestures are always
// appended, and an automation notice is never merged across one. A state change already queued for
// the bridge stands for a second one.
template <typename List> void replaceOrAddNotice(List& notices, const CAudioHostNotice& notice) {
    if (notice.kind == CAudioHostNotice::kStateChanged) {
        for (int i = 0; i < notices.count(); ++i)
            if (notices[i].kind == CAudioHostNotice::kStateChanged && notices[i].bridge == notice.bridge)
                return;
        notices.add(notice);
        return;
    }
    for (int i = notices.count() - 1; notice.kind == CAudioHostNotice::kAutomate && i >= 0; --i) {
        CAudioHostNotice& queued = notices[i];
        if (queued.bridge != notice.bridge || queued.hostIndex != notice.hostIndex) continue;
        if (queued.kind != CAudioHostNotice::kAutomate) break;
        queued.normValue = notice.normValue;
        return;
    }
    notices.add(notice);
}

} // namespace tml
