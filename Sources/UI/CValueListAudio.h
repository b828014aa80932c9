#pragma once
// The value list whose items come from the audio side (class tag "ui:value-list"). "mode" chooses
// the source:
//   "manual"               the manual items of the description, as CValueList;
//   "audio-groups"         the name of every channel group ("?" for an empty one);
//   "audio-curgroup"       the name of the current group, one item;
//   "audio-channels"       a letter per internal channel: 'A', 'B', ...;
//   "audio-ins"            the name of every input, the side-chain inputs (the last ones) in
//                          parentheses;
//   "audio-min-max"        "value-count" scale labels from the minimum to the maximum: through the
//                          "bridge"'s converter, or "min-value" to "max-value" printed with "format";
//   "audio-outs"           "OUT1", "OUT2", ... per output;
//   "audio-routing-labels" the routing labels of "routing-label-mode" (CValueListAudioRouting.cpp);
//   "audio-enum-value"     the state names of the "bridge"'s enumeration, or its numbers;
//   "audio-param-values"   the display text of every element of the "bridge"'s parameter.
// Counts come from the interface client "ui.interface-client" (its defaults until the audio side
// answers); the list rebuilds on the client's count events, on every change of its UI parameters,
// on "group-change" of its group selector, on "value-count" and "routing-label-show-all-groups".
//
// It creates its UI parameters as children (from the template "ui-param-tag") and is their
// unnamed-mode handler: while a required one is missing or any one is inactive the list is empty.
//
// Description texts are untrusted: "format" is used only as the format of one number (else "%g",
// logged once); an enumeration lists only values inside int32 and at most kMaxEnumItems of them.
//
// User-interface thread only; no lock.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace tml {

class CUIParam;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CValueListAudio)

public:
    enum Mode : int32_t {
        kManual = 0,
        kGroups = 1,
        kCurrentGroup = 2,
        kChannels = 3,
        kInputs = 4,
        kMinMax = 5,
        kOutputs = 6,
        kRoutingLabels = 7,
        kEnumValues = 8,
        kParamValues = 9,
    };
    // The keys of the UI parameters.
    enum Key : int32_t {
        kKeyGrouping = 0,
        kKeyGroupNames = 1,
        kKeyInChannelNames = 2,
        kKeyInRouting = 3,
        kKeyMsPairs = 6,
        kKeySidechain = 7,
        kKeyChannelMute = 8,
        kKeyValue = 9,
        kKeyGroupColor = 10,
    };
    enum RoutingLabelMode : int32_t {
        kRoutingFull = 0,
        kRoutingActiveChannels = 1,
        kRoutingActiveChannelNames = 2,
        kRoutingActiveGroups = 3,
        kRoutingActiveGroupsWithChannels = 4,
        kRoutingGroupPerChannel = 5,
    };
    // The most items an enumeration lists.
    static constexpr int32_t kMaxEnumItems = 4096;

    struct CParamEntry {
        bool active = false;
        CUIParam* param = nullptr;
    };

    static void describe(CClassBinder<CValueListAudio>& binder);

    CValueListAudio() = default;
    ~CValueListAudio() override;

    // CValueList's init, the mode and its set-up, then the mode's UI parameters.
    [[nodiscard]] CErrorList* init() override;
    // Empty while allActive is clear; otherwise the items of the mode.
    [[nodiscard]] CErrorList* fillValues(COwnedArray<CString>& items) override;

    // A changed value is stored and rebuilds the list.
    [[nodiscard]] virtual CErrorList* attrRoutingLabelShowAllGroups(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrValueCount(CAttrValue* value);
    // "group-change": the argument "index" (a whole number, else -1) is the current group.
    [[nodiscard]] virtual CErrorList* onGroupChange(CAttrMap* arguments);

    // The UI parameter's name chooses its key; other names are ignored.
    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    void addRequiredParam(int32_t key) { requiredKeys.add(key); }
    // Binds "group-selector", listens to its "group-change" and takes its index (-1 stays while
    // the attribute names no selector).
    void bindGroupSelector();
    // The routing labels of routingLabelMode appended to items; the only error is a missing or
    // mistyped "group-color-swatch" of the group modes.
    [[nodiscard]] CErrorList* buildRoutingLabels(COwnedArray<CString>& items);

    // The key of a UI parameter name, -1 for none.
    static int32_t keyOfName(const CString& name);
    // The mode of a "mode" text, -1 for none.
    static int32_t modeOfText(const CString& text);

    int32_t currentGroupIndex = -1;
    // The checked format of mode "audio-min-max".
    CString format;
    int32_t displayType = -1;
    bool allActive = true;
    bool hideReserve = false;
    bool showAllGroups = false;
    int32_t mode = kManual;
    CMap<int32_t, CParamEntry> params;
    CArray<int32_t, 8> requiredKeys;
    int32_t routingLabelMode = kRoutingFull;
    int32_t valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;

    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;

private:
    // The usable UI parameter of a key (registered, its entry active), or null.
    CUIParam* usableParam(int32_t key);
    // The registered UI parameter of a key, or null.
    CUIParam* registeredParam(int32_t key);
    // The display text of element e of a key (display type 0, current group, component 0).
    CString elementText(int32_t key, int32_t element);
    // Component 0 of element e's value of a key, and that rounded half away from zero.
    double elementValue(int32_t key, int32_t element);
    int32_t roundedValue(int32_t key, int32_t element);
    void setActivity(CUIParam* param, bool active);
    // Creates a UI parameter child named name on bridge.
    [[nodiscard]] CErrorList* createParam(const char* name, const CString& bridge,
                                          const CString* groupSelector);
    void fillMinMax(COwnedArray<CString>& items);
    void fillEnumValues(COwnedArray<CString>& items);
};

} // namespace tml
