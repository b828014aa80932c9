// The master registry's programs and transfer: the factory bank, program switches with their undo
// histories, preset and bank streams in and out, the A/B shadow, "Master reset" and the default
// preset.
#include "RegistryTestSupport.h"

#include <cstring>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Keeps the common steps of the tests in one place: a master with known programs, and helpers that
// send banks and presets through their stream form, so that each activation also runs the reading
// code.
class ProgramTest : public RegistryTestBase {
protected:
    // A master over a factory bank of four presets, its members created, the collector started
    // (program 0, "zz99:Init", applied).
    CAudioParamRegistry* startMaster() {
        // The bank is written to bytes and registered as a resource before the master is made with
        // that path. The presets differ on purpose: "Soft" has two gain groups, "Hard" two mix
        // groups, and "Drum Bus" has no mix, which shows what happens to a member that a program
        // does not mention.
        CAudioPresetBank bank;
        fillPreset(*bank.addPreset(), "zz99:Init", {{"gain", {{0}}}, {"mix", {{50}}}});
        fillPreset(*bank.addPreset(), "zz99:Soft", {{"gain", {{-3}, {-4}}}, {"mix", {{20}}}});
        fillPreset(*bank.addPreset(), "zz99:Hard", {{"gain", {{6}}}, {"mix", {{80}, {81}}}});
        fillPreset(*bank.addPreset(), "zz99:Drum Bus", {{"gain", {{1}}}});
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(bank.saveBlock(out)), "");
        embedResource("Test/Registry/FactoryROM.cbf", contentOf(out));
        CAudioParamRegistry* registry = makeMaster("Test/Registry/FactoryROM.cbf");
        // The members must exist before the collector starts, because the start applies program 0
        // to them.
        createMembers();
        collector->start();
        return registry;
    }
    // Returns the message of the activation, empty on success. With the default program of -1 the
    // stream names no program and the current one stays. The block is a local that outlives the
    // reader, which works on its data.
    std::string activateBank(CAudioParamRegistry* registry, const CAudioPresetBank& bank,
                             int32_t program = -1) {
        const CMemoryBlock stream = blockOfStream(bank);
        CMemoryReader in(stream.data(), stream.size());
        return takeMessage(registry->activateBank(in, true, program));
    }
    // A group of -1 activates the whole preset; a group from 0 up directs the preset's values into
    // that one group of the members.
    std::string activatePreset(CAudioParamRegistry* registry, const CAudioPreset& preset,
                               int32_t group = -1) {
        const CMemoryBlock stream = blockOfStream(preset);
        CMemoryReader in(stream.data(), stream.size());
        return takeMessage(registry->activatePreset(in, false, group));
    }
    // The member shows the name without the "zz99:" in front, whereas the registry's own name
    // calls return it in full. The tests check both.
    std::string presetName() { return utf8(member("preset-name")->getStringValue(0, 0)); }
};

TEST_F(ProgramTest, TheFactoryBankBecomesTheSessionBank) {
    CAudioParamRegistry* registry = startMaster();
    EXPECT_EQ(registry->getPresetCount(), 4);
    COwnedArray<CString> names;
    // Starting from 7, a number no program has, shows that the call really writes the result: -1
    // for the factory bank, which has no current program, and 0 for the session bank.
    int32_t current = 7;
    registry->getPresetNames(true, names, current);
    ASSERT_EQ(names.count(), 4);
    EXPECT_EQ(utf8(*names[3]), "zz99:Drum Bus");
    EXPECT_EQ(current, -1);
    registry->getPresetNames(false, names, current);
    // The list still holds the four factory names when it is passed in again, so a count of 4
    // shows that it is refilled and not extended to 8.
    EXPECT_EQ(names.count(), 4);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(utf8(registry->getPresetName(2)), "zz99:Hard");
    // Four programs have the indexes 0 to 3; index 4 gives an empty name instead of an error.
    EXPECT_EQ(utf8(registry->getPresetName(4)), "");
    // The first program's entries are the values and the defaults.
    EXPECT_EQ(valueOf("mix"), 50);
    EXPECT_EQ(valueOf("gain"), 0);
}

