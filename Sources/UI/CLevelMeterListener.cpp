/*
 * Receives audio meter items, stores two values per channel and band, and tells the owner when
 * derived readings change. An item passes the group and band filters in onVizData, is placed by
 * channelPosition, and is then combined across bands into a channel reading and across channels
 * into a band value. Two activity maps record the same arrivals, one keyed by band then channel,
 * the other by channel then band. The timer expires old entries, and onVizTimeout returns the
 * values to the floor. The owner gets value calls once attach has given the listener an index.
 */
#include "UI/CLevelMeterListener.h"

#include "Audio/CAudioVizDataMeter.h"
#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/RenderClock.h"

#include <cmath>

namespace tml {

void CLevelMeterListener::describe(CClassBinder<CLevelMeterListener>& binder) {
    TML_BIND_EVENT(binder, "audio-channels-list-update", onAudioChannelsListUpdate);
    TML_BIND_EVENT(binder, "group-per-channel-list-update", onGroupPerChannelListUpdate);
    TML_BIND_EVENT(binder, "update-timer", onUpdateTimer);
}

CLevelMeterListener::~CLevelMeterListener() = default;

CErrorList* CLevelMeterListener::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    TML_CHECK_OWNER(findObjectChecked(owner, CString("^")), fullName());

    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    // A listener without a selector takes group 0 as the selected one, silently.
    groupSelector.setReportMissing(!groupSelector.getPath().isEmpty());
    floorValue = 0.0;
    isBandCountFixed = false;
    bandCountSetting = getAttrInt(CString("init-band-count"));
    // Kept within 0 to kMaxIndex. With 0, bands are added as items arrive.
    if (bandCountSetting < 0) bandCountSetting = 0;
    if (bandCountSetting > kMaxIndex) bandCountSetting = kMaxIndex;

