// Parameter registries: attributes and members, applying and checking preset entries, selectors of
// enumerated registries and their stored preset lists, preset names.
#include "RegistryTestSupport.h"

#include <cstring>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Builds registries from attribute lists and checks how they gather members, load preset entries
// and follow selectors. Most tests make a registry, create parameters, start the collector, then
// change values and read them back through the parameters. The helpers serve the enumerated
// registries: storeList writes a preset list to the local store, makeEnumerated builds a registry
// that reads it, and select sends the change that picks a preset. The list has to be stored before
// its registry is made, because the list bank is already present when makeEnumerated returns.
class RegistryTest : public RegistryTestBase {
protected:
    // The enumerated registry over "mode-params" (element-wise over "triode-params" when
    // elementWise), reading the stored list item.
    CAudioParamRegistry* makeEnumerated(const char* item, bool elementWise = false) {
        // The remap pair turns the leading "plugin" of a member's path into "audio", so the
        // members match the "audio.modMain..." base under which storeList writes its entries. With
        // is-element-enum each selector element picks a preset for the same element of the
        // members; without it one value picks for the whole group.
        if (elementWise)
            return makeRegistry("param-registry-triode", {{"hierarchy", "plugin.modMain.triode-params"},
                                                          {"id", "QLCI"},
                                                          {"is-enumerated", "true"},
                                                          {"is-element-enum", "true"},
                                                          {"def-name-remap", "plugin=audio"},
                                                          {"store-name", item}});
        return makeRegistry("param-registry-mode", {{"hierarchy", "plugin.modMain.mode-params"},
                                                    {"id", "QLEU"},
                                                    {"is-enumerated", "true"},
                                                    {"def-name-remap", "plugin=audio"},
                                                    {"store-name", item}});
    }
    // Stores a list of one bank of the presets as the item of the product's store.
    void storeList(const char* item, std::initializer_list<std::initializer_list<EntryValues>> presets,
                   const char* base) {
        // The banks live only for this call; what stays behind is the serialized payload in the
        // store.
        COwnedArray<CAudioPresetBank> banks;
        CAudioPresetBank* bank = banks.addNew();
        int i = 0;
        // The presets are named "L:0", "L:1" and so on in list order, and that position is the
        // number a selector value refers to.
        for (const auto& entries : presets)
            fillPreset(*bank->addPreset(), ("L:" + std::to_string(i++)).c_str(), entries, base);
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in that test can stem from here.
        ASSERT_TRUE(CLocalData::instance().writeData(CString(item), listPayload(banks), nullptr,
                                                     CApplicationData::kTypePresetList));
    }
    // Sets group 0 of a selector from element first on.
    void select(const char* selector, int32_t first, std::vector<double> values, bool resize = false) {
        CAudioParam* param = member(selector);
        // The change addresses group 0 from the given element. With resize the group also ends
        // after the last value; without it, elements behind the change stay.
        RealChange change(param, 0, first, std::move(values), resize);
        param->applyChange(change.change, nullptr, CAudioParamChangeContext());
    }
    double templateOf(const char* relative, int32_t element = 0) {
        CAudioParam* param = member(relative);
        // templateValues() hands out a pointer into the parameter's storage, so the element is
        // copied into the return value while the lock is still held. The caller must pass an
        // element the template has.
        CCriticalSectionLock guard(param->lock);
        return param->values.templateValues()[element];
    }
};

