// The data pool of string and raw items: indices, copies between pools and the pool stream, with
// the limits that stored data from outside must respect.
#include "AudioTestSupport.h"

#include "Audio/CAudioParamDataItemString.h"

using namespace tml;
using namespace tml::audiotest;

namespace {

std::string loadPool(CAudioParamData& pool, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    return takeMessage(pool.load(in));
}

} // namespace

TEST(AudioParamData, IndicesFollowTheCounterWhichNeverGoesBack) {
    CAudioParamData pool;
    EXPECT_EQ(pool.addString(CString("a")), 1);
    EXPECT_EQ(pool.addRaw(), 2);
    pool.removeItem(1);
    pool.removeItem(42); // nothing there
    EXPECT_EQ(pool.addString(CString("b")), 3);
    EXPECT_EQ(pool.count(), 2);

    // After a load the counter is the largest index read.
    ASSERT_EQ(loadPool(pool, ByteWriter().i32s({2, 5, 1}).str("x").i32s({2, 1}).str("y")), "");
    EXPECT_EQ(pool.addRaw(), 6);

    // A pool whose stream named the largest index hands out the lowest free positive one.
    ASSERT_EQ(
        loadPool(pool,
                 ByteWriter().i32s({3, 1, 1}).str("").i32s({2, 1}).str("").i32s({INT32_MAX, 1}).str("")),
        "");
    EXPECT_EQ(pool.addString(CString("c")), 3);
    EXPECT_EQ(pool.addString(CString("d")), 4);
}

TEST(AudioParamData, ItemsAreReadByTypeAndCopiedWithTheirWidth) {
    CAudioParamData pool;
    CString wide("wide");
    wide.makeWide();
    const int32_t text = pool.addString(wide);
    const int32_t raw = pool.addRaw();
    EXPECT_TRUE(pool.getString(text).isWide());
    EXPECT_EQ(utf8(pool.getString(text)), "wide");
    EXPECT_TRUE(pool.getString(raw).isEmpty());
    EXPECT_TRUE(pool.getString(99).isEmpty());
    EXPECT_EQ(pool.getRaw(text).size(), 0);

    // A copy within the same pool is independent of its source.
    const int32_t copy = pool.copyItem(text, pool);
    pool.removeItem(text);
    EXPECT_EQ(utf8(pool.getString(copy)), "wide");
    EXPECT_TRUE(pool.getString(copy).isWide());
    // Copying an index the source does not hold adds nothing.
    EXPECT_EQ(pool.copyItem(12345, pool), 0);
    EXPECT_EQ(pool.count(), 2);

    // assign takes the counter and clones every item under its index.
    CAudioParamData other;
    other.assign(pool);
    EXPECT_EQ(utf8(other.getString(copy)), "wide");
    EXPECT_EQ(other.getItem(raw)->getType(), CAudioParamFormat::kRaw);
    EXPECT_NE(other.getItem(raw), pool.getItem(raw));
    CAudioParamData empty;
    empty.addRaw();
    empty.addRaw();
    empty.removeItem(1);
    empty.removeItem(2);
    other.assign(empty);
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(other.addRaw(), 3);

    // Values name items by rounding halves away from zero; values beyond 32 bits name none.
    EXPECT_EQ(CAudioParamData::indexOf(2.5), 3);
    EXPECT_EQ(CAudioParamData::indexOf(-2.5), -3);
    EXPECT_EQ(CAudioParamData::indexOf(1e300), INT32_MIN);
    EXPECT_EQ(CAudioParamData::indexOf(std::nan("")), INT32_MIN);
}

TEST(AudioParamData, ThePoolStreamListsItemsInIndexOrder) {
    CAudioParamData pool;
    ASSERT_EQ(loadPool(pool, ByteWriter().i32s({2, 9, 2}).str("xyz").i32s({4, 1}).str("four")), "");
    EXPECT_EQ(streamOf(pool), Bytes(ByteWriter().i32s({2, 4, 1}).str("four").i32s({9, 2}).str("xyz")));
    EXPECT_EQ(utf8(pool.getString(4)), "four");
    EXPECT_EQ(pool.getRaw(9), blockOf("xyz"));

    // The same index twice keeps the second item.
    ASSERT_EQ(loadPool(pool, ByteWriter().i32s({2, 7, 1}).str("first").i32s({7, 1}).str("second")), "");
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(utf8(pool.getString(7)), "second");
}

TEST(AudioParamData, LoadingFailsOnDamagedStreams) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
        int itemsKept;
        int32_t counter;
    };
    const Case cases[] = {
        {"empty count", ByteWriter().i32(0), "", 0, 0},
        {"negative count", ByteWriter().i32(-3), "", 0, 0},
        {"unknown type", ByteWriter().i32s({2, 1, 1}).str("a").i32s({2, 3, 0}),
         "Unknown data type 3 encountered", 1, 2},
        {"more items than bytes", ByteWriter().i32s({2, 1, 1}).str("a"),
         "Invalid item count 2 (13 bytes left).", 0, 0},
        {"huge count", ByteWriter().i32(INT32_MAX), "Invalid item count 2147483647 (0 bytes left).", 0, 0},
        {"raw size beyond the data", ByteWriter().i32s({1, 4, 2, 1000}).i32(0),
         "Invalid raw data size 1000 (4 bytes left).", 1, 4},
        {"negative raw size", ByteWriter().i32s({1, 4, 2, -1}), "Invalid raw data size -1 (0 bytes left).", 1,
         4},
        {"cut string", ByteWriter().i32s({1, 3, 1, 10}).i32(0),
         "Premature end of memory resource while reading (pos 16, count 10, size 20).", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioParamData pool;
        pool.addString(CString("old"));
        EXPECT_EQ(loadPool(pool, c.bytes), c.message);
        EXPECT_EQ(pool.count(), c.itemsKept);
        EXPECT_EQ(pool.counter(), c.counter);
    }
}
