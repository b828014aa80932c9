// The routing labels of CValueListAudio (mode "audio-routing-labels"): which inputs feed every
// internal channel, with mid/side pairs, side-chain sources, muted channels and the groups in use.
#include "Core/CAttrMap.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynList.h"
#include "UI/CUIParam.h"
#include "UI/CValueListAudio.h"

#include <cmath>

namespace tml {

namespace {

// Pair indices of a pair's second channel are offset by this.
constexpr int32_t kSecondOfPair = 1000;

// The letter of internal channel c: 'A' for 0.
CString channelLetter(int32_t channel) {
    CString letter;
    // Adds the channel index to 65, the code of 'A', so channel 2 gives 67, 'C'.
    letter.appendUnit(unsigned(65 + channel));
    return letter;
}

// The names of the inputs joined with "+".
CString joinedNames(const CArray<int32_t>& inputs, const COwnedArray<CString>& names) {
    // Each index in inputs must be valid in names, because none is checked here. The route step
    // ensures this by stopping at names.count(). An empty list gives an empty text.
    CString text;
    for (int i = 0; i < inputs.count(); ++i) {
        if (i > 0) text.append("+");
        text.append(*names[inputs[i]]);
    }
    return text;
}

} // namespace

// Gathers muted channels, routes, pairs and side-chain sources into maps keyed by channel, then
// walks the channels once to build the labels. The group modes only count during that walk and add
// their items afterwards. Items already in the list are kept.
CErrorList* CValueListAudio::buildRoutingLabels(COwnedArray<CString>& items) {
    // 1. Muted channels.
    CMap<int32_t, bool> muted;
    // Without a usable mute parameter the map stays empty and no channel counts as muted. Later
    // steps test only whether the key is present, so unmuted channels must not be inserted.
    if (CUIParam* mute = usableParam(kKeyChannelMute)) {
        const int32_t count = mute->getElementCount(-1);
        for (int32_t c = 0; c < count; ++c)
            if (elementValue(kKeyChannelMute, c) >= 0.5) muted.findOrInsert(c)->value() = true;
    }
    // 2., 3. The inputs and their names.
    CUIParam* inRouting = registeredParam(kKeyInRouting);
    const int32_t routedCount = inRouting ? inRouting->getElementCount(-1) : 0;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // Without a client there are no names, and therefore no routes either.
    const int32_t inputCount = client ? client->getInputChannelCount() : 0;
    COwnedArray<CString> names;
    for (int32_t i = 0; i < inputCount; ++i) {
        const CString name = elementText(kKeyInChannelNames, i);
        // The "?" keeps each name non-empty, so further down an empty label can only mean a
        // channel without inputs.
        names.add(name.isEmpty() ? CString("?") : name);
    }
    // 4. Routes: internal channel to its inputs, ascending.
    CMap<int32_t, CArray<int32_t>> routes;
    for (int32_t i = 0; i < names.count() && i < routedCount; ++i) {
        // Routing values are 1-based: a value of 3 sends the input to channel 2, and values below
        // 1 leave it unrouted.
        const int32_t r = roundedValue(kKeyInRouting, i);
        if (r >= 1) routes.findOrInsert(r - 1)->value().add(i);
    }
    // 5. Mid/side pairs of exactly two routed channels.
    CMap<int32_t, CArray<int32_t>> pairs;
    CMap<int32_t, int32_t> partner;
    if (CUIParam* msPairs = usableParam(kKeyMsPairs)) {
        const int32_t count = msPairs->getElementCount(-1);
        for (int32_t c = 0; c < count; ++c) {
            const int32_t q = roundedValue(kKeyMsPairs, c);
            // Pair values are 1-based too. Only routed channels may join a pair, since the label
            // code looks up the routes of both members without a null check.
            if (q >= 1 && routes.find(c)) pairs.findOrInsert(q - 1)->value().add(c);
        }
        for (auto* pair = pairs.begin().node(); pair; pair = pair->next()) {
            const CArray<int32_t>& channels = pair->value();
            // A pair with one member, or with three or more, gets no partner entries, so its
            // channels are labelled like ordinary ones.
            if (channels.count() != 2) continue;
            // Channels were added in ascending order, so the lower one becomes the mid side. If
            // channels 2 and 3 both have pair value 1, partner holds 0 for channel 2 and 1000 for
            // channel 3.
            partner.findOrInsert(channels[0])->value() = pair->key();
            partner.findOrInsert(channels[1])->value() = pair->key() + kSecondOfPair;
        }
    }
    // 6. Side-chain sources.
    CMap<int32_t, int32_t> source;
    if (CUIParam* sidechain = usableParam(kKeySidechain)) {
        const int32_t count = sidechain->getElementCount(-1);
        for (int32_t c = 0; c < count; ++c) {
            const int32_t s = roundedValue(kKeySidechain, c);
            // Side-chain values are 0-based, unlike the routing and pair values. A channel that
            // names itself gets no entry and so no ":sc(" part.
            if (s >= 0 && s != c && routes.find(c)) source.findOrInsert(c)->value() = s;
        }
    }
    // 7. The channels and their groups.
    CUIParam* grouping = registeredParam(kKeyGrouping);
    // The grouping parameter sets how many channels are listed; without it the count is 0 and no
    // channel yields a label.
    const int32_t channelCount = grouping ? grouping->getElementCount(-1) : 0;
    const bool groupModes =
        routingLabelMode == kRoutingActiveGroups || routingLabelMode == kRoutingActiveGroupsWithChannels;

    // 8. One group (or -1) per channel.
    if (routingLabelMode == kRoutingGroupPerChannel) {
        // Muted, unrouted and filtered-out channels still add an item, "-1", so that an item's
        // index stays equal to its channel index.
        for (int32_t c = 0; c < channelCount; ++c) {
            const int32_t g = roundedValue(kKeyGrouping, c);
            int32_t shown = -1;
            if (!muted.find(c) && (g == currentGroupIndex || showAllGroups)) {
                auto* routed = routes.find(c);
                if (routed && routed->value().count() > 0) shown = g;
            }
            items.add(CString::fromInt(shown));
        }
        return nullptr;
    }

    // 9. The channels in ascending order.
    CMap<int32_t, int32_t> groupCounts;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (muted.find(c)) continue;
        const int32_t g = roundedValue(kKeyGrouping, c);
        // Group modes register the group of each unmuted channel, routed or not, and skip the
        // current-group filter. The count starts at zero and rises only for channels that get a
        // label.
        if (groupModes)
            groupCounts.findOrInsert(g);
        else if (g != currentGroupIndex && !showAllGroups)
            continue;

        CString label;
        bool severalInputs = false;
        auto* routed = routes.find(c);
        if (auto* paired = partner.find(c)) {
            // Both members show the same two input lists and differ only in the prefix: "m(L & R)"
            // for the first, "s(L & R)" for the second.
            const int32_t p = paired->value();
            const int32_t q = p < kSecondOfPair ? p : p - kSecondOfPair;
            const CArray<int32_t>& channels = pairs.find(q)->value();
            label = p < kSecondOfPair ? "m(" : "s(";
            label.append(joinedNames(routes.find(channels[0])->value(), names));
            label.append(" & ");
            label.append(joinedNames(routes.find(channels[1])->value(), names));
            label.append(")");
        } else if (routed && routed->value().count() > 0) {
            const CArray<int32_t>& inputs = routed->value();
            label = joinedNames(inputs, names);
            severalInputs = inputs.count() >= 2;
            if (routingLabelMode == kRoutingActiveChannelNames)
                for (int i = 0; i < inputs.count(); ++i) items.add(*names[inputs[i]]);
        }
        if (label.isEmpty()) continue;

        switch (routingLabelMode) {
        case kRoutingActiveChannels:
            items.add(channelLetter(c));
            break;
        case kRoutingActiveGroupsWithChannels:
            ++groupCounts.findOrInsert(g)->value();
            break;
        case kRoutingFull: {
            // A pair label already has its own parentheses and leaves severalInputs false, so it
            // is not enclosed twice.
            if (severalInputs) {
                CString enclosed("(");
                enclosed.append(label);
                enclosed.append(")");
                label = enclosed;
            }
            // The suffix lists the inputs of the source channel, not its letter. With L and R on
            // channel 1 and source channel 0 fed by L, the item reads "(L+R):sc(L)[SUP]B[/SUP]".
            if (auto* from = source.find(c)) {
                auto* fed = routes.find(from->value());
                if (fed && fed->value().count() > 0) {
                    label.append(":sc(");
                    label.append(joinedNames(fed->value(), names));
                    label.append(")");
                }
            }
            label.append("[SUP]");
            label.append(channelLetter(c));
            label.append("[/SUP]");
            items.add(label);
            break;
        }
        default:
            break;
        }
    }
    if (!groupModes) return nullptr;