TEST_F(ProgramTest, SwitchingProgramsKeepsEachProgramsValuesAndUndoHistory) {
    CAudioParamRegistry* registry = startMaster();
    edit("gain", 0, {7}, "Gain 7");
    // The history helper joins the step titles with "|" and puts the position after "@", so this
    // is one step, done. "@0" is an empty history.
    EXPECT_EQ(history(), "Gain 7@1");

    // Switching stores the values and the history of program 0 before program 3 is applied; the
    // edit to 7 is not saved by hand anywhere.
    registry->selectPreset(3, nullptr);
    EXPECT_EQ(registry->getCurrentPreset(), 3);
    EXPECT_EQ(valueOf("gain"), 1);
    EXPECT_EQ(valueOf("mix"), 50); // not in the preset: back to the template
    EXPECT_EQ(presetName(), "Drum Bus");
    EXPECT_EQ(history(), "@0");
    edit("gain", 0, {9}, "Gain 9");

    registry->selectPreset(0, nullptr);
    EXPECT_EQ(valueOf("gain"), 7);
    EXPECT_EQ(presetName(), "Init");
    EXPECT_EQ(history(), "Gain 7@1");
    // Undo works on the restored history.
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(valueOf("gain"), 0);

    registry->selectPreset(3, nullptr);
    EXPECT_EQ(valueOf("gain"), 9);
    EXPECT_EQ(history(), "Gain 9@1");

    // The current program again, or one out of range, does nothing.
    const int before = undo->notifications;
    registry->selectPreset(3, nullptr);
    registry->selectPreset(4, nullptr);
    registry->selectPreset(-1, nullptr);
    EXPECT_EQ(undo->notifications, before);
    EXPECT_EQ(registry->getCurrentPreset(), 3);
}

TEST_F(ProgramTest, RenamingAndFactoryPresetsAreUndoSteps) {
    CAudioParamRegistry* registry = startMaster();
    // The new name is given without the registry's id, which is put in front again: "Mine" becomes
    // "zz99:Mine".
    registry->renamePreset(0, CString("Mine"), nullptr);
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Mine");
    EXPECT_EQ(presetName(), "Mine");
    // Program 2 is not the current one, so its name changes in the bank alone: the member still
    // reads "Mine" and no second step is recorded.
    registry->renamePreset(2, CString("Other"), nullptr);
    EXPECT_EQ(utf8(registry->getPresetName(2)), "zz99:Other");
    EXPECT_EQ(presetName(), "Mine");
    EXPECT_EQ(history(), "Program name change@1");

    // Factory preset 1 is loaded into the current program as an undo step, not as a program
    // switch, so the earlier rename stays in the history.
    registry->activateFactoryPreset(1);
    EXPECT_EQ(valueOf("gain", 1), -4);
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Soft");
    EXPECT_EQ(presetName(), "Soft");
    EXPECT_EQ(history(), "Program name change|ROM preset activate@2");
    // Position 1 lies after the rename and before the activation. Going there takes back the gain
    // and the name "Soft" together, yet keeps "Mine".
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(valueOf("gain"), 0);
    EXPECT_EQ(presetName(), "Mine");
}

TEST_F(ProgramTest, MasterResetReturnsToTheDefaultPreset) {
    CAudioParamRegistry* registry = startMaster();
    CAudioPreset defaults;
    fillPreset(defaults, "zz99:Mine", {{"gain", {{-12}, {-13}}}});
    const CMemoryBlock stream = blockOfStream(defaults);
    CMemoryReader in(stream.data(), stream.size());
    // Setting the default preset just stores it. It takes effect when it is activated, which is
    // why gain is still 0 on the next line.
    registry->setDefaultPreset(in);
    EXPECT_EQ(valueOf("gain"), 0); // values stay

    edit("mix", 0, {70});
    // Set without an undo title or context, the name leaves no step of its own; the single "Edit"
    // in the final history is the change of mix.
    member("preset-name")->setStringValue(0, 0, CString("Edited"), nullptr, nullptr, nullptr);
    // The reset has two sources: gain comes from the stored preset with both its groups, while
    // mix, which the preset lacks, returns to 50. The name becomes "Default", not the "Mine" the
    // preset was stored under.
    registry->activateDefaultPreset();
    EXPECT_EQ(valueOf("gain"), -12);
    EXPECT_EQ(valueOf("gain", 1), -13);
    EXPECT_EQ(valueOf("mix"), 50); // the default it had
    EXPECT_EQ(presetName(), "Default");
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Default");
    EXPECT_EQ(history(), "Edit|Master reset@2");
}