TEST_F(RegistryTest, AttributesMakeThePrefixesAndRemapPairs) {
    // The spaces around and between the pairs are deliberate: leading, doubled and trailing
    // separators must not produce empty pairs.
    CAudioParamRegistry* registry = makeRegistry(
        "reg",
        {{"hierarchy", "plugin.modMain"}, {"def-name-prefix", "audio."}, {"def-name-remap", "  a=b  c==d "}});
    EXPECT_EQ(utf8(registry->hierarchyPrefix()), "plugin.modMain.");
    // The prefix's own dot is kept and a second one appended; the remap pair keeps the value.
    EXPECT_EQ(utf8(registry->definitionPrefix()), "audio..");
    std::vector<std::string> pairs;
    for (const CStringPair* pair : registry->defNameRemaps())
        pairs.push_back(utf8(pair->first) + ">" + utf8(pair->second));
    // Each pair is written as first>second. The definition prefix comes first as a pair with an
    // empty left side, followed by the attribute's pairs in their order.
    EXPECT_EQ(pairs, (std::vector<std::string>{">audio.", "a>b", "c>d"}));

    // The dot is appended even when there is no hierarchy at all.
    EXPECT_EQ(utf8(makeRegistry("empty", {})->hierarchyPrefix()), ".");

    // In turn: no equals sign, an empty left side, two equals signs, and a good pair followed by a
    // word without one. The message quotes the whole attribute, so the last case reports "x=y
    // nothing" and not just the bad word.
    for (const char* remap : {"a", "=b", "a=b=c", "x=y nothing"}) {
        std::string message;
        makeRegistry("bad", {{"def-name-remap", remap}}, &message);
        EXPECT_EQ(message, "Invalid remapping string '" + std::string(remap) + "' defined.");
    }
    std::string message;
    // This registry is added directly and given no attributes, so that init() meets the missing
    // param-collector.
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("audio:param-registry"), CString("nocollector"), false),
              nullptr);
    EXPECT_EQ(takeMessage(object->init()), "Object name attribute 'param-collector' cannot be empty.");
}

TEST_F(RegistryTest, MembersAreTheParametersBelowTheHierarchy) {
    CAudioParamRegistry* registry = makeRegistry("reg", {{"hierarchy", "plugin.modMain"}});
    // The parameter at the hierarchy itself is no member, and "plugin.modMainX.gain" only shares
    // the letters: the match is against "plugin.modMain." with its dot. That leaves "gain" and,
    // below, "late", which shows that a parameter created after start() still joins.
    collector->getParam(CString("plugin.modMain"));
    collector->getParam(CString("plugin.modMainX.gain"));
    collector->getParam(CString("plugin.modMain.gain"));
    collector->start();
    collector->getParam(CString("plugin.modMain.late"));
    EXPECT_EQ(registry->memberCount(), 2);
    EXPECT_NE(registry->findMember(CString("gain")), nullptr);
    EXPECT_NE(registry->findMember(CString("late")), nullptr);
}

TEST_F(RegistryTest, APlainRegistryLinksItsMembersToItsPresetNameUntilItGoes) {
    CAudioParamRegistry* registry = makeRegistry(
        "eq", {{"hierarchy", "plugin.modMain"}, {"preset-name-param", "plugin.modMain.preset-name"}});
    CAudioParam* gain = member("gain");
    collector->start();
    CAudioParam* name = member("preset-name");
    // Members point to the name parameter, and the name parameter does not point to itself;
    // indexOf gives -1 for a link that is not there.
    EXPECT_EQ(gain->presetNameLinks.indexOf(name), 0);
    EXPECT_EQ(name->presetNameLinks.indexOf(name), -1);
    ASSERT_EQ(collector->registries().count(), 1);

    // The parameters outlive the registry, so its destruction has to undo what it attached to
    // them: the links, its entry in the collector and its bridge on the name parameter, which is
    // counted under that parameter's address.
    CObject::destroyTree(registry);
    EXPECT_EQ(gain->presetNameLinks.indexOf(name), -1);
    EXPECT_EQ(collector->registries().count(), 0);
    EXPECT_EQ(collector->bridgeCount(int64_t(reinterpret_cast<intptr_t>(name))), 0);
}