    // 10. The groups in use, with their colours and 1-based numbers; with "routing-label-skip-current"
    // the current group is left out (the groups a copy can go to), and a list left without a group
    // holds "routing-label-empty-text" as its one unavailable item, when that is set.
    const bool skipCurrent = getAttrBool(CString("routing-label-skip-current"));
    // Binding takes the selector's index, so it has to happen before the loop compares groups with
    // currentGroupIndex.
    if ((skipCurrent || getAttrBool(CString("routing-label-disable-current"))) && !groupSelector.resolve())
        bindGroupSelector();
    CColorSwatch* swatch = nullptr;
    if (usableParam(kKeyGroupColor))
        TML_CHECK_OWNER(findObjectByAttr(swatch, CString("group-color-swatch"), true), fullName());
    // The list may already hold items, so the empty-text check compares against this count instead
    // of zero.
    const int32_t before = items.count();
    for (auto* group = groupCounts.begin().node(); group; group = group->next()) {
        const int32_t g = group->key();
        // Leaves out groups whose unmuted channels all lack inputs.
        if (routingLabelMode == kRoutingActiveGroupsWithChannels && group->value() == 0) continue;
        if (skipCurrent && g == currentGroupIndex) continue;
        CString text = elementText(kKeyGroupNames, g);
        if (text.isEmpty()) text = "?";
        if (swatch) {
            CUIParam* color = registeredParam(kKeyGroupColor);
            CUIParamValue value;
            // The range test that follows guards the cast to int32_t; a NaN fails it as well.
            const double index = std::round(color->getValue(value, 0, g)[0]);
            // An index the swatch does not hold gives no colour.
            const CString& name =
                index >= 0.0 && index <= 2147483647.0 ? swatch->colorName(int32_t(index)) : CString::empty();
            if (!name.isEmpty()) {
                CString colored(name);
                colored.append(" ");
                colored.append(text);
                text = colored;
            }
        }
        text.append(";");
        // Group 0 named "Drums" gives "Drums;1", or "Red Drums;1" when the swatch names its colour
        // "Red".
        text.append(CString::fromInt(g + 1));
        if (g == currentGroupIndex) text = markUnavailable(text, false);
        items.add(text);
    }
    const CString& emptyText = getAttrString(CString("routing-label-empty-text"));
    if (items.count() == before && !emptyText.isEmpty()) items.add(markUnavailable(emptyText, false));
    return nullptr;
}

} // namespace tml
