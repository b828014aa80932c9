// The value storage: changes and redefinitions, group counts, template filling, clamping,
// initialisation from an info, and the stored form with the checks that keep damaged or hostile
// stored data from changing or overrunning a storage.
#include "AudioTestSupport.h"

#include "Audio/CAudioParamInfo.h"

#include <cmath>
#include <limits>

using namespace tml;
using namespace tml::audiotest;

namespace {

using Rows = std::vector<std::vector<double>>;

// A real storage of element size s whose template (and group 0) is templateValues.
void redefineReal(CAudioParamStorage& storage, int s, std::vector<double> templateValues, int revision = 0) {
    // kRedefine stands where an ordinary change has its group number. The values become both the
    // template and the content of group 0, and the groups held before are dropped.
    TestChange c(CAudioParamChange::kRedefine, 0, std::move(templateValues), true, formatOf(s, 0, revision));
    ASSERT_EQ(takeMessage(storage.applyChange(c.change)), "");
}

// Makes the storage hold exactly these groups (each set as a resizing change).
void setRows(CAudioParamStorage& storage, const Rows& rows) {
    // Setting the count drops groups beyond the rows, which no change to the remaining groups
    // would do. Each row is then written from element 0 with resize, so the group ends up with
    // exactly those elements, and an empty row leaves an empty group.
    storage.setGroupCount(int(rows.size()));
    for (size_t g = 0; g < rows.size(); ++g) ASSERT_EQ(apply(storage, int32_t(g), 0, rows[g], true), "");
    storage.setGroupCount(int(rows.size()));
}

Rows rowsOf(const CAudioParamStorage& storage) {
    Rows rows;
    for (int g = 0; g < storage.groupCount(); ++g) rows.push_back(rowOf(storage, g));
    return rows;
}

// A string storage whose template is the texts (and group 0 too), with the items in its own pool.
void redefineStrings(CAudioParamStorage& storage, std::initializer_list<const char*> templateTexts) {
    // String elements are stored as doubles that number items in a pool. This pool ends with the
    // helper, so the storage has to copy the items into its own and renumber its elements
    // accordingly.
    CAudioParamData source;
    std::vector<double> indices;
    for (const char* text : templateTexts) indices.push_back(source.addString(CString(text)));
    TestChange c(CAudioParamChange::kRedefine, 0, indices, true, formatOf(1, 1), &source);
    ASSERT_EQ(takeMessage(storage.applyChange(c.change)), "");
}

// Sets a group of a string storage to the texts.
void setTexts(CAudioParamStorage& storage, int group, std::initializer_list<const char*> texts, int first = 0,
              bool resize = true) {
    // With the default arguments the texts replace the whole group. An empty list with resize cuts
    // the group at the given first element.
    CAudioParamData source;
    std::vector<double> indices;
    for (const char* text : texts) indices.push_back(source.addString(CString(text)));
    ASSERT_EQ(apply(storage, group, first, indices, resize, &source), "");
}

} // namespace