TEST_F(RegistryTest, MasterWithoutFactoryResourceHasOneDefaultProgram) {
    // The resource name matches nothing. The factory bank stays empty and no error is raised; the
    // session bank gets a single default preset instead.
    CAudioParamRegistry* registry = makeMaster("Missing.cbf");
    EXPECT_EQ(registry->factoryBank()->count(), 0);
    EXPECT_EQ(registry->getPresetCount(), 1);
    ASSERT_EQ(registry->sessionBank()->count(), 1);
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Default");
    // With one program the only valid index is 0, so selecting 1 leaves the current program alone.
    registry->selectPreset(1, nullptr);
    EXPECT_EQ(registry->getCurrentPreset(), 0);
}

TEST_F(RegistryTest, AppliedEntriesReplaceValuesAndUnnamedMembersReturnToTemplate) {
    CAudioParamRegistry* registry = makeMaster();
    createMembers();
    collector->start();
    // This gives "mix" a second group, without which the check that unnamed members lose their
    // later groups would prove nothing.
    edit("mix", 1, {70}, nullptr);

    CAudioPreset preset;
    fillPreset(preset, "zz99:X", {{"gain", {{12}, {-6}}}, {"meter", {{0.5}}}});
    ASSERT_EQ(takeMessage(registry->applyPresetEntries(preset.entries, false, false,
                                                       CAudioParamChangeContext(), -1, -1, false)),
              "");
    EXPECT_EQ(valueOf("gain"), 12);
    EXPECT_EQ(valueOf("gain", 1), -6);
    // Not storable: the entry is not loaded.
    EXPECT_EQ(valueOf("meter"), 0);
    // Not named: group 0 takes the template, the other groups are emptied.
    EXPECT_EQ(valueOf("mix"), 50);
    EXPECT_TRUE(std::isnan(valueOf("mix", 1)));

    // Into the defaults: values stay, members not named keep their defaults.
    fillPreset(preset, "zz99:D", {{"gain", {{-40}}}});
    // The second argument directs the entries to the defaults. The value of "gain" therefore stays
    // at 12 from the first call while its default becomes -40.
    ASSERT_EQ(takeMessage(registry->applyPresetEntries(preset.entries, true, false,
                                                       CAudioParamChangeContext(), -1, -1, false)),
              "");
    EXPECT_EQ(valueOf("gain"), 12);
    CAudioParam* gain = member("gain");
    // The defaults are read straight from the parameter, so its lock is held until the end of the
    // test.
    CCriticalSectionLock guard(gain->lock);
    EXPECT_EQ(gain->defaults.row(0)[0], -40);
}

TEST_F(RegistryTest, ADamagedEntryChangesNothingAndReturnsItsError) {
    CAudioParamRegistry* registry = makeMaster();
    createMembers();
    collector->start();
    // Delivering the edit puts 3 on the audio side as well, so that both sides have a known value
    // to compare with after the failed call.
    edit("gain", 0, {3}, "Gain");
    deliver();
    const std::string before = snapshot(registry);

    // The damaged entry comes after an entry that reads: neither is applied.
    CAudioPreset preset;
    fillPreset(preset, "zz99:X", {{"gain", {{12}}}});
    // The stored form's version (after the definition name) reads 7.
    CMemoryBlock& damaged = preset.entries.findOrInsert(CString("mix"))->value();
    damaged = realEntry("audio.modMain.mix", {{1}});
    // Four bytes and the 17 characters of the name come before the version, so this is byte 21,
    // the lowest byte of the version number.
    damaged.data()[4 + int(std::strlen("audio.modMain.mix"))] = 7;
    EXPECT_EQ(takeMessage(registry->applyPresetEntries(preset.entries, false, false,
                                                       CAudioParamChangeContext(), -1, -1, false)),
              "Unsupported data set version 7.");
    // "gain" would read 12 if entries were applied as they are read. All of them have to be read
    // before the first one is applied.
    EXPECT_EQ(snapshot(registry), before);
    // Nothing was queued for the audio side either.
    deliver();
    CAudioParam* gain = member("gain");
    CCriticalSectionLock guard(gain->lock);
    // audioValues is the copy that deliver() brings up to date; a queued change from the failed
    // call would have turned the 3 into 12.
    EXPECT_EQ(gain->audioValues.row(0)[0], 3);
}

