// Resets to the defaults and to the template, and the stored-values entries of presets: written,
// read back, and refused whole when damaged.
#include "ParamTestSupport.h"

#include <thread>

using namespace tml;
using namespace tml::audiotest;
using tml::logtest::LogRecorder;

namespace {

// Checks how a run-time parameter goes back to its defaults or template, and how its values pass
// into a byte entry and out again. The tests define parameters, alter them with applyChange, then
// reset them or load an entry, and compare rows, broadcast lines, undo captures and log text.
// Entries come from saveStoredValues or are written by hand from rows, which lets a test damage
// one at a known byte. In a load, group -1 stands for all groups and 9999 for the template, and a
// damaged entry is reported by a non-empty message.
class StoredValuesTest : public ParamTestBase {
protected:
    CMemoryBlock entryOf(CAudioParam* param, int32_t group = -1, int32_t cut = 0) {
        CMemoryBlock out;
        // With group -1 the entry holds all groups, otherwise the one asked for. The cut is the
        // number of leading characters dropped from the parameter's name in the entry.
        param->saveStoredValues(out, nullptr, group, cut);
        return out;
    }
    // A stream string followed by the stored form of a storage of real values.
    CMemoryBlock entryOfRows(const std::vector<std::vector<double>>& rows) {
        ByteWriter writer;
        // After the name come four 32-bit numbers, the last being the group count; then, for each
        // group, its element count and its values as doubles. The damaged-entry test computes a
        // byte offset from this layout, so the two must change together.
        writer.str("x").i32s({1, 1, 0, int32_t(rows.size())});
        for (const auto& row : rows) {
            writer.i32(int32_t(row.size()));
            for (double v : row) writer.f64(v);
        }
        const Bytes& bytes = writer.get();
        CMemoryBlock block;
        block.assign(bytes.data(), int(bytes.size()));
        return block;
    }
};

} // namespace