TEST(AudioParamStorage, ChangesWriteGrowFillAndCutGroups) {
    // The element size s is the number of values per element, while first counts elements: with s
    // = 2, first = 2 begins at the fifth value of the row.
    struct Case {
        const char* what;
        int s;
        std::vector<double> templateValues;
        Rows before;
        int group, first;
        std::vector<double> values;
        bool resize;
        Rows after;
    };
    const std::vector<double> t5 = {10, 20, 30, 40, 50};
    // Two rules meet in the gap cases. A missing element takes the template's element of the same
    // position: {1, 2} changed at element 5 gets 30, 40, 50 and then the 9. Past the template's
    // end it takes the template's first element, so with {10, 20} the same gap becomes 10, 10, 10.
    // The gap is filled even when the change carries no values: {1} changed at element 3 grows to
    // three elements, 1, 20, 30.
    const Case cases[] = {
        {"a later group adds empty groups", 1, t5, {{1}, {2}}, 4, 0, {7}, false, {{1}, {2}, {}, {}, {7}}},
        {"missing elements take the template's", 1, t5, {{1, 2}}, 0, 5, {9}, false, {{1, 2, 30, 40, 50, 9}}},
        {"beyond the template, its first element",
         1,
         {10, 20},
         {{1, 2}},
         0,
         5,
         {9},
         false,
         {{1, 2, 10, 10, 10, 9}}},
        {"no values with resize cut the group", 1, t5, {{1, 2, 3, 4}}, 0, 1, {}, true, {{1}}},
        {"no values without resize only fill", 1, t5, {{1}}, 0, 3, {}, false, {{1, 20, 30}}},
        {"an overwrite keeps what follows", 1, t5, {{1, 2, 3, 4}}, 0, 0, {7, 8}, false, {{7, 8, 3, 4}}},
        {"a resizing overwrite ends the group", 1, t5, {{1, 2, 3, 4}}, 0, 1, {7}, true, {{1, 7}}},
        {"a change past the end grows the group", 1, t5, {{1, 2}}, 0, 1, {7, 8, 9}, false, {{1, 7, 8, 9}}},
        {"components move by element", 2, {1, 2}, {{}}, 0, 2, {5, 6}, false, {{1, 2, 1, 2, 5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioParamStorage storage;
        // The redefinition comes first because it overwrites group 0 and drops the others; setRows
        // then builds the starting state.
        redefineReal(storage, c.s, c.templateValues);
        setRows(storage, c.before);
        EXPECT_EQ(apply(storage, c.group, c.first, c.values, c.resize), "");
        EXPECT_EQ(rowsOf(storage), c.after);
    }
}

TEST(AudioParamStorage, ARedefinitionReplacesEverythingAndOnlyMatchingChangesAreApplied) {
    CAudioParamStorage storage;
    EXPECT_FALSE(storage.isDefined());
    // An undefined storage ignores ordinary changes.
    TestChange early(0, 0, {1}, false, formatOf(1, 0));
    EXPECT_EQ(takeMessage(storage.applyChange(early.change)), "");
    EXPECT_EQ(storage.groupCount(), 0);

    redefineReal(storage, 1, {1, 2}, 4);
    setRows(storage, {{5}, {6, 7}, {8}});
    // Three groups collapse into one that equals the new template, and the revision moves from 4
    // to 5.
    redefineReal(storage, 1, {1, 2, 3}, 5);
    EXPECT_EQ(rowsOf(storage), (Rows{{1, 2, 3}}));
    EXPECT_EQ(storage.templateElementCount(), 3);
    EXPECT_EQ(storage.format().revision, 5);

    // Changes of another revision or element size change nothing.
    const std::string before = snapshot(storage);
    // Each of these differs from the storage in one respect only: the first carries revision 4
    // instead of 5, the second has two values per element instead of one. Both are passed over
    // without an error.
    TestChange oldRevision(0, 0, {9}, false, formatOf(1, 0, 4));
    TestChange otherSize(0, 0, {9, 9}, false, formatOf(2, 0, 5));
    EXPECT_EQ(takeMessage(storage.applyChange(oldRevision.change)), "");
    EXPECT_EQ(takeMessage(storage.applyChange(otherSize.change)), "");
    EXPECT_EQ(snapshot(storage), before);

    // A redefinition of a string storage drops every group and item it held.
    CAudioParamStorage texts;
    redefineStrings(texts, {"x"});
    setTexts(texts, 1, {"p", "q"});
    redefineStrings(texts, {"a", "b", "c"});
    EXPECT_EQ(texts.groupCount(), 1);
    EXPECT_EQ(textsOf(texts, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(texts.data().count(), 6); // three for the template, three for group 0
}

TEST(AudioParamStorage, StringElementsOwnTheirItems) {
    CAudioParamStorage storage;
    redefineStrings(storage, {"t0", "t1"});
    setTexts(storage, 0, {"a", "b", "c", "d"});
    // The template owns its two items apart from the four of group 0; the sums below are written
    // in the same way.
    EXPECT_EQ(storage.data().count(), 2 + 4);

    // Cutting the group releases the items of the elements cut off.
    setTexts(storage, 0, {}, 1, true);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a"}));
    EXPECT_EQ(storage.data().count(), 2 + 1);

    // Filled elements get copies of the template's items; overwritten ones give theirs up.
    setTexts(storage, 0, {"z"}, 3, false);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "t1", "t0", "z"}));
    setTexts(storage, 0, {"y"}, 1, false);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "y", "t0", "z"}));
    // Replacing "t1" by "y" added one item and released one, so there are still four for the
    // group.
    EXPECT_EQ(storage.data().count(), 2 + 4);

    // Shrinking the group count releases the items of the groups removed.
    setTexts(storage, 2, {"g2"});
    storage.setGroupCount(1);
    EXPECT_EQ(storage.data().count(), 2 + 4);
    // clear() keeps the format, so the storage stays defined, but it releases the template's items
    // too and sets the pool's counter back to 0.
    storage.clear();
    EXPECT_TRUE(storage.isDefined());
    EXPECT_EQ(storage.data().count(), 0);
    EXPECT_EQ(storage.data().counter(), 0);
}