TEST_F(RegistryTest, AnEntryNoDefinitionKnowsMakesNoParameter) {
    CAudioParamRegistry* registry = makeMaster();
    createMembers();
    collector->start();
    CAudioPreset preset;
    // "mode-params.knee" has a definition but is not yet a member, as the member count below
    // shows.
    fillPreset(preset, "zz99:X", {{"gain", {{1}}}, {"mode-params.knee", {{7}}}});
    for (int i = 0; i < 50; ++i) {
        const std::string name = "hostile-" + std::to_string(i);
        // The data of these entries are well formed, so it is the name alone that keeps them from
        // making a parameter.
        preset.entries.findOrInsert(CString(name.c_str()))->value() = realEntry("audio.modMain.x", {{1}});
        // Other paths to a defined parameter are no names of it either.
        const std::string alias = "gain#" + std::to_string(i + 1);
        preset.entries.findOrInsert(CString(alias.c_str()))->value() = realEntry("audio.modMain.gain", {{1}});
    }
    // This name leads through mode-params back to "gain"; it must not make a second parameter for
    // the same definition.
    preset.entries.findOrInsert(CString("mode-params.^gain"))->value() =
        realEntry("audio.modMain.gain", {{1}});
    const int members = registry->memberCount();
    ASSERT_EQ(takeMessage(registry->applyPresetEntries(preset.entries, false, false,
                                                       CAudioParamChangeContext(), -1, -1, false)),
              "");
    // The defined name became a member and took its value, in the same call; the others made nothing.
    EXPECT_EQ(registry->memberCount(), members + 1);
    EXPECT_EQ(valueOf("mode-params.knee"), 7);
    EXPECT_EQ(registry->findMember(CString("hostile-0")), nullptr);
    EXPECT_EQ(registry->findMember(CString("gain#1")), nullptr);
    // The collector keeps no record of a refused name either, so loading presets with unknown
    // names does not make it grow.
    EXPECT_EQ(collector->findRemap(CString("plugin.modMain.hostile-0")), nullptr);
    EXPECT_EQ(valueOf("gain"), 1);
}

TEST_F(RegistryTest, SelectorValuesChooseListPresetsForTheGroup) {
    // Position in the list is what counts: 0, 1 and 2. The preset at 1 leaves out "knee" on
    // purpose, to show what happens to a member the chosen preset does not name.
    storeList("mode-presets",
              {{{"threshold", {{-20}}}, {"knee", {{5}}}},
               {{"threshold", {{-30}}}},
               {{"threshold", {{-40}}}, {"knee", {{10}}}}},
              "audio.modMain.mode-params.");
    makeMaster();
    CAudioParamRegistry* modes = makeEnumerated("mode-presets");
    ASSERT_NE(modes->listBank(), nullptr);
    EXPECT_EQ(modes->listBank()->count(), 3);
    createMembers();
    // The results are dropped; the calls are there so that the parameters exist before the
    // collector starts.
    for (const char* name : {"mode", "mode-params.threshold", "mode-params.knee"}) member(name);
    collector->start();
    // An enumerated registry keeps its members to itself.
    EXPECT_NE(modes->findMember(CString("knee")), nullptr);

    struct Case {
        double value;
        double threshold; // NaN: the template
        double knee;
    };
    const double templ = std::nan("");
    // Values are rounded to a list position: 1.5 and 2.49 both give 2. The value -0.5 and the
    // value 3, one past the last position, choose nothing and bring the template back. The order
    // matters too: 1 follows 2.49, so "knee" has to leave 10 and return to its template instead of
    // keeping the earlier preset's value.
    for (const Case& c : {Case{1.5, -40, 10}, Case{0, -20, 5}, Case{2.49, -40, 10}, Case{1, -30, templ},
                          Case{-0.5, templ, templ}, Case{3, templ, templ}}) {
        SCOPED_TRACE(c.value);
        select("mode", 0, {c.value});
        EXPECT_EQ(valueOf("mode-params.threshold"),
                  std::isnan(c.threshold) ? templateOf("mode-params.threshold") : c.threshold);
        EXPECT_EQ(valueOf("mode-params.knee"), std::isnan(c.knee) ? templateOf("mode-params.knee") : c.knee);
    }
    // A change that starts beyond element 0 is not a selection.
    select("mode", 0, {0});
    // Were this taken as a selection, preset 2 would set the threshold to -40; it stays at the -20
    // of preset 0.
    select("mode", 1, {2});
    EXPECT_EQ(valueOf("mode-params.threshold"), -20);
}

