/*
 * Sets an owner up for its listener children and supplies the two calculations shared with them.
 * initListenerOwner stores the combination mode and finds the channel list before it attaches a
 * listener, so a failure in either leaves none attached. The other two functions are static and
 * depend only on their arguments.
 */
#include "UI/CLevelMeterListenerOwner.h"

#include "Core/CObject.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CValueList.h"

#include <cmath>

namespace tml {

CLevelMeterListenerOwner::~CLevelMeterListenerOwner() = default;

CErrorList* CLevelMeterListenerOwner::initListenerOwner(CObject* ownerObject) {
    isLayoutChanged = true;
    static const char* const kModes[] = {"sum", "max", "min", "avg", "rms"};
    const CString& mode = ownerObject->getAttrString(CString("combo-mode"));
    // The index found here becomes comboMode, so kModes must keep the order of the kCombo
    // constants.
    int32_t found = -1;
    for (int32_t i = 0; i < 5 && found < 0; ++i)
        if (mode == kModes[i]) found = i;
    if (found < 0)
        return TML_ERROR(ownerObject->fullName(),
                         "@tmlstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode.");
    comboMode = found;

    CValueList* channelList = nullptr;
    if (ownerObject->getAttrBool(CString("use-channel-routing")))
        TML_CHECK_OWNER(ownerObject->findObjectByAttr(channelList, CString("audio-channels-list"), false),
                        ownerObject->fullName());

    for (int i = 0; i < ownerObject->childCount(); ++i) {
        auto* listener = dynamic_cast<CLevelMeterListener*>(ownerObject->child(i));
        if (!listener) continue;
        const int32_t index = listeners.add(listener);
        listener->attach(index, channelList);
    }
    return nullptr;
}

bool CLevelMeterListenerOwner::isActivityComplete(CMeterActivityMap& map, int32_t key,
                                                  CMeterActivityMap* cross) {
    auto* outer = map.findOrInsert(key);
    int counted = 0;
    int active = 0;
    for (auto* entry = outer->value().begin().node(); entry; entry = entry->next()) {
        // An entry whose own key is incomplete is left out instead of counted as inactive: if band
        // 2 has lost channel 1, channel 0 is judged by its other bands. The null cross map ends
        // the recursion after one level.
        if (cross && !isActivityComplete(*cross, entry->key(), nullptr)) continue;
        ++counted;
        if (entry->value().isActive) ++active;
    }
    return counted > 0 && active == counted;
}

CMeterReading CLevelMeterListenerOwner::readingOf(double v) {
    CMeterReading reading;
    reading.isNonNegative = v > -1e-9;
    reading.value = 20.0 * std::log10(std::fabs(v) + 1e-20);
    return reading;
}

} // namespace tml
