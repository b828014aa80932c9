/*
 * Fills a value list from audio state: channel and group counts of an interface client, texts and
 * values of UI parameters, or a plain numeric range. init turns the "mode" text into one mode,
 * connects the sources that mode needs and creates its parameters, which register themselves here
 * under a key. Events, parameter changes and activity changes then all end in updateValues of the
 * base class, which calls fillValues to produce the items for the mode. The shared flag allActive
 * gates this: while it is false the list is empty.
 */
#include "UI/CValueListAudio.h"

#include "Core/CAttrMap.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CNumberFormat.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <cmath>
#include <limits>

namespace tml {

namespace {

struct CValueListModeName {
    const char* text;
    int32_t mode;
};

constexpr CValueListModeName kValueListModes[] = {
    {"manual", CValueListAudio::kManual},
    {"audio-groups", CValueListAudio::kGroups},
    {"audio-curgroup", CValueListAudio::kCurrentGroup},
    {"audio-channels", CValueListAudio::kChannels},
    {"audio-ins", CValueListAudio::kInputs},
    {"audio-min-max", CValueListAudio::kMinMax},
    {"audio-outs", CValueListAudio::kOutputs},
    {"audio-routing-labels", CValueListAudio::kRoutingLabels},
    {"audio-enum-value", CValueListAudio::kEnumValues},
    {"audio-param-values", CValueListAudio::kParamValues},
};

constexpr CValueListModeName kRoutingLabelModes[] = {
    {"full", CValueListAudio::kRoutingFull},
    {"active-channels", CValueListAudio::kRoutingActiveChannels},
    {"active-channel-names", CValueListAudio::kRoutingActiveChannelNames},
    {"active-groups", CValueListAudio::kRoutingActiveGroups},
    {"active-groups-with-channels", CValueListAudio::kRoutingActiveGroupsWithChannels},
    {"active-group-per-channel", CValueListAudio::kRoutingGroupPerChannel},
};

struct CValueListParamName {
    const char* name;
    int32_t key;
    const char* bridge;
};

// Ties a parameter's name to its key and to the path of its usual bridge. An empty path means
// there is no usual bridge; for "ui-param-value" init passes the list's own "bridge" attribute
// instead.
constexpr CValueListParamName kValueListParams[] = {
    {"ui-param-grouping", CValueListAudio::kKeyGrouping, "ui.grouping-bridge"},
    {"ui-param-group-names", CValueListAudio::kKeyGroupNames, "ui.group-names-bridge"},
    {"ui-param-in-channel-names", CValueListAudio::kKeyInChannelNames, "ui.in-channel-names-bridge"},
    {"ui-param-in-routing", CValueListAudio::kKeyInRouting, "ui.in-routing-bridge"},
    {"ui-param-ms-pairs", CValueListAudio::kKeyMsPairs, "ui.ms-pairs-bridge"},
    {"ui-param-sidechain", CValueListAudio::kKeySidechain, "ui.sidechain-bridge"},
    {"ui-param-channel-mute", CValueListAudio::kKeyChannelMute, "ui.sidechain-mute-bridge"},
    {"ui-param-value", CValueListAudio::kKeyValue, ""},
    {"ui-param-group-color", CValueListAudio::kKeyGroupColor, ""},
};

const char* bridgeOfKey(int32_t key) {
    for (const CValueListParamName& entry : kValueListParams)
        if (entry.key == key) return entry.bridge;
    return "";
}

const char* nameOfKey(int32_t key) {
    for (const CValueListParamName& entry : kValueListParams)
        if (entry.key == key) return entry.name;
    return "";
}

// The converter's text of a value it has no state name for.
constexpr const char* kReserveText = "Reserve";

// A text that is empty shows as "?".
CString orQuestionMark(const CString& text) {
    return text.isEmpty() ? CString("?") : text;
}

} // namespace

void CValueListAudio::describe(CClassBinder<CValueListAudio>& binder) {
    TML_BIND_ATTR(binder, "routing-label-show-all-groups", attrRoutingLabelShowAllGroups);
    TML_BIND_ATTR(binder, "value-count", attrValueCount);
    TML_BIND_EVENT_ARGS(binder, "group-change", onGroupChange);
}

// Both links were set up with a pointer to this list, so they are reset while the list is still
// whole, before its members and base class are destroyed.
CValueListAudio::~CValueListAudio() {
    groupSelector.reset();
    interfaceClient.reset();
}

int32_t CValueListAudio::modeOfText(const CString& text) {
    for (const CValueListModeName& entry : kValueListModes)
        if (text == entry.text) return entry.mode;
    return -1;
}

int32_t CValueListAudio::keyOfName(const CString& name) {
    for (const CValueListParamName& entry : kValueListParams)
        if (name == entry.name) return entry.key;
    return -1;
}

// The required keys are recorded before any parameter is created, because creating one can already
// report activity to setActivity, which needs the full set of keys to tell that others are still
// to come. An unknown mode, an unknown routing label mode or an interface client that can't be
// found fails the start-up.
CErrorList* CValueListAudio::init() {
    TML_CHECK_OWNER(CValueList::init(), fullName());
    const CString modeText = getAttrString(CString("mode"));
    mode = modeOfText(modeText);
    if (mode < 0)
        return TML_ERROR(fullName(),
                         "@tmlstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1",
                         modeText);
    hideReserve = getAttrBool(CString("is-hide-reserve"));
    const CString bridge = getAttrString(CString("bridge"));

    switch (mode) {
    case kCurrentGroup:
        addRequiredParam(kKeyGroupNames);
        bindGroupSelector();
        break;
    case kMinMax: {
        maxValue = getAttrReal(CString("max-value"));
        minValue = getAttrReal(CString("min-value"));
        // An infinite or undefined bound would spoil every number computed from the range in
        // fillMinMax, so it counts as 0.
        if (!std::isfinite(maxValue)) maxValue = 0.0;
        if (!std::isfinite(minValue)) minValue = 0.0;
        // The format is printed with only without a bridge; it comes from the description.
        if (bridge.isEmpty())
            format = CNumberFormat::checked(getAttrString(CString("format")), fullName(), "format");
        const CString& formatId = getAttrString(CString("format-id"));
        // The value -1 makes fillMinMax ask the parameter for each text; 1 and 2 are handed on to
        // the bridge as its display type.
        displayType = formatId == "knob-circle"                                   ? 1
                      : (formatId == "automation-string" || formatId == "normal") ? 2
                                                                                  : -1;
        break;
    }
    case kEnumValues:
    case kParamValues:
        addRequiredParam(kKeyValue);
        break;
    case kGroups:
    case kChannels:
    case kInputs:
    case kOutputs:
    case kRoutingLabels: {
        interfaceClient.init(this, CString("ui.interface-client"), CString(), nullptr, CString());
        interfaceClient.setReportMissing(true);
        if (!interfaceClient.resolve())
            return TML_ERROR(
                fullName(),
                "@tmlstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
        if (mode == kGroups) {
            addRequiredParam(kKeyGroupNames);
            // The client's event is mapped to the list's own "update-values", which the base class
            // binds to a rebuild, so a changed count needs no handler here. Each mode listens only
            // for the count it shows.
            interfaceClient.listen(CString("update-group-count"), CString("update-values"));
        } else if (mode == kChannels) {
            interfaceClient.listen(CString("update-internal-channel-count"), CString("update-values"));
        } else {
            interfaceClient.listen(CString("update-io-channel-counts"), CString("update-values"));
        }
        if (mode == kRoutingLabels) {
            addRequiredParam(kKeyInRouting);
            addRequiredParam(kKeyGroupNames);
            addRequiredParam(kKeyInChannelNames);
            addRequiredParam(kKeyGrouping);
            const CString labelModeText = getAttrString(CString("routing-label-mode"));
            routingLabelMode = -1;
            for (const CValueListModeName& entry : kRoutingLabelModes)
                if (labelModeText == entry.text) routingLabelMode = entry.mode;
            if (routingLabelMode < 0)
                return TML_ERROR(fullName(),
                                 "@tmlstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label "
                                 "mode specified: %1",
                                 labelModeText);
            // Four of the six label modes follow the current group; the two excluded here get no
            // selector, so a group change doesn't rebuild them.
            if (routingLabelMode != kRoutingActiveGroups &&
                routingLabelMode != kRoutingActiveGroupsWithChannels)
                bindGroupSelector();
        }
        break;
    }
    default:
        break;
    }

    // The UI parameters of the mode; each registers with the list while it is built.
    switch (mode) {
    case kGroups:
    case kCurrentGroup:
        TML_CHECK_OWNER(createParam("ui-param-group-names", CString(bridgeOfKey(kKeyGroupNames)), nullptr),
                        fullName());
        break;
    case kInputs:
        TML_CHECK_OWNER(
            createParam("ui-param-in-channel-names", CString(bridgeOfKey(kKeyInChannelNames)), nullptr),
            fullName());
        break;
    case kMinMax:
    case kEnumValues:
    case kParamValues:
        // Without a bridge no value parameter is made, and fillMinMax then prints the numbers
        // itself with the format read above.
        if (!bridge.isEmpty()) {
            const CString selector = getAttrString(CString("group-selector"));
            TML_CHECK_OWNER(createParam("ui-param-value", bridge, &selector), fullName());
        }
        break;
    case kRoutingLabels:
        for (int32_t key : {kKeyInChannelNames, kKeyGroupNames, kKeyGrouping, kKeyInRouting})
            TML_CHECK_OWNER(createParam(nameOfKey(key), CString(bridgeOfKey(key)), nullptr), fullName());
        // These three are optional: each is created only when its bridge object exists, and none
        // is recorded as required, so an absent one doesn't hold the list empty. Once created, it
        // counts towards the activity like the others.
        for (int32_t key : {kKeyMsPairs, kKeySidechain, kKeyChannelMute}) {
            const CString path(bridgeOfKey(key));
            if (findObject(path)) TML_CHECK_OWNER(createParam(nameOfKey(key), path, nullptr), fullName());
        }
        break;
    default:
        break;
    }
    return nullptr;
}

// Creates one UI parameter as a child of the list, using the tag given by the list's
// "ui-param-tag". The name matters beyond display, as performRegisterUIParam derives the key from
// it. A null selector leaves the "group-selector" attribute out, while an empty one is still set.
CErrorList* CValueListAudio::createParam(const char* name, const CString& bridge, const CString* selector) {
    CAttrMap attributes;
    attributes.setFromText("bridge", bridge);
    if (selector) attributes.setFromText("group-selector", *selector);
    CUIParam* made = nullptr;
    TML_CHECK_OWNER(
        createChild(made, getAttrString(CString("ui-param-tag")), CString(name), true, nullptr, &attributes),
        fullName());
    return nullptr;
}

void CValueListAudio::bindGroupSelector() {
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.setReportMissing(true);
    groupSelector.listen(CString("group-change"), CString("group-change"));
    // The event reports only later changes, so the current group is read once here. If the
    // selector can't be found, the index keeps its earlier value.
    if (CParamGroupSelector* selector = groupSelector.resolve()) currentGroupIndex = selector->currentGroup;
}

// ---- Attributes and events ------------------------------------------------------------------------

CErrorList* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue* value) {
    const bool showAll = value && value->getBool();
    if (showAll == showAllGroups) return nullptr;
    showAllGroups = showAll;
    TML_CHECK_OWNER(updateValues(), fullName());
    return nullptr;
}

CErrorList* CValueListAudio::attrValueCount(CAttrValue* value) {
    // A missing attribute counts as 0, for which fillMinMax adds nothing.
    const int32_t count = value ? value->getInt() : 0;
    if (count == valueCount) return nullptr;
    valueCount = count;
    TML_CHECK_OWNER(updateValues(), fullName());
    return nullptr;
}

CErrorList* CValueListAudio::onGroupChange(CAttrMap* arguments) {
    const CAttrValue* index = arguments ? arguments->findAttr(CString("index")) : nullptr;
    bool ok = false;
    // A missing argument leaves ok false, and so does text that is not a number; both give -1, no
    // current group, which the current-group mode shows as "?".
    int32_t group = index ? index->getString().toInt(0, &ok) : 0;
    if (!ok) group = -1;
    if (group == currentGroupIndex) return nullptr;
    currentGroupIndex = group;
    TML_CHECK_OWNER(updateValues(), fullName());
    return nullptr;
}

// ---- UI parameters --------------------------------------------------------------------------------

void CValueListAudio::performRegisterUIParam(CUIParam* param) {
    // Parameters whose name is not in the table are ignored. A second one with the same name takes
    // over the entry of the first.
    const int32_t key = keyOfName(param->getAttrString(CString("name")));
    if (key < 0) return;
    params.findOrInsert(key)->value().param = param;
    // The evaluation may itself report the activity; the flag is stored after it.
    const bool active = param->isActive();
    // The entry is looked up again, so no node has to stay valid across the evaluation above,
    // which can run other code of this list.
    if (auto* node = params.find(key)) node->value().active = active;
}

void CValueListAudio::onUIParamActivated(CUIParam* param) {
    setActivity(param, true);
}

void CValueListAudio::onUIParamDeactivated(CUIParam* param) {
    setActivity(param, false);
}

// Stores one parameter's flag and rebuilds only when the combined state of all of them flips. With
// A active and B inactive, activating B turns the combination from false to true and rebuilds; a
// repeated notice changes nothing.
void CValueListAudio::setActivity(CUIParam* param, bool active) {
    // While a required parameter has not registered, the list stays inactive and the notice is
    // dropped without storing the flag. performRegisterUIParam stores the flag of a newly
    // registered parameter itself.
    for (int i = 0; i < requiredKeys.count(); ++i) {
        if (!params.find(requiredKeys[i])) {
            allActive = false;
            return;
        }
    }
    bool before = true;
    for (auto* node = params.begin().node(); node; node = node->next())
        before = before && node->value().active;
    bool now = true;
    for (auto* node = params.begin().node(); node; node = node->next()) {
        if (node->value().param == param) node->value().active = active;
        now = now && node->value().active;
    }
    // Must be set before the rebuild, since fillValues reads it. The notice has no way to return
    // an error, so a failed rebuild is logged here.
    allActive = now;
    if (now != before)
        if (CErrorList* error = updateValues()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

CErrorList* CValueListAudio::updateParamState(CUIParam*, int32_t, int32_t) {
    // Any parameter change recomputes the whole list; the comparison in updateValues keeps
    // listeners quiet when the texts come out the same.
    TML_CHECK_OWNER(updateValues(), fullName());
    return nullptr;
}

CUIParam* CValueListAudio::registeredParam(int32_t key) {
    // Returns the parameter whether or not it is active, and null when none has registered;
    // usableParam also requires the stored active flag.
    auto* node = params.find(key);
    return node ? node->value().param : nullptr;
}

CUIParam* CValueListAudio::usableParam(int32_t key) {
    auto* node = params.find(key);
    return node && node->value().active ? node->value().param : nullptr;
}

CString CValueListAudio::elementText(int32_t key, int32_t element) {
    CString text;
    // An element the parameter does not hold names nothing.
    CUIParam* param = registeredParam(key);
    // An index outside the parameter leaves the text empty, which callers can turn into "?" with
    // orQuestionMark.
    if (param && element >= 0 && element < param->getElementCount(-1))
        param->formatValue(element, text, 0, -1, 0);
    return text;
}

double CValueListAudio::elementValue(int32_t key, int32_t element) {
    CUIParam* param = registeredParam(key);
    if (!param) return 0.0;
    CUIParamValue value;
    const double v = param->getValue(value, element, -1)[0];
    // A missing parameter and a value that is not finite both read as 0, so roundedValue never has
    // to handle an undefined number.
    return std::isfinite(v) ? v : 0.0;
}

int32_t CValueListAudio::roundedValue(int32_t key, int32_t element) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The edges are tested while the
    // value is still a double, because converting one outside the int32 range is undefined.
    const double v = std::round(elementValue(key, element));
    // Values outside int32 stand for nothing a list shows: held at the edges.
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// ---- Items ----------------------------------------------------------------------------------------

CErrorList* CValueListAudio::fillValues(COwnedArray<CString>& items) {
    // The activity first: a parameter that became unusable since its last notice tells the list
    // now (which rebuilds it on its own), before any item is read from it.
    for (auto* node = params.begin().node(); node; node = node->next())
        if (node->value().param) (void)node->value().param->isActive();
    if (!allActive) {
        // Removes the fixed items too, so an inactive list does not even show "---". This is a
        // successful result, and updateValues publishes the empty list.
        items.clear();
        return nullptr;
    }
    // Modes that never set the client up don't use it. The others test it for null and add no
    // items without it.
    CAudioInterfaceClient* client = interfaceClient.resolve();
    switch (mode) {
    case kManual:
        // With "is-add-manual-items" updateValues has already put these paragraphs in front, and
        // collecting them again would list them twice.
        if (!isAddManualItems) collectManualItems(this, items);
        break;
    case kGroups:
        for (int32_t g = 0; client && g < client->getGroupCount(); ++g)
            items.add(orQuestionMark(elementText(kKeyGroupNames, g)));
        break;
    case kCurrentGroup:
        items.add(orQuestionMark(currentGroupIndex != -1 ? elementText(kKeyGroupNames, currentGroupIndex)
                                                         : CString()));
        break;
    case kChannels:
        for (int32_t k = 0; client && k < client->getInternalChannelCount(); ++k) {
            CString letter;
            // 65 is the code of "A", so the channel with index 2 is shown as "C".
            letter.appendUnit(unsigned(65 + k));
            items.add(letter);
        }
        break;
    case kInputs: {
        const int32_t n = client ? client->getInputChannelCount() : 0;
        const int32_t s = client ? client->getSidechainChannelCount() : 0;
        for (int32_t i = 0; i < n; ++i) {
            CString text = orQuestionMark(elementText(kKeyInChannelNames, i));
            // The sidechain channels are the last s of the n inputs and are shown in brackets:
            // with 4 inputs and 2 sidechain channels, indexes 2 and 3 get them.
            if (i >= n - s) {
                CString enclosed("(");
                enclosed.append(text);
                enclosed.append(")");
                text = enclosed;
            }
            items.add(text);
        }
        break;
    }
    case kMinMax:
        fillMinMax(items);
        break;
    case kOutputs:
        // Outputs are numbered from 1, so the loop includes the count itself: two outputs give
        // "OUT1" and "OUT2".
        for (int32_t j = 1; client && j <= client->getOutputChannelCount(); ++j) {
            CString text("OUT");
            text.append(CString::fromInt(j));
            items.add(text);
        }
        break;
    case kRoutingLabels:
        TML_CHECK_OWNER(buildRoutingLabels(items), fullName());
        break;
    case kEnumValues:
        fillEnumValues(items);
        break;
    case kParamValues:
        if (CUIParam* param = registeredParam(kKeyValue)) {
            const int32_t count = param->getElementCount(-1);
            for (int32_t m = 0; m < count; ++m) {
                CString text;
                param->formatValue(m, text, 1, -1, 0);
                items.add(text);
            }
        }
        break;
    default:
        break;
    }
    return nullptr;
}

void CValueListAudio::fillMinMax(COwnedArray<CString>& items) {
    if (valueCount < 1) return;
    CUIParam* param = registeredParam(kKeyValue);
    for (int32_t m = 0; m < valueCount; ++m) {
        // Spreads the items evenly from 0 to 1 with both ends included: five items give 0, 0.25,
        // 0.5, 0.75 and 1. A single item sits in the middle, which also avoids dividing by zero.
        const double p = valueCount == 1 ? 0.5 : double(m) / double(valueCount - 1);
        if (param) {
            if (displayType == -1) {
                CString text;
                param->formatValue(m, text, 0, -1, 0);
                items.add(text);
            } else {
                const CParamBridge* bridge = param->bridge();
                // A parameter without a bridge still adds an empty text, so the number of items
                // stays equal to valueCount.
                items.add(bridge ? bridge->formatNormValue(p, 0, displayType) : CString());
            }
        } else {
            // With a range from -60 to 0 and five items, the numbers are -60, -45, -30, -15 and 0.
            items.add(CNumberFormat::print(format, minValue + p * (maxValue - minValue)));
        }
    }
}

// Lists an enumeration in one of two ways. In index mode the bounds come from the attributes and
// each number is an element of the parameter; otherwise they come from the parameter's own range
// and each number is a value for the bridge to name. If the bridge has no name for the first
// value, the numbers themselves are listed.
void CValueListAudio::fillEnumValues(COwnedArray<CString>& items) {
    CUIParam* param = registeredParam(kKeyValue);
    if (!param) return;
    const bool indexMode = getAttrBool(CString("is-enum-index-mode"));
    // The bounds are 64 bits wide so that their difference, and the step past the last value,
    // can't overflow even at the ends of the int32 range.
    int64_t first = getAttrInt(CString("enum-min-index"));
    int64_t last = getAttrInt(CString("enum-max-index"));
    if (!indexMode) {
        // Bounds outside int32 name no value the list could show.
        const double low = std::round(param->getMinValue(0));
        const double high = std::round(param->getMaxValue(0));
        constexpr double kLowest = double(std::numeric_limits<int32_t>::min());
        constexpr double kHighest = double(std::numeric_limits<int32_t>::max());
        // Written as a negated "all in range" so that an undefined bound, for which every
        // comparison is false, also returns.
        if (!(low >= kLowest && low <= kHighest && high >= kLowest && high <= kHighest)) return;
        first = int64_t(low);
        last = int64_t(high);
    }
    // At least two values are needed: 0 to 1 is listed, 3 to 3 is not. An upper end of exactly
    // 8388608 gives no items either.
    if (last == 8388608 || last - first < 1 || first > last) return;

    const CParamBridge* bridge = param->bridge();
    bool numbers = false;
    int32_t added = 0;
    // The loop header doesn't advance k, because the switch to numbers below has to repeat the
    // same value. Each path that goes on must therefore advance k or change numbers, or the loop
    // would not end.
    for (int64_t k = first; k <= last;) {
        // Tested before adding, so an enumeration of exactly kMaxEnumItems ends normally and only
        // a longer one is cut and logged. Fixed items such as "---" are not counted.
        if (added == kMaxEnumItems) {
            logLine("%s: the enumeration from %lld to %lld is cut after %d items",
                    fullName().narrowed().chars8(), static_cast<long long>(first),
                    static_cast<long long>(last), int(kMaxEnumItems));
            break;
        }
        if (indexMode) {
            items.add(elementText(kKeyValue, int32_t(k)));
            ++k;
            ++added;
            continue;
        }
        CString text;
        if (!numbers) {
            text = bridge ? bridge->formatValue(double(k), 0, 0) : CString();
        } else {
            if (k == 0 && isAddEmptyValue) {
                // The empty value stands for 0.
                k = 1;
                continue;
            }
            text = CString::fromInt64(k);
            // Makes the number readable behind the separator as well: with ";" the value 3 becomes
            // "3;3", which updateValues splits into the display text "3" and the raw text "3;3".
            if (!separator.isEmpty() && isAddEmptyValue) {
                text.append(separator);
                text.append(CString::fromInt64(k));
            }
        }
        // Only the first value decides this, and only once, since numbers stays true afterwards.
        // The value is then repeated in its numeric form.
        if (k == first && !numbers && text == kReserveText) {
            // No name for the first value: the enumeration is listed by number.
            numbers = true;
            continue;
        }
        // Ends the list at the first unnamed value instead of skipping it: "Off", "On", "Reserve",
        // "High" gives only "Off" and "On". An unnamed first value never gets here, as the switch
        // to numbers catches it.
        if (hideReserve && text == kReserveText) break;
        items.add(text);
        ++k;
        ++added;
    }
}

} // namespace tml