TEST(AudioParamStorage, FillingWithoutTemplateValuesIsRefusedAndChangesNothing) {
    CAudioParamStorage storage;
    // setFormat() defines the storage without giving it a template. The change after it still
    // works, because it starts at element 0 and leaves no gap to fill.
    storage.setFormat(formatOf(1, 0));
    ASSERT_EQ(apply(storage, 1, 0, {4, 5}, false), "");
    const std::string before = snapshot(storage);
    // Group 1 holds elements 0 and 1, so writing at element 4 would need 2 and 3 from the
    // template.
    EXPECT_EQ(apply(storage, 1, 4, {9}, false),
              "Elements 2 to 3 of group 1 cannot be filled: the storage has no template values.");
    // Group 3 does not exist yet. The refusal has to come before groups are added, or the snapshot
    // would show the new empty ones.
    EXPECT_EQ(apply(storage, 3, 1, {}, false),
              "Elements 0 to 0 of group 3 cannot be filled: the storage has no template values.");
    EXPECT_EQ(snapshot(storage), before);

    // A redefinition without values cannot start beyond element 0 either.
    TestChange empty(CAudioParamChange::kRedefine, 2, {}, false, formatOf(1, 0, 3));
    EXPECT_EQ(takeMessage(storage.applyChange(empty.change)),
              "Elements 0 to 1 of group 0 cannot be filled: the storage has no template values.");
    EXPECT_EQ(snapshot(storage), before);

    // With template values set, the same change is applied.
    const double values[] = {7};
    storage.setTemplateValues(values, 1, storage.data());
    EXPECT_EQ(apply(storage, 1, 4, {9}, false), "");
    EXPECT_EQ(rowOf(storage, 1), (std::vector<double>{4, 5, 7, 7, 9}));
}

TEST(AudioParamStorage, ClampingKeepsValuesInTheRangeOfTheirComponent) {
    CAudioParamStorage storage;
    // With two values per element these are the pairs (-5, 50), (5, -50) and (NaN, 3). The bounds
    // belong to the component, the same for each element.
    redefineReal(storage, 2, {-5, 50, 5, -50, std::nan(""), 3});
    CAudioParamInfo info;
    info.minimumValues.add(10); // bounds given the wrong way round still make the range 0 to 10
    info.minimumValues.add(-1);
    info.maximumValues.add(0);
    info.maximumValues.add(1);
    storage.clampValues(info);
    const std::vector<double> row = rowOf(storage, 0);
    // The first component is held in 0 to 10, which lifts -5 to 0 and leaves 5. The second is held
    // in -1 to 1, which turns 50, -50 and 3 into 1, -1 and 1. A NaN passes through unchanged.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 1);
    EXPECT_EQ(row[2], 5);
    EXPECT_EQ(row[3], -1);
    EXPECT_TRUE(std::isnan(row[4]));
    EXPECT_EQ(row[5], 1);
}

TEST(AudioParamStorage, InitialisingFromAnInfoTakesItsDefaultRows) {
    CAudioParamInfo info;
    // The values in the default rows are item numbers in the info's own pool, so the storage has
    // to copy the items as well.
    info.format = formatOf(1, 1, 2);
    for (std::initializer_list<const char*> texts :
         {std::initializer_list<const char*>{"a", "b", "c", "d"}, {"x"}}) {
        CAudioParamValueArray* row = info.defaultRows.addNew();
        for (const char* text : texts) row->add(info.data.addString(CString(text)));
    }

    CAudioParamStorage storage;
    // A -1 sets no limit, for the group as for the element. The template is taken from the first
    // row, hence four template items besides the five of the two groups.
    storage.initFromInfo(info, -1, -1);
    EXPECT_EQ(storage.format(), info.format);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(textsOf(storage, 1), (std::vector<std::string>{"x"}));
    EXPECT_EQ(storage.templateElementCount(), 4);
    EXPECT_EQ(storage.data().count(), 4 + 5);

    // Only elements 0 to 1 of one group.
    storage.initFromInfo(info, 0, 1);
    EXPECT_EQ(storage.groupCount(), 1);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "b"}));

    // A group without a default row: defined, template values, no groups.
    storage.initFromInfo(info, 5, -1);
    EXPECT_TRUE(storage.isDefined());
    EXPECT_EQ(storage.groupCount(), 0);
    EXPECT_EQ(storage.templateElementCount(), 4);
}