TEST_F(ProgramTest, ExchangingTheShadowTwiceReturnsToTheStart) {
    CAudioParamRegistry* registry = startMaster();
    // Without a stored shadow the exchange changes nothing.
    registry->exchangeShadowPreset();
    EXPECT_EQ(valueOf("gain"), 0);

    edit("gain", 0, {5}, "Gain 5");
    // The shadow takes the state at gain 5 with the history up to that point. The edit to 8 and
    // the instance name come after it and are not part of it.
    registry->updateShadowPreset();
    edit("gain", 0, {8}, "Gain 8");
    member("instance-name")->setStringValue(0, 0, CString("Bus 1"), nullptr, nullptr, nullptr);

    registry->exchangeShadowPreset();
    EXPECT_EQ(valueOf("gain"), 5);
    // Values and undo history change places together. If the history stayed behind, it would still
    // list "Gain 8" while the member is at 5.
    EXPECT_EQ(history(), "Gain 5@1");
    // Persistent members keep their values.
    EXPECT_EQ(utf8(member("instance-name")->getStringValue(0, 0)), "Bus 1");

    // The first exchange put the state at gain 8 into the shadow, so the second one brings it back
    // with both steps.
    registry->exchangeShadowPreset();
    EXPECT_EQ(valueOf("gain"), 8);
    EXPECT_EQ(history(), "Gain 5|Gain 8@2");
}

TEST_F(ProgramTest, PresetStreamsGoOutAndComeBackForAGroup) {
    CAudioParamRegistry* registry = startMaster();
    edit("gain", 1, {-7});

    // The current program is captured before it is written.
    CMemoryWriteBuffer current;
    // Index -1 of the session bank means the current program. The same index is an error for the
    // factory bank below, which has no current program.
    ASSERT_EQ(takeMessage(registry->acquirePreset(false, -1, -1, current)), "");
    EXPECT_EQ(takeMessage(registry->acquirePreset(true, 4, -1, current)),
              "Invalid preset index 4 specified.");
    // The failing calls are given the buffer that already holds the good preset, and its contents
    // must still load afterwards.
    EXPECT_EQ(takeMessage(registry->acquirePreset(false, 4, -1, current)),
              "Invalid preset index 4 specified.");
    EXPECT_EQ(takeMessage(registry->acquirePreset(true, -1, -1, current)),
              "Invalid preset index -1 specified.");
    CAudioPreset written;
    const Bytes bytes = contentOf(current);
    CMemoryReader back(bytes.data(), int(bytes.size()));
    ASSERT_EQ(takeMessage(written.load(back)), "");
    EXPECT_EQ(utf8(written.name), "zz99:Init");
    EXPECT_NE(written.entries.find(CString("gain")), nullptr);
    EXPECT_EQ(written.entries.find(CString("meter")), nullptr); // not storable

    // Activating for group 2 records one undo step titled with that group's name.
    CAudioPreset preset;
    fillPreset(preset, "zz99:Group", {{"gain", {{11}}}});
    // The preset has a single gain group, and its 11 goes to group 2. Group 1 keeps the -7 from
    // the edit, and the "(3)" in the title belongs to group index 2.
    ASSERT_EQ(activatePreset(registry, preset, 2), "");
    EXPECT_EQ(valueOf("gain", 2), 11);
    EXPECT_EQ(valueOf("gain", 1), -7);
    EXPECT_EQ(history(), "Edit|Master preset activate (3)@2");

    ASSERT_EQ(activatePreset(registry, preset), "");
    EXPECT_EQ(valueOf("gain"), 11);
    // Without a group the preset replaces the whole member: it brings one gain group, so the
    // groups added before are gone.
    EXPECT_EQ(groupsOf("gain"), 1);
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Group");
    EXPECT_EQ(history(), "Edit|Master preset activate (3)|Master preset activate@3");
}