TEST_F(StoredValuesTest, ResettingToTheDefaults) {
    CAudioParam* param = define(makeInfo("p", 1, {{1, 2}, {3}}));
    // Writing to group 3 of a parameter with two groups leaves it with groups 0 to 3, so group 4
    // below is the first one beyond them.
    RealChange grow(param, 3, 0, {9});
    param->applyChange(grow.change, nullptr, CAudioParamChangeContext());
    RecordingBridge bridge(collector, param);

    // Beyond the groups: nothing.
    param->resetToDefault(4, -1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_TRUE(bridge.lines().empty());

    // Element 4 of a group of 2: elements 2 and 3 come from the template first.
    param->resetToDefault(0, 4, nullptr, CAudioParamChangeContext(), false);
    // The row {1, 2} has nothing at elements 2 to 4, so its first value, 1, is used for all three.
    // Each element goes out as a broadcast of its own, unlike a widened applyChange, which sends
    // one.
    EXPECT_EQ(bridge.lines(), (std::vector<std::string>{"g0 f2 n1 1", "g0 f3 n1 1", "g0 f4 n1 1"}));

    // All groups: the defaults' rows, and groups the defaults lack are emptied.
    param->resetToDefault(-1, -1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(rowOf(param->values, 1), std::vector<double>{3});
    EXPECT_EQ(param->values.elementCount(2), 0);
    EXPECT_EQ(param->values.elementCount(3), 0);

    // The first default for any element.
    param->resetToDefault(1, 0, nullptr, CAudioParamChangeContext(), true);
    // Group 1 has its own default, 3, but the last argument makes the reset take the very first
    // default value, 1.
    EXPECT_EQ(rowOf(param->values, 1), std::vector<double>{1});
}

TEST_F(StoredValuesTest, EntriesRoundTripAndAreWrittenWithTheirNameCut) {
    CAudioParam* source = define(makeInfo("audio.modMain.oversampling", 1, {{0}, {0}}));
    RealChange a(source, 0, 0, {4, 5});
    RealChange b(source, 1, 0, {6});
    source->applyChange(a.change, nullptr, CAudioParamChangeContext());
    source->applyChange(b.change, nullptr, CAudioParamChangeContext());
    // A cut of 6 removes "audio." and leaves "modMain.oversampling".
    CMemoryBlock entry = entryOf(source, -1, 6);
    const Bytes expected = ByteWriter().str("modMain.oversampling").bytes(storedForm(source->values));
    EXPECT_EQ(Bytes(entry.data(), entry.data() + entry.size()), expected);

    // Four groups against the entry's two, so the load has to deal with groups that the entry
    // lacks.
    CAudioParam* target = define(makeInfo("audio.copy", 1, {{0}, {0}, {0}, {0}}));
    RecordingBridge bridge(collector, target);
    EXPECT_EQ(takeMessage(
                  target->loadStoredValues(entry, nullptr, false, CAudioParamChangeContext(), -1, -1, false)),
              "");
    // Groups 2 and 3 are dropped from the count, yet listeners still hear of them through the n0
    // lines below.
    EXPECT_EQ(target->values.groupCount(), 2);
    EXPECT_EQ(rowOf(target->values, 0), (std::vector<double>{4, 5}));
    EXPECT_EQ(rowOf(target->values, 1), std::vector<double>{6});
    // Two groups with values, two emptied.
    EXPECT_EQ(bridge.lines(),
              (std::vector<std::string>{"g0 f0 n2 4 5", "g1 f0 n1 6", "g2 f0 n0", "g3 f0 n0"}));

    // One group into another group, and into the defaults.
    CMemoryBlock one = entryOf(source, 1);
    // The entry holds just the source's group 1, {6}. The target group is chosen by the load and
    // not by the entry, so the value lands in group 0.
    EXPECT_EQ(
        takeMessage(target->loadStoredValues(one, nullptr, false, CAudioParamChangeContext(), 0, -1, false)),
        "");
    EXPECT_EQ(rowOf(target->values, 0), std::vector<double>{6});
    EXPECT_EQ(takeMessage(
                  target->loadStoredValues(entry, nullptr, true, CAudioParamChangeContext(), -1, -1, false)),
              "");
    EXPECT_EQ(rowOf(target->defaults, 0), (std::vector<double>{4, 5}));
    EXPECT_EQ(target->defaults.groupCount(), 2);

    // With entryOf(whole cut) the name is kept whole; a cut beyond it leaves it empty.
    CMemoryBlock whole = entryOf(source, 0, 0);
    CMemoryBlock none = entryOf(source, 0, 99);
    // Both entries carry group 0, so their sizes differ by the 26 characters of the name alone; a
    // cut of 99 is past its end and is not an error.
    EXPECT_EQ(whole.size() - none.size(), int(std::string("audio.modMain.oversampling").size()));
}

TEST_F(StoredValuesTest, AnAllGroupsLoadIsCapturedForUndoEvenWhenUndoIsDisabled) {
    CAudioParamInfo info = makeInfo("p", 1, {{0}, {1}, {2}, {3}});
    // The flag stops the capture of an ordinary change, but a load of all groups can drop whole
    // groups and is captured regardless.
    info.isUndoDisabled = true;
    CAudioParam* param = define(info);
    CAudioParamUndoData undo(CString("load"), false, -1);
    CAudioParamChangeContext context;
    context.undoData = &undo;
    EXPECT_EQ(
        takeMessage(param->loadStoredValues(entryOfRows({{7}, {8}}), nullptr, false, context, -1, -1, false)),
        "");
    // Two rows replace groups 0 and 1 while groups 2 and 3 are emptied, and all four are captured.
    // Group 3 therefore goes from one element to none.
    EXPECT_EQ(undo.groupCount(), 4);
    const auto& groups = undo.entries.find(*param->name)->value().groups;
    EXPECT_EQ(groups[0]->afterCount, 1);
    EXPECT_EQ(groups[3]->beforeCount, 1);
    EXPECT_EQ(groups[3]->afterCount, 0);
}

TEST_F(StoredValuesTest, ADamagedEntryChangesNothingAndReturnsItsError) {
    CAudioParam* param = define(makeInfo("p", 1, {{1, 2}, {3}}));
    RecordingBridge bridge(collector, param);
    CMemoryBlock good = entryOfRows({{7, 8}, {9}});
    // Both storages are recorded because the loads below aim at the values and the defaults in
    // turn.
    const std::string values = snapshot(param->values);
    const std::string defaults = snapshot(param->defaults);
    // Cut short inside the second group, and with a count beyond the bytes.
    CMemoryBlock shortened;
    // The last value, 9, takes eight bytes; losing four of them cuts it in half after the first
    // group has already been read in full.
    shortened.assign(good.data(), good.size() - 4);
    CMemoryBlock hostile = entryOfRows({{7}});
    // The offset skips the name's 4-byte length, its single character and three 32-bit numbers,
    // which leads to the low byte of the group count.
    hostile.data()[4 + 1 + 12] = 0x7f; // group count 127, far beyond the bytes
    for (const CMemoryBlock* entry : {&shortened, &hostile}) {
        for (bool intoDefaults : {false, true}) {
            for (int32_t group : {-1, 0, 9999}) {
                // A new undo object for each load, so that a capture left by one combination
                // cannot be mistaken for another's.
                CAudioParamUndoData undo(CString("load"), false, -1);
                CAudioParamChangeContext context;
                context.undoData = &undo;
                EXPECT_NE(takeMessage(param->loadStoredValues(*entry, nullptr, intoDefaults, context, group,
                                                              -1, false)),
                          "");
                EXPECT_EQ(undo.groupCount(), 0);
            }
        }
    }
    EXPECT_EQ(snapshot(param->values), values);
    EXPECT_EQ(snapshot(param->defaults), defaults);
    EXPECT_TRUE(bridge.lines().empty());
    // The control lock was left on every path.
    std::thread other([&] {
        RealChange c(param, 0, 0, {5});
        param->applyChange(c.change, nullptr, {});
    });
    other.join();
    EXPECT_EQ(rowOf(param->values, 0)[0], 5);
}

TEST_F(StoredValuesTest, TemplateElementsAreAppendedOneAtATime) {
    LogRecorder log;
    CAudioParam* param = define(makeInfo("enum", 1, {{0, 1, 2}}));
    // The template holds three elements, so index 3 is exactly one past its end and the value is
    // appended.
    EXPECT_EQ(takeMessage(param->loadStoredValues(entryOfRows({{5}}), nullptr, false, {}, 9999, 3, false)),
              "");
    EXPECT_EQ(
        std::vector<double>(param->values.templateValues().begin(), param->values.templateValues().end()),
        (std::vector<double>{0, 1, 2, 5}));
    // Index 5 would leave a gap after four elements. The load is skipped and logged, yet its
    // message stays empty because the entry itself is sound.
    EXPECT_EQ(takeMessage(param->loadStoredValues(entryOfRows({{6}}), nullptr, false, {}, 9999, 5, false)),
              "");
    EXPECT_TRUE(log.contains("Unexpected LoadElement 5 (expected 4), param 'enum'."));
    EXPECT_EQ(param->values.templateElementCount(), 4);

    // The template from the info's first row.
    param->resetToTemplate(9999, 4, true, nullptr, {});
    // Index 4 was the next free one, so the template grows from four to five elements. The call
    // with 7 then finds 5 expected and adds nothing.
    EXPECT_EQ(param->values.templateElementCount(), 5);
    param->resetToTemplate(9999, 7, true, nullptr, {});
    EXPECT_TRUE(log.contains("Unexpected Element 7 (expected 5), param 'enum'."));
    // Element -1 resets the whole template, which drops the appended elements and brings back the
    // three of the info's first row.
    param->resetToTemplate(9999, -1, true, nullptr, {});
    EXPECT_EQ(param->values.templateElementCount(), 3);
    // An empty entry resets the group to the template.
    RealChange change(param, 2, 0, {9});
    param->applyChange(change.change, nullptr, {});
    EXPECT_EQ(takeMessage(param->loadStoredValues(entryOfRows({}), nullptr, false, {}, 2, -1, false)), "");
    // The group keeps no elements of its own; the template's three values are not copied into it.
    EXPECT_EQ(param->values.elementCount(2), 0);
}