TEST_F(RegistryTest, AnElementWiseSelectorChoosesPerElement) {
    storeList("triode-list", {{{"drive", {{2}}}}, {{"drive", {{3}}}}, {{"drive", {{4}}}}},
              "audio.modMain.triode-params.");
    makeMaster();
    makeEnumerated("triode-list", true);
    createMembers();
    for (const char* name : {"triode", "triode-params.drive"}) member(name);
    collector->start();
    // No list preset for any element yet (every element back at the template), then the values.
    select("triode", 0, {9, 9, 9, 9, 9, 9}, true);
    edit("triode-params.drive", 0, {1, 1, 1, 1, 1, 1}, nullptr);

    // Elements 2, 3 and 4: list presets 1, none (-1) and 2; only element 4 resizes.
    select("triode", 2, {1, -1, 2}, true);
    // Element 1 lies before the change and keeps the edited 1. Elements 2 and 4 take "drive" from
    // list presets 1 and 2, which hold 3 and 4, and element 3 falls back to the template.
    EXPECT_EQ(valueOf("triode-params.drive", 0, 1), 1);
    EXPECT_EQ(valueOf("triode-params.drive", 0, 2), 3);
    EXPECT_EQ(valueOf("triode-params.drive", 0, 3), templateOf("triode-params.drive"));
    EXPECT_EQ(valueOf("triode-params.drive", 0, 4), 4);
    CAudioParam* drive = member("triode-params.drive");
    CCriticalSectionLock guard(drive->lock);
    // The resizing selection ended at element 4, so the members are cut from six elements to five
    // along with the selector.
    EXPECT_EQ(drive->values.elementCount(0), 5);
}