TEST(AudioParamStorage, ElementValuesFallBackToTheTemplateAndTheDefault) {
    CAudioParamStorage storage;
    // The second argument is returned when there is neither a value nor a template, both before
    // the storage is defined and when it has just a format.
    EXPECT_EQ(storage.getElementValue(0, -7), -7);
    storage.setFormat(formatOf(1, 0));
    EXPECT_EQ(storage.getElementValue(2, -7), -7);
    redefineReal(storage, 1, {1, 2, 3, 4});
    // Group 0 holds 5 and 6 over the template 1, 2, 3, 4. Element 1 is in the group and gives 6,
    // element 3 comes from the template and gives 4, and element 9 is past both and gives the
    // template's first element, 1.
    ASSERT_EQ(apply(storage, 0, 0, {5, 6}, true), "");
    EXPECT_EQ(storage.getElementValue(1, -7), 6);
    EXPECT_EQ(storage.getElementValue(3, -7), 4);
    EXPECT_EQ(storage.getElementValue(9, -7), 1);
}

TEST(AudioParamStorage, StoredFormsHaveTheirByteLayout) {
    CAudioParamStorage real;
    redefineReal(real, 2, {1.5, -2, 3, 4, 0.25, 6});
    // The header is version 1, element size 2, data type 0 and one group. The group follows with
    // its element count, 3, and then its six values.
    EXPECT_EQ(storedForm(real), Bytes(ByteWriter().i32s({1, 2, 0, 1, 3}).f64s({1.5, -2, 3, 4, 0.25, 6})));

    CAudioParamStorage noGroups;
    noGroups.setFormat(formatOf(1, 2));
    // Formats with items write the number of items after the group count, even when it is 0.
    EXPECT_EQ(storedForm(noGroups), Bytes(ByteWriter().i32s({1, 1, 2, 0, 0})));

    // Stored indices run from 1 in order of appearance; the pool holds exactly those items.
    CAudioParamStorage texts;
    redefineStrings(texts, {"t"});
    setTexts(texts, 0, {"a", "b"});
    setTexts(texts, 1, {"c"});
    // After the header come the number of items and, for each, its index, its type and its
    // content. Then each group gives its element count and item indices: two elements with items 1
    // and 2, one element with item 3. The template's "t" is not stored.
    const Bytes all = ByteWriter()
                          .i32s({1, 1, 1, 2})
                          .i32s({3, 1, 1})
                          .str("a")
                          .i32s({2, 1})
                          .str("b")
                          .i32s({3, 1})
                          .str("c")
                          .i32s({2, 1, 2, 1, 3});
    EXPECT_EQ(storedForm(texts), all);
    // Storing group 1 alone renumbers from scratch: "c" is item 3 in the full form and item 1
    // here.
    const Bytes one = ByteWriter().i32s({1, 1, 1, 1}).i32s({1, 1, 1}).str("c").i32s({1, 1});
    EXPECT_EQ(storedForm(texts, 1), one);

    CAudioParamStorage raw;
    raw.setFormat(formatOf(1, 2));
    CAudioParamData items;
    // The item arrives with index 8, which the change refers to; the stored form below writes it
    // as 1.
    const Bytes itemStream = ByteWriter().i32s({1, 8, 2, 2}).bytes({'x', 'y'});
    CMemoryReader itemReader(itemStream.data(), int(itemStream.size()));
    ASSERT_EQ(takeMessage(items.load(itemReader)), "");
    ASSERT_EQ(apply(raw, 0, 0, {8}, true, &items), "");
    const Bytes rawForm = ByteWriter().i32s({1, 1, 2, 1}).i32s({1, 1, 2, 2}).bytes({'x', 'y'}).i32s({1, 1});
    EXPECT_EQ(storedForm(raw), rawForm);

    // Reading back: a single-group form leaves exactly one group; template items stay usable.
    ASSERT_EQ(load(texts, one), "");
    EXPECT_EQ(texts.groupCount(), 1);
    EXPECT_EQ(textsOf(texts, 0), (std::vector<std::string>{"c"}));
    // One item belongs to the template and one to the loaded group; those of the old groups are
    // gone.
    EXPECT_EQ(texts.data().count(), 2);
    ASSERT_EQ(load(texts, all), "");
    EXPECT_EQ(storedForm(texts), all);
    // Group 1 holds only "c", so element 1 has to be filled. That it becomes "t" proves the
    // template survived both loads.
    setTexts(texts, 1, {"d"}, 2, false);
    EXPECT_EQ(textsOf(texts, 1), (std::vector<std::string>{"c", "t", "d"}));

    CAudioParamStorage realCopy;
    // The format must be set before loading, since a stored form whose element size or data type
    // differs is refused.
    realCopy.setFormat(formatOf(2, 0));
    ASSERT_EQ(load(realCopy, storedForm(real)), "");
    EXPECT_EQ(rowsOf(realCopy), rowsOf(real));
    CAudioParamStorage rawCopy;
    rawCopy.setFormat(formatOf(1, 2));
    ASSERT_EQ(load(rawCopy, rawForm), "");
    // The row's value is an item number in the copy's own pool, so it has to be looked up there.
    EXPECT_EQ(rawCopy.data().getRaw(CAudioParamData::indexOf(rawCopy.row(0)[0])), blockOf("xy"));
}

