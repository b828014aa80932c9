// The change stream: its byte layout, reading it back, and the checks that refuse damaged or
// hostile changes before they are allocated for or applied.
#include "AudioTestSupport.h"

#include "Audio/CAudioParamChangeBuffer.h"

#include <limits>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Gives the error's text, or an empty string on success. A loaded change points into the buffer
// for its values and data, so the buffer has to live as long as the change is used.
std::string loadChange(CAudioParamChangeBuffer& buffer, const Bytes& bytes, CAudioParamChange& change) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    return takeMessage(CAudioParamChange::load(buffer, in, change));
}

} // namespace

TEST(AudioParamChange, RealChangesKeepTheirFieldsThroughTheStream) {
    CAudioParamFormat format = formatOf(2, 0, 3);
    format.isSingleGroup = true;
    TestChange c(1, 2, {0.5, -1, 4, 8}, true, format);
    // Nine integers: group 1, first element 2, 2 elements, resize 1, element size 2, data type 0,
    // the single-group flag 1, another flag 0 and revision 3. Then 2 elements of size 2 follow as
    // four doubles.
    const Bytes bytes = ByteWriter().i32s({1, 2, 2, 1, 2, 0, 1, 0, 3}).f64s({0.5, -1, 4, 8});
    EXPECT_EQ(streamOf(c.change), bytes);

    CAudioParamChangeBuffer buffer;
    CAudioParamChange read;
    // The origin has no place in the stream, so loading must leave the one the caller set
    // beforehand.
    CObject* const origin = reinterpret_cast<CObject*>(uintptr_t(0x40));
    read.origin = origin;
    ASSERT_EQ(loadChange(buffer, bytes, read), "");
    EXPECT_EQ(read.group, 1);
    EXPECT_EQ(read.firstElement, 2);
    EXPECT_EQ(read.elementCount, 2);
    EXPECT_TRUE(read.resize);
    EXPECT_EQ(read.format, format);
    EXPECT_EQ(read.origin, origin);
    // The values are not copied into the change itself: it borrows the buffer's array.
    EXPECT_EQ(read.values, buffer.values.data());
    EXPECT_EQ(std::vector<double>(read.values, read.values + 4), (std::vector<double>{0.5, -1, 4, 8}));
}

TEST(AudioParamChange, DataTypedChangesCarryExactlyTheirItems) {
    CAudioParamData pool;
    // Indices start at 1, so item 7 holds the text "7" and item 3 the text "3", which makes it
    // easy to see which items travelled.
    for (int i = 1; i <= 7; ++i) pool.addString(CString(std::to_string(i).c_str()));
    TestChange c(CAudioParamChange::kRedefine, 0, {7, 3}, false, formatOf(1, 1), &pool);
    // The items go into a fresh pool in value order: indices 1 and 2.
    const Bytes bytes = ByteWriter()
                            .i32s({9999, 0, 2, 0, 1, 1, 0, 0, 0})
                            .i32s({1, 2})
                            .i32s({2, 1, 1})
                            .str("7")
                            .i32s({2, 1})
                            .str("3");
    // After the header the two indices go out as integers, not as doubles. The pool follows: its
    // item count 2, then for each item its index, its type 1 and its text. Values 7 and 3 were
    // renumbered to 1 and 2, as the five unused items stay behind.
    EXPECT_EQ(streamOf(c.change), bytes);

    CAudioParamChangeBuffer buffer;
    CAudioParamChange read;
    ASSERT_EQ(loadChange(buffer, bytes, read), "");
    EXPECT_EQ(read.data, &buffer.data);
    EXPECT_EQ(buffer.data.count(), 2);
    // The numbers differ from those of the source, so the check goes by text: what each element
    // names must be the same as before.
    EXPECT_EQ(utf8(buffer.data.getString(CAudioParamData::indexOf(read.values[0]))), "7");
    EXPECT_EQ(utf8(buffer.data.getString(CAudioParamData::indexOf(read.values[1]))), "3");

    // A change without elements writes an empty pool.
    TestChange none(0, 4, {}, true, formatOf(1, 2), &pool);
    // Nine integers of header and a tenth, 0, for the number of items. None of the seven strings
    // in the source pool is written.
    EXPECT_EQ(streamOf(none.change), Bytes(ByteWriter().i32s({0, 4, 0, 1, 1, 2, 0, 0, 0, 0})));
}