TEST_F(ProgramTest, APlainRegistryWritesOneGroupUnderAnEmptyName) {
    CAudioParamRegistry* registry = makeRegistry("plain", {{"hierarchy", "plugin.modMain"},
                                                           {"id", "QLBE"},
                                                           {"def-name-remap", "plugin=audio"},
                                                           {"param-undo", "^undo"},
                                                           {"preset-naming", "Key filter preset"}});
    createMembers();
    collector->start();
    registry->resetParams(CAudioParamChangeContext(), -1, -1, false);
    // Group 1 gets a value of its own, so that the preset written below can be told apart from
    // group 0.
    edit("gain", 1, {4});

    CMemoryWriteBuffer out;
    // Programs and banks belong to the master; a plain registry refuses with a message and can
    // still write a preset to the same buffer afterwards.
    EXPECT_EQ(takeMessage(registry->acquireBank(false, out)),
              "Acquiring bank in a non-master registry is an error.");
    // The last number but the buffer is the group: from a member with several groups, group 1
    // alone is written.
    ASSERT_EQ(takeMessage(registry->acquirePreset(false, 0, 1, out)), "");
    const Bytes bytes = contentOf(out);
    CMemoryReader in(bytes.data(), int(bytes.size()));
    CAudioPreset captured;
    ASSERT_EQ(takeMessage(captured.load(in)), "");
    EXPECT_EQ(utf8(captured.name), "");
    EXPECT_NE(captured.entries.find(CString("gain")), nullptr);
    EXPECT_EQ(captured.entries.find(CString("mix")), nullptr); // holds no group 1

    // The captured name is empty and so carries no id, but activation compares the id in front of
    // the colon with the registry's own. "QLBE:" with nothing after it is enough.
    captured.name = "QLBE:";
    ASSERT_EQ(activatePreset(registry, captured, 3), "");
    // The value 4 came from group 1 and lands in group 3, so a preset of one group is not tied to
    // the group it was taken from. The mix member, absent from the preset, is untouched.
    EXPECT_EQ(valueOf("gain", 3), 4);
    EXPECT_EQ(valueOf("mix"), 50);
}

TEST_F(ProgramTest, BanksGoOutAndComeBack) {
    CAudioParamRegistry* registry = startMaster();
    member("instance-name")->setStringValue(0, 0, CString("Bus 2"), nullptr, nullptr, nullptr);
    edit("gain", 0, {2});
    CMemoryWriteBuffer out;
    ASSERT_EQ(takeMessage(registry->acquireBank(false, out)), "");
    const Bytes bytes = contentOf(out);
    CMemoryReader in(bytes.data(), int(bytes.size()));
    CAudioPresetBank bank;
    ASSERT_EQ(takeMessage(bank.load(in)), "");
    ASSERT_EQ(bank.count(), 4);
    EXPECT_EQ(utf8(bank.name), "Session Bank");
    // The persistent member travels with every program.
    for (const CAudioPreset* preset : bank.presets)
        EXPECT_NE(preset->entries.find(CString("instance-name")), nullptr) << utf8(preset->name);

    // A bank of fewer programs replaces the first ones and applies the current one.
    CAudioPresetBank two;
    fillPreset(*two.addPreset(), "zz99:New 0", {{"gain", {{-1}}}});
    fillPreset(*two.addPreset(), "zz99:New 1", {{"gain", {{-2}}}});
    // Programs 0 and 1 are replaced, while 2 and 3 keep what they had, as "zz99:Hard" shows.
    // Program 0 is current and lies in the new bank, so it is applied at once and its old undo
    // history is dropped.
    ASSERT_EQ(activateBank(registry, two), "");
    EXPECT_EQ(valueOf("gain"), -1);
    EXPECT_EQ(utf8(registry->getPresetName(1)), "zz99:New 1");
    EXPECT_EQ(utf8(registry->getPresetName(2)), "zz99:Hard");
    EXPECT_EQ(presetName(), "New 0");
    EXPECT_EQ(history(), "@0");

    // The current program beyond the bank: no member changes.
    registry->selectPreset(3, nullptr);
    edit("gain", 0, {33}, nullptr);
    ASSERT_EQ(activateBank(registry, two), "");
    // Program 3 is current and the bank ends at 1. The edit to 33 survives, although the stored
    // programs 0 and 1 were replaced once more.
    EXPECT_EQ(valueOf("gain"), 33);
}