TEST(AudioParamStorage, AFailedLoadLeavesTheStorageAsItWas) {
    // dataType is the type the storage is set up with, while bytes may claim another.
    struct Case {
        const char* what;
        int32_t dataType;
        Bytes bytes;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Counts are checked against the bytes left before they are used: 1000 groups cannot fit into
    // 8 bytes, and the count 2147483647 would overflow 32 bits if it were multiplied by the size
    // of a value first. Two cases fail at the very last element, after everything else has been
    // read, so a load that wrote as it went would leave its traces. In the "unknown item" case the
    // pool holds item 5 only, and element 1 asks for 6. An item count of -4 is read as no items,
    // so item 1 is missing.
    const Case cases[] = {
        {"version", 0, ByteWriter().i32s({2, 1, 0, 0}), "Unsupported data set version 2."},
        {"element size", 0, ByteWriter().i32s({1, 2, 0, 0}),
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
        {"data type", 0, ByteWriter().i32s({1, 1, 1, 0}),
         "Unsupported storage format (esize=1, dtype=1; should be: esize=1, dtype=0)."},
        {"cut header", 0, ByteWriter().i32s({1, 1}),
         "Premature end of memory resource while reading (pos 8, count 4, size 8)."},
        {"negative group count", 0, ByteWriter().i32s({1, 1, 0, -1}),
         "Invalid group count -1 (0 bytes left)."},
        {"group count beyond the data", 0, ByteWriter().i32s({1, 1, 0, 1000, 0, 0}),
         "Invalid group count 1000 (8 bytes left)."},
        {"negative element count", 0, ByteWriter().i32s({1, 1, 0, 1, -5}),
         "Invalid element count -5 in group 0 (0 bytes left)."},
        {"element count beyond the data", 0, ByteWriter().i32s({1, 1, 0, 2, 1}).f64(1).i32(1000000).f64(2),
         "Invalid element count 1000000 in group 1 (8 bytes left)."},
        {"largest element count", 0, ByteWriter().i32s({1, 1, 0, 1, INT32_MAX}),
         "Invalid element count 2147483647 in group 0 (0 bytes left)."},
        {"not a number", 0, ByteWriter().i32s({1, 1, 0, 2, 1}).f64(1).i32(2).f64s({2, nan}),
         "Element 1 of group 1 is not a number."},
        {"string version", 1, ByteWriter().i32s({3, 1, 1, 0, 0}), "Unsupported data set version 3."},
        {"unknown item", 1, ByteWriter().i32s({1, 1, 1, 1}).i32s({1, 5, 1}).str("x").i32s({2, 5, 6}),
         "Element 1 of group 0 names item 6, which the stored data do not hold."},
        {"item type", 1, ByteWriter().i32s({1, 1, 1, 1}).i32s({1, 5, 3}).i32(0),
         "Unknown data type 3 encountered"},
        {"string element count", 1, ByteWriter().i32s({1, 1, 1, 1}).i32s({0, 100}),
         "Invalid element count 100 in group 0 (0 bytes left)."},
        {"string too long", 1, ByteWriter().i32s({1, 1, 1, 1}).i32s({1, 1, 1, 70000}),
         "String length 70000 too long in readString()."},
        {"negative item count", 1, ByteWriter().i32s({1, 1, 1, 1}).i32s({-4, 1, 1}),
         "Element 0 of group 0 names item 1, which the stored data do not hold."},
        {"raw size", 2, ByteWriter().i32s({1, 1, 2, 1}).i32s({1, 1, 2, 99999}),
         "Invalid raw data size 99999 (0 bytes left)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioParamStorage storage;
        if (c.dataType == 0) {
            // The storage starts with content of its own, which a partial load would replace.
            redefineReal(storage, 1, {1, 2});
            setRows(storage, {{1, 2}, {3}});
        } else {
            CAudioParamData source;
            // A braced list is evaluated from left to right, so "a" enters the pool before "b".
            std::vector<double> indices = {double(source.addString(CString("a"))),
                                           double(source.addString(CString("b")))};
            TestChange c9999(CAudioParamChange::kRedefine, 0, indices, true, formatOf(1, c.dataType),
                             &source);
            ASSERT_EQ(takeMessage(storage.applyChange(c9999.change)), "");
        }
        const std::string before = snapshot(storage);
        EXPECT_EQ(load(storage, c.bytes), c.message);
        EXPECT_EQ(snapshot(storage), before);
    }
}

TEST(AudioParamStorage, RealChangesToLargeEnoughGroupsAllocateNothing) {
    CAudioParamStorage storage;
    redefineReal(storage, 2, {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(apply(storage, 1, 0, {1, 1, 2, 2, 3, 3, 4, 4}, true), "");
    // Remembering the address makes it possible to show that the group stays in the same block
    // throughout.
    const double* row = storage.row(1);
    // The changes are built before the counted section, because building them allocates. In each
    // round the cut leaves one element, the regrowth writes element 2 and fills element 1 from the
    // template, and the overwrite sets elements 0 and 1. The result is the same after each round:
    // 5, 5, 6, 6, 9, 9.
    TestChange cut(1, 1, {}, true, storage.format());
    TestChange regrow(1, 2, {9, 9}, false, storage.format());
    TestChange overwrite(1, 0, {5, 5, 6, 6}, false, storage.format());
    expectNoAllocation([&] {
        for (int i = 0; i < 100; ++i) {
            CErrorList::logAndDelete(storage.applyChange(cut.change));
            CErrorList::logAndDelete(storage.applyChange(regrow.change));
            CErrorList::logAndDelete(storage.applyChange(overwrite.change));
        }
    });
    // The group was cut and grown again within its block.
    EXPECT_EQ(storage.row(1), row);
    EXPECT_EQ(rowOf(storage, 1), (std::vector<double>{5, 5, 6, 6, 9, 9}));
    // Growing past the block does allocate (which shows that the count above would see it).
    TestChange beyond(1, 4, {1, 1}, false, storage.format());
    const int growing =
        allocationsDuring([&] { CErrorList::logAndDelete(storage.applyChange(beyond.change)); });
    if (growing >= 0) {
        EXPECT_GT(growing, 0);
    }
}

TEST(AudioParamValueArray, AppendingValueByValueReallocatesLogarithmicallyOften) {
    // A change widened over a gap of n elements appends its template values one element at a time.
    CAudioParamValueArray values;
    int reallocations = 0;
    for (int n = 1; n <= 4096; ++n) {
        // A reallocation is recognised by the changed capacity, so it is noted before resize().
        const int capacity = values.capacity();
        values.resize(n);
        values[n - 1] = n;
        if (values.capacity() != capacity) ++reallocations;
    }
    // Each capacity is twice the last plus one. The twelfth, 4095, falls one short of the 4096
    // elements, which makes a thirteenth step necessary.
    EXPECT_LE(reallocations, 13); // capacities 1, 3, 7, ... 8191
    bool kept = true;
    // The values have to survive each move to a larger block, not just the last one.
    for (int i = 0; i < values.count(); ++i) kept = kept && values[i] == i + 1;
    EXPECT_TRUE(kept);
    // Sized once from empty, an array takes no more than it needs.
    CAudioParamValueArray once;
    once.resize(100);
    EXPECT_EQ(once.capacity(), 100);
}