TEST_F(RegistryTest, ADamagedStoredListFallsBackToTheEmbeddedList) {
    COwnedArray<CAudioPresetBank> banks;
    fillPreset(*banks.addNew()->addPreset(), "QLEU:Embedded", {{"threshold", {{-33}}}},
               "audio.modMain.mode-params.");
    // The embedded default is found under the item's name with "AppDataLocal_" in front.
    embedResource("AppDataLocal_damaged-list",
                  itemBytes(listPayload(banks), CApplicationData::kTypePresetList));
    CMemoryBlock cut;
    cut.assign("\x01\x00", 2);
    ASSERT_TRUE(CLocalData::instance().writeData(CString("damaged-list"), cut, nullptr,
                                                 CApplicationData::kTypePresetList));
    // A bank that does not read, and no embedded default.
    CMemoryBlock broken = listPayload(banks);
    // Dropping the last three bytes leaves the start of the payload intact, so reading fails only
    // inside the bank.
    broken.resize(broken.size() - 3);
    ASSERT_TRUE(CLocalData::instance().writeData(CString("broken-list"), broken, nullptr,
                                                 CApplicationData::kTypePresetList));

    // The recorder must exist before the registries are made, because they read their lists, and
    // log the failures, while being made.
    logtest::LogRecorder log;
    std::string message;
    CAudioParamRegistry* fallback = makeRegistry(
        "a", {{"hierarchy", "x"}, {"is-enumerated", "true"}, {"store-name", "damaged-list"}}, &message);
    // An unreadable list is logged but is not an initialisation error: the registry comes up with
    // the embedded list or, as with "broken-list", with no list bank.
    EXPECT_EQ(message, "");
    ASSERT_NE(fallback->listBank(), nullptr);
    EXPECT_EQ(utf8(fallback->listBank()->preset(0)->name), "QLEU:Embedded");
    CAudioParamRegistry* empty = makeRegistry(
        "b", {{"hierarchy", "y"}, {"is-enumerated", "true"}, {"store-name", "broken-list"}}, &message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(empty->listBank(), nullptr);
    EXPECT_TRUE(log.contains("The stored preset list 'damaged-list' cannot be read"));
    EXPECT_TRUE(log.contains("The stored preset list 'broken-list' cannot be read"));

    // A list of no banks leaves no list bank, and the selector then does nothing.
    COwnedArray<CAudioPresetBank> none;
    ASSERT_TRUE(CLocalData::instance().writeData(CString("no-banks"), listPayload(none), nullptr,
                                                 CApplicationData::kTypePresetList));
    EXPECT_EQ(makeRegistry("c", {{"hierarchy", "z"}, {"is-enumerated", "true"}, {"store-name", "no-banks"}})
                  ->listBank(),
              nullptr);
}

TEST_F(RegistryTest, PresetNamesSplitAtTheFirstColon) {
    struct Case {
        const char* full;
        const char* id;
        const char* own;
    };
    for (const Case& c :
         {Case{"zz99:Drum Bus", "zz99", "Drum Bus"}, Case{"zz99:a:b", "zz99", "a:b"},
          Case{"zz99:", "zz99", ""}, Case{"Default", "", "Default"}, Case{"", "", ""}, Case{":x", "", "x"}}) {
        // Both outputs start with other text to show that they are overwritten even when the
        // result is empty. Without a colon the whole text is the own name and the id is empty.
        CString id("stale");
        CString own("stale");
        CAudioParamRegistry::splitPresetName(CString(c.full), id, own);
        EXPECT_EQ(utf8(id), c.id) << c.full;
        EXPECT_EQ(utf8(own), c.own) << c.full;
    }
}

TEST_F(RegistryTest, EditingThePresetNameParameterRenamesTheCurrentProgram) {
    CAudioParamRegistry* registry = makeMaster();
    createMembers();
    collector->start();
    CAudioParam* name = member("preset-name");
    // The parameter holds only the own name; the registry keeps the program's "zz99:" in front of
    // it.
    name->setStringValue(0, 0, CString("Lead"), nullptr, nullptr, nullptr);
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Lead");
    // Group 1 is not the program's name.
    name->setStringValue(1, 0, CString("Other"), nullptr, nullptr, nullptr);
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Lead");

    // The registry's own naming is one undo step and does not come back through the bridge.
    {
        // As the plug-in core does: the control lock before the registry lock.
        CAudioControlLockGuard control(collector->controlLock);
        // Taking these two in the opposite order could deadlock against a thread that follows the
        // order above.
        CCriticalSectionLock guard(registry->lock);
        registry->setPresetName(CString("zz99:Keys:2"), true, false, true, nullptr, nullptr, 0);
    }
    // The name is split at its first colon, so the parameter receives "Keys:2". The program keeps
    // "zz99:Lead", because this change is not carried back to the registry.
    EXPECT_EQ(utf8(name->getStringValue(0, 0)), "Keys:2");
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Lead");
    // The two edits made directly on the parameter left no undo step; only the registry's naming
    // did.
    EXPECT_EQ(history(), "Program name change@1");
}

} // namespace