TEST_F(ProgramTest, ABankBringsBackTheProgramThatWasCurrentWhenItWasTaken) {
    CAudioParamRegistry* registry = startMaster();
    edit("gain", 0, {7}, "Gain 7");
    registry->selectPreset(2, nullptr);
    edit("gain", 0, {9}, "Gain 9");
    CMemoryWriteBuffer out;
    // Starts at -1, so the 2 read back must have been written by the call. The number is handed
    // out beside the stream and has to be kept with it by the caller.
    int32_t current = -1;
    ASSERT_EQ(takeMessage(registry->acquireBank(false, out, &current)), "");
    EXPECT_EQ(current, 2);
    const Bytes bytes = contentOf(out);
    CMemoryReader saved(bytes.data(), int(bytes.size()));
    CAudioPresetBank bank;
    ASSERT_EQ(takeMessage(bank.load(saved)), "");

    // Back into the session from another program: the named one is current with what it held.
    registry->selectPreset(1, nullptr);
    // The session is on program 1 and the call names program 2, so the activation has to switch as
    // well as replace. The edit to 9 was captured in the bank although it had not been stored by a
    // program switch.
    ASSERT_EQ(activateBank(registry, bank, current), "");
    EXPECT_EQ(registry->getCurrentPreset(), 2);
    EXPECT_EQ(valueOf("gain"), 9);
    EXPECT_EQ(valueOf("mix"), 80);
    EXPECT_EQ(presetName(), "Hard");
    // Undo histories do not travel in a bank: "Gain 9" was a step when the bank was taken, and the
    // history is empty after it comes back.
    EXPECT_EQ(history(), "@0");
    registry->selectPreset(0, nullptr);
    EXPECT_EQ(valueOf("gain"), 7);

    // A program the bank does not hold, or none: the current program stays.
    for (const int32_t program : {-1, 4, 99}) {
        // 4 is the first index past the bank's four programs and 99 is far beyond. Neither is an
        // error: the bank is taken over and program 0 stays current with its 7.
        ASSERT_EQ(activateBank(registry, bank, program), "") << program;
        EXPECT_EQ(registry->getCurrentPreset(), 0) << program;
        EXPECT_EQ(valueOf("gain"), 7) << program;
    }

    // A bank of fewer programs, taken while the current one lies beyond it: that program keeps its
    // values and its undo history for the next switch back.
    registry->selectPreset(3, nullptr);
    edit("gain", 0, {33}, "Gain 33");
    CAudioPresetBank two;
    fillPreset(*two.addPreset(), "zz99:New 0", {{"gain", {{-1}}}});
    fillPreset(*two.addPreset(), "zz99:New 1", {{"gain", {{-2}}}});
    // Program 3 is current and not in the bank, but program 1 is named. Program 3 must therefore
    // be stored like in an ordinary switch before program 1 is applied, otherwise the edit to 33
    // would be lost.
    ASSERT_EQ(activateBank(registry, two, 1), "");
    EXPECT_EQ(registry->getCurrentPreset(), 1);
    EXPECT_EQ(valueOf("gain"), -2);
    EXPECT_EQ(presetName(), "New 1");
    EXPECT_EQ(history(), "@0");
    registry->selectPreset(3, nullptr);
    EXPECT_EQ(valueOf("gain"), 33);
    EXPECT_EQ(history(), "Gain 33@1");
    // The session has a program 2, but this bank of two does not. What counts is the bank, so the
    // current program stays 3.
    ASSERT_EQ(activateBank(registry, two, 2), "");
    EXPECT_EQ(registry->getCurrentPreset(), 3);
}

