#pragma once
// The face of an object that owns level meter listeners (CLevelMeterListener children): a further
// base of the owning class, beside its CObject (or CView) part. The owner's initChilds calls
// initListenerOwner, which reads the owner's "combo-mode", "use-channel-routing" and
// "audio-channels-list" and attaches every listener child in child order; a listener's position in
// listeners is its listener index. The listeners then call the notifications below as meter data
// arrives, and the owner reads their values and activity maps directly.
//
// Also the records the listeners hand out: a decibel reading of one value (CMeterReading) and the
// activity of one (band, channel) pair (CMeterActivity), and the completeness test over the two
// activity maps that tells live channels and bands.
//
// User-interface thread only; no lock.
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"

#include <cstdint>

namespace tml {

class CLevelMeterListener;
class CObject;

// One reading: the value in decibels (or the combined value itself for a raw-data owner) and
// whether the value was not negative.
struct CMeterReading {
    bool isNonNegative = true;
    double value = -400.0;
};

// The activity of one (band, channel) pair: whether it still receives data, and the render clock
// of its last item.
struct CMeterActivity {
    bool isActive = false;
    double lastTime = 0.0;
};

// Activity by one index (band or channel position), then by the other.
using CMeterActivityMap = CMap<int32_t, CMap<int32_t, CMeterActivity>>;

class CLevelMeterListenerOwner : public CCheckedObject {
public:
    // Combination modes of values across bands and channels.
    static constexpr int32_t kComboSum = 0;
    static constexpr int32_t kComboMax = 1;
    static constexpr int32_t kComboMin = 2;
    static constexpr int32_t kComboAvg = 3;
    static constexpr int32_t kComboRms = 4;

    CLevelMeterListenerOwner() = default;
    CLevelMeterListenerOwner(const CLevelMeterListenerOwner&) = delete;
    CLevelMeterListenerOwner& operator=(const CLevelMeterListenerOwner&) = delete;
    // Releases the listener array, not the listeners (children of the owner).
    ~CLevelMeterListenerOwner() override;

    // A listener finished one update.
    [[nodiscard]] virtual CErrorList* onValuesUpdated() { return nullptr; }
    // The combined values of a band changed (band -1: every band).
    virtual void onBandValue(int32_t /*listenerIndex*/, int32_t /*band*/, double /*time*/) {}
    // The readings of a channel changed (channel -1: every channel was cleared).
    virtual void onChannelValue(int32_t /*listenerIndex*/, int32_t /*channel*/, double /*time*/) {}
    virtual bool isInverted() { return false; }
    virtual bool isMultibandDisplay() { return false; }
    // True: readings keep the combined values instead of decibels.
    virtual bool isRawData() { return false; }
    // Whether items outside the selected group are accepted as well.
    virtual bool acceptsGroup(int32_t /*group*/) { return isAnyGroupAccepted; }
    virtual bool isZeroBase() { return false; }
    // A listener's channel count changed.
    virtual void onListenerResized(int32_t /*listenerIndex*/) {}
    // A listener's group-per-channel values changed.
    virtual void reconfigure() {}

    // Called from the owner's initChilds with the owner's object: sets isLayoutChanged, reads
    // "combo-mode" ("sum", "max", "min", "avg" or "rms"; anything else fails with "Invalid combo
    // mode."), resolves the channel list ("audio-channels-list", only with "use-channel-routing")
    // and attaches every CLevelMeterListener child in child order. Whether there is one is the
    // owner's own test.
    [[nodiscard]] CErrorList* initListenerOwner(CObject* ownerObject);

    // The completeness test of the activity maps: looks key up in map (inserting it with no
    // entries), counts those of its entries whose own key is complete in cross (called with no
    // cross map; every entry counts when cross is null) and how many of them are active. True when
    // at least one was counted and all counted are active.
    static bool isActivityComplete(CMeterActivityMap& map, int32_t key, CMeterActivityMap* cross);
    // The reading of a linear value: {v > -1e-9, 20 log10(|v| + 1e-20)}; 0 reads {true, -400 dB}.
    static CMeterReading readingOf(double v);

    // -1 accepts all bands; n >= 0 accepts band n alone and files its items as band 0.
    int32_t acceptSingleBand = -1;
    bool isAnyGroupAccepted = false;
    // The attached listeners in child order; not owned.
    CArray<CLevelMeterListener*> listeners;
    // Set when a listener's layout (band or channel count) changed; the owner clears it.
    bool isLayoutChanged = false;
    int32_t comboMode = kComboSum;
};

} // namespace tml