TEST(AudioParamChange, DamagedChangesAreRefusedAndLeaveTheChangeAsItWas) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // Leaves resize, both flags and the revision at 0, so a row varies only the five fields that
    // its message names. The header takes 36 bytes.
    auto header = [](int32_t group, int32_t first, int32_t count, int32_t size, int32_t type) {
        return ByteWriter().i32s({group, first, count, 0, size, type, 0, 0, 0});
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits are tested right at their edge. 9999 is the redefinition's group, so 10000 is the
    // first one refused; INT32_MAX plus one element passes 32 bits, and so does 0x10000000 times
    // 16, which is 2 to the 32nd. Three elements of size 2 need 48 bytes where 40 are left. The
    // cut pool ends at 56: a header of 36 bytes and five integers, the last announcing 5 bytes of
    // text.
    const Case cases[] = {
        {"negative group", header(-1, 0, 0, 1, 0),
         "Invalid change header (group -1, first element 0, element count 0, element size 1, data type 0)."},
        {"group beyond the template's", header(10000, 0, 0, 1, 0),
         "Invalid change header (group 10000, first element 0, element count 0, element size 1, data type "
         "0)."},
        {"negative first element", header(0, -1, 0, 1, 0),
         "Invalid change header (group 0, first element -1, element count 0, element size 1, data type 0)."},
        {"negative element count", header(0, 0, -2, 1, 0),
         "Invalid change header (group 0, first element 0, element count -2, element size 1, data type 0)."},
        {"element size 0", header(0, 0, 0, 0, 0),
         "Invalid change header (group 0, first element 0, element count 0, element size 0, data type 0)."},
        {"data type 3", header(0, 0, 0, 1, 3),
         "Invalid change header (group 0, first element 0, element count 0, element size 1, data type 3)."},
        {"string of element size 2", header(0, 0, 0, 2, 1),
         "Invalid change header (group 0, first element 0, element count 0, element size 2, data type 1)."},
        {"last element beyond 32 bits", header(0, INT32_MAX, 1, 1, 0).f64(1),
         "Invalid change header (group 0, first element 2147483647, element count 1, element size 1, data "
         "type "
         "0)."},
        {"values beyond 32 bits", header(0, 0, 0x10000000, 16, 0),
         "Invalid change header (group 0, first element 0, element count 268435456, element size 16, data "
         "type "
         "0)."},
        {"values beyond the data", header(0, 0, 3, 2, 0).f64s({1, 2, 3, 4, 5}),
         "Change values of 3 elements exceed the 40 bytes left."},
        {"indices beyond the data", header(0, 0, 1000, 1, 1).i32(1),
         "Change values of 1000 elements exceed the 4 bytes left."},
        {"not a number", header(0, 0, 2, 1, 0).f64s({1, nan}), "Value 1 of the change is not a number."},
        {"unknown item", header(0, 0, 2, 1, 2).i32s({1, 2}).i32s({1, 1, 2, 0}),
         "Element 1 of the change names item 2, which its data do not hold."},
        {"cut pool", header(0, 0, 1, 1, 1).i32s({1, 1, 1, 1, 5}),
         "Premature end of memory resource while reading (pos 56, count 5, size 56)."},
        {"cut header", ByteWriter().i32s({0, 0, 0}),
         "Premature end of memory resource while reading (pos 12, count 4, size 12)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioParamChangeBuffer buffer;
        CAudioParamChange change;
        // Values that no row uses, so a field written before a later check failed would show. The
        // change may be filled in only once everything was read and checked.
        change.group = 7;
        change.elementCount = 5;
        EXPECT_EQ(loadChange(buffer, c.bytes, change), c.message);
        EXPECT_EQ(change.group, 7);
        EXPECT_EQ(change.elementCount, 5);
        EXPECT_EQ(change.values, nullptr);
    }
}