TEST_F(ProgramTest, ABankWithADamagedThirdPresetChangesNothing) {
    CAudioParamRegistry* registry = startMaster();
    edit("gain", 0, {3}, "Gain");
    registry->selectPreset(1, nullptr);
    edit("mix", 0, {30}, "Mix");
    // The edits lie in two programs, one current and one stored, so the snapshot is taken from a
    // registry in which a partial change has more than one place to show.
    const std::string before = snapshot(registry);

    CAudioPresetBank bank;
    fillPreset(*bank.addPreset(), "zz99:A", {{"gain", {{1}}}});
    fillPreset(*bank.addPreset(), "zz99:B", {{"gain", {{2}}}});
    fillPreset(*bank.addPreset(), "zz99:C", {{"gain", {{3}}}, {"mix", {{4}}}});
    fillPreset(*bank.addPreset(), "zz99:D", {{"gain", {{5}}}});
    // Preset 2's "mix" holds one real element size 2 element: not the member's format.
    CMemoryBlock& mix = bank.presets[2]->entries.find(CString("mix"))->value();
    // The byte to change is at 4 + 17 + 4 = 25: after 4 bytes, the 17 letters of the name and 4
    // more bytes comes the element size, as the message confirms. Setting its low byte to 2 makes
    // the size 2.
    mix.data()[4 + int(std::strlen("audio.modMain.mix")) + 4] = 2;
    // Presets 0 and 1 are good and come first. Applying them while reading would leave half a bank
    // behind, so the whole bank has to be checked before the first change.
    EXPECT_EQ(activateBank(registry, bank),
              "Unsupported storage format (esize=2, dtype=0; should be: esize=1, "
              "dtype=0).");
    EXPECT_EQ(snapshot(registry), before);

    // A later preset of another registry: "Incompatible bank.", nothing changed either.
    fillPreset(*bank.presets[2], "QLEU:C", {{"gain", {{3}}}});
    EXPECT_EQ(activateBank(registry, bank), "Incompatible bank.");
    EXPECT_EQ(snapshot(registry), before);

    // A stream that does not read.
    const CMemoryBlock stream = blockOfStream(bank);
    // The reader is told a length 5 bytes short, so the end of the last preset is missing. The
    // test asks for some message and does not fix its wording.
    CMemoryReader cut(stream.data(), stream.size() - 5);
    EXPECT_NE(takeMessage(registry->activateBank(cut, true)), "");
    EXPECT_EQ(snapshot(registry), before);
}

TEST_F(ProgramTest, IncompatibleOrDamagedPresetsChangeNothing) {
    CAudioParamRegistry* registry = startMaster();
    edit("gain", 0, {3}, "Gain");
    const std::string before = snapshot(registry);

    CAudioPreset preset;
    // Three ways to miss the id "zz99": another id, a name with no colon, and a colon with nothing
    // in front.
    for (const char* name : {"QLEU:Other", "Default", ":NoId"}) {
        fillPreset(preset, name, {{"gain", {{9}}}});
        EXPECT_EQ(activatePreset(registry, preset), "Incompatible preset.") << name;
        EXPECT_EQ(snapshot(registry), before) << name;
    }
    fillPreset(preset, "zz99:Damaged", {{"gain", {{9}}}, {"mix", {{9}}}});
    CMemoryBlock& mix = preset.entries.find(CString("mix"))->value();
    // One byte less leaves the mix entry cut short while gain is whole. The preset is refused as a
    // unit, so gain must keep its 3 and not take the 9.
    mix.resize(mix.size() - 1);
    EXPECT_NE(activatePreset(registry, preset), "");
    EXPECT_EQ(snapshot(registry), before);
}

} // namespace