    vizName = getAttrString(CString("viz-name"));
    if (vizName.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
    vizExchange.init(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
    vizExchange.setReportMissing(true);
    if (CVizExchange* exchange = vizExchange.resolve()) exchange->addListener(this, vizName, -1, -1, -1);

    inactiveTimeout = getAttrReal(CString("inactive-timeout"));
    // NaN, infinity and values up to 0.01 end init without a timer, so entries then do not expire
    // by age.
    if (!std::isfinite(inactiveTimeout) || !(inactiveTimeout > 0.01)) return nullptr;
    CAttrMap attributes;
    attributes.setReal("interval", inactiveTimeout);
    TML_CHECK_OWNER(createChild(updateTimer, getAttrString(CString("timer-tag")), CString("update-timer"),
                                true, nullptr, &attributes),
                    fullName());
    listenObject(updateTimer->fullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

CErrorList* CLevelMeterListener::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    groupPerChannelValues.init(this, CString(".group-per-channel-values"),
                               CString("group-per-channel-list-update"), this, CString());
    groupPerChannelValues.listen(CString("values-changed"), CString("group-per-channel-list-update"));
    return nullptr;
}

void CLevelMeterListener::detach() {
    if (CVizExchange* exchange = vizExchange.resolve()) exchange->removeListener(this, vizName);
    CObject::detach();
}

// ---- Events -------------------------------------------------------------------------------------

CErrorList* CLevelMeterListener::onAudioChannelsListUpdate() {
    onVizTimeout();
    return nullptr;
}

CErrorList* CLevelMeterListener::onGroupPerChannelListUpdate() {
    CValueList* list = groupPerChannelValues.resolve();
    if (!list) return nullptr;
    channelGroups.setCount(list->count());
    for (int i = 0; i < list->count(); ++i) {
        const CString& text = list->value(i);
        bool ok = false;
        const int32_t group = text.isWide() ? parseInt(text.chars16(), &ok) : parseInt(text.chars8(), &ok);
        // Unreadable text becomes -1, the group that the owner's threshold table skips: "0", "x",
        // "2" give 0, -1, 2.
        channelGroups[i] = ok ? group : -1;
    }
    if (owner) owner->reconfigure();
    return nullptr;
}

CErrorList* CLevelMeterListener::onUpdateTimer() {
    if (inactiveTimeout < 0.01) return nullptr;
    CVizExchange* exchange = vizExchange.resolve();
    if (!exchange || !exchange->isConnected()) return nullptr;

    const double now = renderClock();
    // Goes through the whole map even after a hit, so entries that are overdue together expire in
    // one pass. They are marked inactive, not removed.
    auto expire = [&](CMeterActivityMap& map) {
        bool expired = false;
        for (auto* outer = map.begin().node(); outer; outer = outer->next())
            for (auto* entry = outer->value().begin().node(); entry; entry = entry->next()) {
                CMeterActivity& activity = entry->value();
                if (activity.isActive && now - activity.lastTime > inactiveTimeout) {
                    activity.isActive = false;
                    expired = true;
                }
            }
        return expired;
    };
    // The band entries follow one tick after the channel entries.
    if (!expire(channelActivity) && !expire(bandActivity)) return nullptr;

    int32_t live = 0;
    for (int32_t c = 0; c < channelCount(); ++c)
        if (isChannelLive(c)) ++live;
    // With no live channel left, the full reset does the notifying itself; otherwise the owner is
    // told directly.
    if (live == 0) {
        onVizTimeout();
        return nullptr;
    }
    if (listenerIndex >= 0 && owner) {
        owner->onBandValue(listenerIndex, -1, -1.0);
        TML_CHECK_OWNER(owner->onValuesUpdated(), fullName());
    }
    return nullptr;
}

// ---- Reset and items ----------------------------------------------------------------------------

void CLevelMeterListener::attach(int32_t index, CValueList* list) {
    // Set before the reset below, which calls the owner only with an index of 0 or more.
    listenerIndex = index;
    if (list) {
        channelList = list;
        listenObject(list->fullName(), CString("values-changed"), CString("audio-channels-list-update"));
    }
    if (channelList || bandCountSetting > 0) onVizTimeout();
}

void CLevelMeterListener::onVizTimeout() {
    // A frozen listener keeps its values, so a timeout or list change has no effect on them here.
    if (isFrozen) return;
    // Dropping the flag lets later items add bands again. A count fixed earlier survives in
    // bandCountSetting and is restored as the starting size.
    isBandCountFixed = false;
    bandActivity.clear();
    channelActivity.clear();
    // Sizes come first, since the loops below run over the new counts. Without a list the channel
    // count stays as it is.
    if (channelList) setChannelCount(channelList->count(), 1);
    setBandCount(bandCountSetting, false);
    for (int32_t b = 0; b < bandCount(); ++b) {
        bandFirstValues[b] = floorValue;
        bandSecondValues[b] = floorValue;
        bandDirty[b] = 0;
        bandActivity.findOrInsert(b);
    }
    for (CArray<double>* list : channelSecondValues) list->clear();
    for (CArray<double>* list : channelFirstValues) list->clear();
    for (int32_t c = 0; c < channelCount(); ++c) channelActivity.findOrInsert(c);
    if (listenerIndex >= 0 && owner) {
        owner->onChannelValue(listenerIndex, -1, 0.0);
        owner->onBandValue(listenerIndex, -1, -1.0);
        notifyValuesUpdated();
    }
}

int32_t CLevelMeterListener::channelPosition(int32_t channel) {
    if (channel < 0 || channel >= kMaxIndex) return -1;
    if (!channelList) {
        // Grows but does not shrink: with 2 channels, channel 3 raises the count to 4.
        setChannelCount(channelCount() > channel + 1 ? channelCount() : channel + 1, 1);
        return channel;
    }
    setChannelCount(channelList->count(), 1);
    CString label;
    // Channel numbers map to capital letters from 65, A. Channel 2 is "C", found at position 1 in
    // a list of "A", "C"; a letter not in the list gives -1 and the item is dropped.
    label.appendUnit(unsigned(65 + channel));
    for (int i = 0; i < channelList->count() && i < channelCount(); ++i)
        if (channelList->value(i) == label) return i;
    return -1;
}

void CLevelMeterListener::onVizData(const CString& name, const CAudioVizData& item) {
    // The type test must precede the cast below, and the owner test its later uses.
    if (isFrozen || name != vizName || item.type != CAudioVizData::kMeter || !owner) return;
    const auto& meter = static_cast<const CAudioVizDataMeter&>(item);

    CParamGroupSelector* selector = groupSelector.resolve();
    const int32_t selected = selector ? selector->currentGroup : 0;
    if (item.group != selected && !owner->acceptsGroup(item.group)) return;

    // Every test of the band comes before a channel list is grown or written.
    int32_t b = item.band;
    // A setting of 0 or more picks one band and stores it as band 0: with 3, items of band 3 land
    // in slot 0 and others are dropped. A negative setting lets bands through under their own
    // numbers.
    if (owner->acceptSingleBand >= 0) {
        if (b != owner->acceptSingleBand) return;
        b = 0;
    }
    if (b < 0 || b >= kMaxIndex) return;
    if (b >= bandCount() && isBandCountFixed) return;

    const int32_t p = channelPosition(item.channel);
    if (p < 0) return;

    // Taken after channelPosition, because that call can resize these arrays.
    CArray<double>& seconds = *channelSecondValues[p];
    CArray<double>& firsts = *channelFirstValues[p];
    // Bands this channel has not sent yet read the floor value.
    while (seconds.count() <= b) seconds.add(floorValue);
    while (firsts.count() <= b) firsts.add(floorValue);
    // The unfixed form is needed here: a fixed one would clear the channel lists through
    // resetBands, including the two being filled.
    if (b >= bandCount()) setBandCount(b + 1, false);

    seconds[b] = meter.peak;
    firsts[b] = meter.value;
    markBandDirty(b);
    const double now = renderClock();
    // The arrival is recorded in both maps, because computeChannelValue checks the bands and
    // computeBandValue the channels.
    CMeterActivity& byBand = bandActivity.findOrInsert(b)->value().findOrInsert(p)->value();
    byBand.isActive = true;
    byBand.lastTime = now;
    CMeterActivity& byChannel = channelActivity.findOrInsert(p)->value().findOrInsert(b)->value();
    byChannel.isActive = true;
    byChannel.lastTime = now;

    double s = 0.0;
    double f = 0.0;
    if (computeChannelValue(p, true, s) && computeChannelValue(p, false, f)) {
        const bool raw = owner->isRawData();
        CMeterReading secondReading = raw ? CMeterReading{true, s} : CLevelMeterListenerOwner::readingOf(s);
        CMeterReading firstReading = raw ? CMeterReading{true, f} : CLevelMeterListenerOwner::readingOf(f);
        channelSecondReadings[p] = secondReading;
        // A channel owns k neighbouring first readings, which get the same value. With 2 channels
        // and 6 readings k is 3, so position 1 fills 3 to 5.
        const int32_t k = channelFirstReadings.count() / channelCount();
        for (int32_t i = p * k; i < (p + 1) * k; ++i) channelFirstReadings[i] = firstReading;
        if (listenerIndex >= 0) owner->onChannelValue(listenerIndex, p, item.time);
    }

    // Without an index the values are stored, but the band update and the calls to the owner below
    // are skipped.
    if (listenerIndex < 0) return;
    // Goes over the other bands too: one that could not be computed earlier stays marked and is
    // tried again with a later item.
    for (int32_t j = 0; j < bandCount() && j < bandDirty.count(); ++j) {
        if (!bandDirty[j]) continue;
        double v = 0.0;
        if (computeBandValue(j, false, v)) {
            bandFirstValues[j] = v;
            bandDirty[j] = 0;
            owner->onBandValue(listenerIndex, j, item.time);
        }
        double w = 0.0;
        if (computeBandValue(j, true, w)) bandSecondValues[j] = w;
    }
    notifyValuesUpdated();
}

// ---- Sizes ---------------------------------------------------------------------------------------

void CLevelMeterListener::markBandDirty(int32_t band) {
    while (bandDirty.count() <= band) bandDirty.add(1);
    bandDirty[band] = 1;
}

// Entries stay in the map, inactive and with time 0; a band without a record gets an empty one.
void CLevelMeterListener::clearBandActivity(int32_t band) {
    for (auto* entry = bandActivity.findOrInsert(band)->value().begin().node(); entry;
         entry = entry->next()) {
        entry->value().isActive = false;
        entry->value().lastTime = 0.0;
    }
}

// Resizes the band values and, when fixed, also locks the size and starts the bands over. Growing
// from 2 to 5 unfixed sets bands 2 to 4 to the floor value and leaves 0 and 1 alone.
void CLevelMeterListener::setBandCount(int32_t count, bool fixed) {
    if (count < 0) count = 0;
    if (count > kMaxIndex) count = kMaxIndex;
    const int32_t old = bandCount();
    bandFirstValues.setCount(count);
    bandSecondValues.setCount(count);
    for (int32_t b = old; b < count; ++b) {
        bandFirstValues[b] = floorValue;
        bandSecondValues[b] = floorValue;
        clearBandActivity(b);
    }
    // The flags keep their own old count, since markBandDirty can grow them past the band count.
    const int32_t oldDirty = bandDirty.count();
    bandDirty.setCount(count);
    for (int32_t b = oldDirty; b < count; ++b) bandDirty[b] = 1;
    if (owner) owner->isLayoutChanged = true;
    if (!fixed) return;
    bandCountSetting = count;
    // Runs after the resize so that it covers the new bands, and clears the marks set above.
    resetBands();
    isBandCountFixed = true;
}

void CLevelMeterListener::resetBands() {
    for (int32_t b = 0; b < bandCount(); ++b) {
        bandFirstValues[b] = floorValue;
        bandSecondValues[b] = floorValue;
        if (b < bandDirty.count()) bandDirty[b] = 0;
        clearBandActivity(b);
    }
    for (CArray<double>* list : channelSecondValues) list->clear();
    for (CArray<double>* list : channelFirstValues) list->clear();
}

// Returns false without telling the owner when nothing changes, so channelPosition can call it for
// item after item. A count of 2 with 3 readings per channel gives 6 first readings.
bool CLevelMeterListener::setChannelCount(int32_t count, int32_t readingsPerChannel) {
    if (count < 0) count = 0;
    if (count > kMaxIndex) count = kMaxIndex;
    if (readingsPerChannel < 1) readingsPerChannel = 1;
    const int32_t firstCount = count * readingsPerChannel;
    if (count == channelCount() && firstCount == channelFirstReadings.count()) return false;

    const int32_t old = channelCount();
    const int32_t oldFirst = channelFirstReadings.count();
    channelSecondReadings.setCount(count);
    channelFirstReadings.setCount(firstCount);
    channelSecondValues.setCount(count);
    channelFirstValues.setCount(firstCount);

    const CMeterReading floorReading = CLevelMeterListenerOwner::readingOf(floorValue);
    if (owner && owner->isMultibandDisplay()) {
        // A multiband display shows bands across: each channel's band values start again.
        auto restart = [&](COwnedArray<CArray<double>>& lists, CArray<CMeterReading>& readings) {
            // Here j is a band in the value list and also an index into the readings, so it is
            // checked against their count.
            for (CArray<double>* list : lists)
                for (int32_t j = 0; j < list->count(); ++j) {
                    if (j < readings.count()) readings[j] = floorReading;
                    (*list)[j] = 0.0;
                    markBandDirty(j);
                }
        };
        restart(channelSecondValues, channelSecondReadings);
        restart(channelFirstValues, channelFirstReadings);
    }
    for (int32_t c = old; c < count; ++c) channelSecondReadings[c] = floorReading;
    // Starting at the smaller count makes the loop empty when the array shrank.
    for (int32_t i = oldFirst < firstCount ? oldFirst : firstCount; i < firstCount; ++i)
        channelFirstReadings[i] = floorReading;
    if (owner) {
        owner->isLayoutChanged = true;
        owner->onListenerResized(listenerIndex);
    }
    return true;
}

// ---- Values --------------------------------------------------------------------------------------

double CLevelMeterListener::combineValues(const CArray<double>& values) const {
    // Average and RMS divide by n, so values must not be empty; both callers return before that.
    // For 0.2 and 0.4 the sum is 0.6, the average 0.3, the RMS about 0.316 and the maximum 0.4.
    const int n = values.count();
    const int32_t mode = owner ? owner->comboMode : CLevelMeterListenerOwner::kComboSum;
    double acc = mode == CLevelMeterListenerOwner::kComboMax   ? -1e8
                 : mode == CLevelMeterListenerOwner::kComboMin ? 1e8
                                                               : 0.0;
    for (double v : values) {
        switch (mode) {
        case CLevelMeterListenerOwner::kComboMax:
            acc = v > acc ? v : acc;
            break;
        case CLevelMeterListenerOwner::kComboMin:
            acc = v < acc ? v : acc;
            break;
        case CLevelMeterListenerOwner::kComboRms:
            acc += v * v;
            break;
        default:
            acc += v;
            break;
        }
    }
    if (mode == CLevelMeterListenerOwner::kComboAvg) return acc / n;
    if (mode == CLevelMeterListenerOwner::kComboRms) return std::sqrt(acc / n);
    return acc;
}

bool CLevelMeterListener::computeChannelValue(int32_t channel, bool second, double& out) {
    out = floorValue;
    if (channel < 0 || channel >= channelCount() || !isChannelLive(channel)) return false;
    const CArray<double>& list = *(second ? channelSecondValues : channelFirstValues)[channel];
    CArray<double> collected;
    for (int32_t j = 0; j < list.count(); ++j)
        if (CLevelMeterListenerOwner::isActivityComplete(bandActivity, j, nullptr)) collected.add(list[j]);
    if (collected.isEmpty()) return false;
    out = combineValues(collected);
    return true;
}

bool CLevelMeterListener::computeBandValue(int32_t band, bool second, double& out) {
    out = floorValue;
    if (band < 0 || band >= kMaxIndex || !isBandLive(band)) return false;
    const COwnedArray<CArray<double>>& lists = second ? channelSecondValues : channelFirstValues;
    CArray<double> collected;
    // The mirror of computeChannelValue: one band across the channels. A list too short to hold
    // the band is passed over.
    for (int32_t c = 0; c < lists.count(); ++c)
        if (lists[c]->count() > band &&
            CLevelMeterListenerOwner::isActivityComplete(channelActivity, c, nullptr))
            collected.add((*lists[c])[band]);
    if (collected.isEmpty()) return false;
    out = combineValues(collected);
    return true;
}

// The return value tells whether the channel is live. Since out can hold a stored reading even
// when that is false, a caller that treats silence differently must test the result.
bool CLevelMeterListener::getChannelReading(int32_t channel, bool second, CMeterReading& out) {
    const int32_t count = channelCount();
    out = CLevelMeterListenerOwner::readingOf(floorValue);
    if (count == 0 || channel < 0 || channel >= count) return false;
    if (second) {
        out = channelSecondReadings[channel];
    } else {
        // The value is the mean of the channel's k readings, the flag that of the last: with k =
        // 2, channel 1 averages entries 2 and 3 and takes the flag of 3.
        const int32_t k = channelFirstReadings.count() / count;
        if (k > 0) {
            double sum = 0.0;
            for (int32_t i = channel * k; i < (channel + 1) * k; ++i) sum += channelFirstReadings[i].value;
            out.value = sum / k;
            out.isNonNegative = channelFirstReadings[(channel + 1) * k - 1].isNonNegative;
        }
    }
    return isChannelLive(channel);
}

void CLevelMeterListener::setFrozen(bool frozen) {
    // Cleared before the reset, which returns at once while the flag is set.
    isFrozen = frozen;
    if (!frozen) onVizTimeout();
}

void CLevelMeterListener::notifyValuesUpdated() {
    // The callers return nothing, so an error ends in the log.
    if (owner) CErrorList::logAndDelete(owner->onValuesUpdated());
}

} // namespace tml
