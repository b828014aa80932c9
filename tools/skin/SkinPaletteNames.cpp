/*
 * Lists the names that a palette of the skin must hold, as two tables built on first use and then
 * shared by all callers. Plain names come from base names combined with state suffixes; the
 * gradient groups are written out with their entry counts. PaletteSource derives the listed names
 * that its source does not set and rejects names that are not listed, so a name added here must be
 * set or derivable in each palette.
 */
#include "SkinPaletteNames.h"

#include <initializer_list>
#include <vector>

namespace skin {

namespace {

// Adds each base alone, with "_Hover", and with each given suffix. The hover form is made from the
// bare base only, so "_Active" does not bring "_ActiveHover" along and the lists below name both.
// The strings are copied into the set, which also drops repeats.
void addWithSuffixes(std::set<std::string>& names, std::initializer_list<const char*> bases,
                     std::initializer_list<const char*> suffixes) {
    for (const char* base : bases) {
        names.insert(base);
        names.insert(std::string(base) + "_Hover");
        for (const char* suffix : suffixes) names.insert(std::string(base) + suffix);
    }
}

// Sorts the bases by the states they have, beginning with those that have just a plain and a hover
// form. Bypass and OfflineRender stand there because their active states are gradient groups,
// listed in paletteGroups.
std::set<std::string> makeNames() {
    std::set<std::string> names;
    addWithSuffixes(names,
                    {"Action",
                     "ActionAlt",
                     "ActionAltText",
                     "ActionError",
                     "ActionErrorText",
                     "ActionText",
                     "Background",
                     "BackgroundText",
                     "Border",
                     "ButtonAB",
                     "ButtonABText",
                     "ButtonABTextInactive",
                     "Bypass",
                     "CSBackground",
                     "CSPoint",
                     "CSPointNum",
                     "CSPointNumText",
                     "CSPointOff",
                     "CSPointUnderlay",
                     "CSReadouts",
                     "CSReadoutsGrey",
                     "CSReadoutsGreyText",
                     "CSReadoutsText",
                     "CSSegment",
                     "CSSegmentUnderlay",
                     "CSSelectBG",
                     "CSSelectLine",
                     "CSSliderBar",
                     "CSSliderBarPit",
                     "CSSliderBarUnderlay",
                     "CrosshairLine",
                     "Custom10",
                     "Default",
                     "Disabled",
                     "DisabledText",
                     "GraphCurrentAltLines",
                     "GraphCurrentLines",
                     "GraphLines",
                     "GraphSummaryAltLines",
                     "GraphSummaryLines",
                     "GraphWeightedLines",
                     "HIDIcon",
                     "HIDIcon[2]",
                     "HoveredParagraph",
                     "Indicator",
                     "Knob",
                     "KnobCaption",
                     "KnobIndicator",
                     "KnobLabels",
                     "KnobLabelsText",
                     "KnobText",
                     "LevelMeter",
                     "LevelMeterBGLines",
                     "LevelMeterGraph",
                     "LevelMeterGraph2",
                     "LevelMeterPeak",
                     "LevelMeterPeakRed",
                     "LevelMeterThreshold",
                     "LevelMeterWaveform",
                     "LevelMeterWaveform2",
                     "Line",
                     "ListItemMarker",
                     "OfflineRender",
                     "Panel",
                     "PanelGradient",
                     "PanelText",
                     "PanelTexture",
                     "RealisticPanel",
                     "RealisticPanelGradient",
                     "RealisticPanelText",
                     "ScrollerBarNeutralBG",
                     "ScrollerButton",
                     "Selection",
                     "SelectionText",
                     "Shadow",
                     "ShadowLight",
                     "ShadowLightCS",
                     "SpectrumGroup",
                     "SpectrumMain",
                     "TitleFrame",
                     "TitleFrameText",
                     "WindowBlocker",
                     "WindowTitle",
                     "WindowTitleText"},
                    {});
    // Gives CustomSpec1 to CustomSpec16 and their hover forms, 32 names. The temporary string
    // lives until the call has returned, long enough for the name to be copied.
    for (int i = 1; i <= 16; ++i) addWithSuffixes(names, {("CustomSpec" + std::to_string(i)).c_str()}, {});

    addWithSuffixes(
        names,
        {"AlarmText", "ButtonUnderlayText", "BypassText", "Checkbox", "CheckboxTick", "OfflineRenderText"},
        {"_Active", "_ActiveHover"});
    // Five schemes times four parts make 20 bases, from PalIconBlue to PalIconRedText, and with
    // four states each 80 names.
    for (const char* scheme : {"Blue", "Default", "Green", "Military", "Red"})
        for (const char* part : {"", "Inner", "Outer", "Text"})
            addWithSuffixes(names, {(std::string("PalIcon") + scheme + part).c_str()},
                            {"_Active", "_ActiveHover"});

    addWithSuffixes(names, {"ButtonText"}, {"_Active", "_ActiveHover", "_Error", "_ErrorHover"});
    // Custom1 to Custom9 and their text colours get active and error states: 18 bases with six
    // names each, such as Custom3Text_ErrorHover. Custom10 is in the first list and has a hover
    // form only.
    for (int i = 1; i <= 9; ++i)
        for (const char* tail : {"", "Text"})
            addWithSuffixes(names, {("Custom" + std::to_string(i) + tail).c_str()},
                            {"_Active", "_ActiveHover", "_Error", "_ErrorHover"});

    addWithSuffixes(
        names, {"ComplexButton", "ComplexButtonText"},
        {"_Active", "_ActiveHover", "_Error", "_ErrorHover", "_ActiveError", "_ActiveErrorHover"});
    addWithSuffixes(names, {"ButtonUnderlay"}, {"_Active", "_ActiveHover", "_ActiveHoverHover"});
    addWithSuffixes(names, {"Button"},
                    {"_Active", "_ActiveHover", "_ActiveHoverHover", "_Error", "_ErrorHover"});
    addWithSuffixes(names, {"ScrollerBar", "ScrollerBarEdge", "ScrollerBarNeutral", "ScrollerBarNeutralEdge"},
                    {"_Hilite", "_HiliteHover"});
    addWithSuffixes(names, {"ButtonABIndicator"}, {"_HoverHover"});
    return names;
}

} // namespace

// The set is built during the first call and lives until the program ends, so the reference may be
// kept.
const std::set<std::string>& paletteColorNames() {
    static const std::set<std::string> names = makeNames();
    return names;
}

// No name here is also a plain one. The count is the number of ramps in the group, which
// PaletteSource::complete checks against what the palette gives or derives.
const std::map<std::string, int>& paletteGroups() {
    static const std::map<std::string, int> groups = {
        {"Alarm", 32},
        {"Alarm_Active", 32},
        {"Alarm_ActiveHover", 32},
        {"Alarm_Hover", 32},
        {"Bypass_Active", 32},
        {"Bypass_ActiveHover", 32},
        {"LevelMeterZoneGradient", 64},
        {"LevelMeterZoneGradient_Hover", 64},
        {"OfflineRender_Active", 32},
        {"OfflineRender_ActiveHover", 32},
    };
    return groups;
}

} // namespace skin
