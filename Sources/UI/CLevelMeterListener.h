#pragma once
// A level meter listener (class tag "ui:level-meter-listener"): an invisible child of a
// CLevelMeterListenerOwner that subscribes to one stream of meter items at the visualisation
// exchange ("ui.viz-exchange", under "viz-name") and keeps, per channel position and band, the
// latest first value (the item's value) and second value (its peak), which (band, channel) pairs
// still receive data, the values combined across bands per channel (as readings) and across
// channels per band, by the owner's combination mode. It tells its owner what changed.
//
// Attributes, read at init: "viz-name" (required), "group-selector" (the selected group: items of
// other groups are taken only when the owner accepts their group), "init-band-count" (the band
// count a reset restores), "inactive-timeout" (seconds; above 0.01 a child timer "update-timer",
// made from the template "timer-tag", expires pairs older than that). The child value list
// ".group-per-channel-values" gives each channel its group (channelGroups; -1 for a text that is
// no integer).
//
// Channel positions: without a channel list (the owner's "audio-channels-list") an item's channel
// is its position and the channel count grows with the items; with one, the position is the first
// entry labelled "A" + channel, and items of other channels are dropped. Items with a negative
// band or channel, or one of kMaxIndex or more, are dropped before anything is stored.
//
// A channel is live while all its pairs of plainly complete bands are active (isChannelLive). A
// reset (after the exchange's time-out, a new channel list, the expiry of the last live channel,
// or unfreezing) leaves no pair active and every band at the floor value. While frozen, items
// and resets are ignored.
//
// User-interface thread only; no lock.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CVizListener.h"

#include <cstdint>

namespace tml {

class CParamGroupSelector;
class CValueList;
class CVizExchange;

class CLevelMeterListener : public CObject, public CVizListener {
    TML_OBJECT_CLASS(CLevelMeterListener)

public:
    // Bands and channels an item may address: a larger index is dropped.
    static constexpr int32_t kMaxIndex = 4096;

    static void describe(CClassBinder<CLevelMeterListener>& binder);

    CLevelMeterListener() = default;
    ~CLevelMeterListener() override;

    // Finds the owner (the parent), reads the attributes, registers at the exchange and makes the
    // update timer.
    [[nodiscard]] CErrorList* init() override;
    // Binds ".group-per-channel-values".
    [[nodiscard]] CErrorList* initChilds() override;
    // Leaves the exchange.
    void detach() override;

    // "audio-channels-list-update": the channel list changed; resets.
    [[nodiscard]] virtual CErrorList* onAudioChannelsListUpdate();
    // "group-per-channel-list-update": reads channelGroups and has the owner reconfigure.
    [[nodiscard]] virtual CErrorList* onGroupPerChannelListUpdate();
    // "update-timer": expires stale pairs; the owner's error is returned.
    [[nodiscard]] virtual CErrorList* onUpdateTimer();

    // The reset; also the exchange's time-out.
    void onVizTimeout() override;
    void onVizData(const CString& vizName, const CAudioVizData& item) override;

    // Called by the owner's initListenerOwner: the listener index and the channel list (or null).
    void attach(int32_t index, CValueList* list);
    // Resizes the per-band arrays (a negative count counts as 0); fixed also resets every band,
    // makes count the band count a reset restores and drops items of bands at or above it.
    void setBandCount(int32_t count, bool fixed);
    // Resizes the per-channel arrays (negative counts as 0, readings per channel at least 1); true
    // when anything changed.
    bool setChannelCount(int32_t count, int32_t readingsPerChannel);
    // The channel's per-band values combined over the plainly complete bands; false and the
    // floor value when the channel is not live.
    bool computeChannelValue(int32_t channel, bool second, double& out);
    // The band's per-channel values combined over the plainly complete channels; false and the
    // floor value when the band is not live.
    bool computeBandValue(int32_t band, bool second, double& out);
    // The stored reading of a channel, and whether it is live; the floor reading and false for
    // channel -1, a channel out of range or no channels.
    bool getChannelReading(int32_t channel, bool second, CMeterReading& out);
    // Every band to the floor value and inactive, every per-channel band list emptied.
    void resetBands();
    // Unfreezing resets.
    void setFrozen(bool frozen);

    int32_t channelCount() const { return channelSecondReadings.count(); }
    int32_t bandCount() const { return bandFirstValues.count(); }
    bool isChannelLive(int32_t channel) {
        return CLevelMeterListenerOwner::isActivityComplete(channelActivity, channel, &bandActivity);
    }
    bool isBandLive(int32_t band) {
        return CLevelMeterListenerOwner::isActivityComplete(bandActivity, band, &channelActivity);
    }

    // Channel labels when channel routing is on, else null; not owned.
    CValueList* channelList = nullptr;
    // Activity by band, then channel position; and by channel position, then band: the same pairs.
    CMeterActivityMap bandActivity;
    CArray<double> bandSecondValues;
    // Per band the combined first values; its count is the band count.
    CArray<double> bandFirstValues;
    CMeterActivityMap channelActivity;
    // Per channel position: per band the latest second and first value.
    COwnedArray<CArray<double>> channelSecondValues;
    COwnedArray<CArray<double>> channelFirstValues;
    double floorValue = 0.0;
    // Per channel: its group from the group-per-channel values (-1: not a number).
    CArray<int32_t> channelGroups;
    CTarget<CValueList*> groupPerChannelValues;
    double inactiveTimeout = 0.0;
    int32_t bandCountSetting = 0;
    // Per band: 1 when its combined values must be recomputed.
    CArray<uint8_t> bandDirty;
    bool isFrozen = false;
    bool isBandCountFixed = false;
    int32_t listenerIndex = -1;
    CLevelMeterListenerOwner* owner = nullptr;
    CTarget<CParamGroupSelector*> groupSelector;
    // Per channel position the reading of its combined second value; its count is the channel
    // count.
    CArray<CMeterReading> channelSecondReadings;
    CObject* updateTimer = nullptr;
    // Channel count x readings per channel: the readings of the combined first values.
    CArray<CMeterReading> channelFirstReadings;
    CTarget<CVizExchange*> vizExchange;
    CString vizName;

private:
    // The position of an item's channel, or -1 when it has none.
    int32_t channelPosition(int32_t channel);
    // Marks band dirty, growing bandDirty (new entries dirty).
    void markBandDirty(int32_t band);
    // Sets every entry of the band in bandActivity inactive with lastTime 0 (inserting the band).
    void clearBandActivity(int32_t band);
    double combineValues(const CArray<double>& values) const;
    // Logs and frees the owner's error after an update.
    void notifyValuesUpdated();
};

} // namespace tml
