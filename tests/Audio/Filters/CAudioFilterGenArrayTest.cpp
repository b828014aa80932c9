// Generator arrays: the menus of the shared description, numbering, and the errors of an item.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterBypassGen.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

// Checks arrays that offer filter generators by number. The fixture builds an array in the order
// the object tree needs: add and initialise the array, create its items, then initialise the
// children, after which lookups by number can be made. Other tests read the arrays of the shared
// description, or create faulty items and compare the error texts. Generators are compared by
// address, so an array must hand out the shared object itself.
class GenArrayTest : public FilterTest {
protected:
    // An array below the shared root with items of the given numbers (as texts; null for none),
    // each naming the generator at the same position of names.
    const CAudioFilterGenArray& array(std::initializer_list<std::pair<const char*, const char*>> items) {
        CObject* object = nullptr;
        EXPECT_EQ(shared->addChild(object, CString("audio:fltgen-array"), CString("array"), false), nullptr);
        EXPECT_EQ(takeMessage(object->init()), "");
        for (const auto& [generator, index] : items) {
            // A null index leaves the attribute out altogether, which is how the default number
            // gets tested.
            if (index)
                EXPECT_EQ(create(object, "audio:fltgen-array-item", "item",
                                 {{"fltgen", generator}, {"index", index}}),
                          "");
            else
                EXPECT_EQ(create(object, "audio:fltgen-array-item", "item", {{"fltgen", generator}}), "");
        }
        // Runs after the items exist; the array's own init came before them.
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        return *dynamic_cast<CAudioFilterGenArray*>(object);
    }
    const CAudioFilterGen* flt(const char* name) const { return &gen(name); }
};

} // namespace

TEST_F(GenArrayTest, TheSharedArraysOfferTheirGeneratorsByNumber) {
    const struct {
        const char* array;
        std::vector<const char*> entries;
    } arrays[] = {
        {"audio.fltarray.std", {"bypass", "peak_tensaB", "ls_rbj", "hs_rbj", "lp2_rbj", "hp2_rbj"}},
        {"audio.fltarray.firlp", {"firlp"}},
        {"audio.fltarray.hbf-steep5",
         {"hbf212t20", "hbf186t20", "hbf159t20", "hbf133t20", "hbf106t20", "hbf80t20", "hbf53t20"}},
        {"audio.fltarray.hbf-soft", {"hbf225t4", "hbf171t4", "hbf116t4", "hbf62t4"}},
        {"audio.keyfilters",
         {"bypass", "peak_tensaB_fixed", "ls_rbj2", "hs_rbj2", "lp2_rbj2", "hp2_rbj2", "lp4_lr_bw2",
          "hp4_lr_bw2", "bp2_tensaA"}},
    };
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.array);
        const auto& menu = find<CAudioFilterGenArray>(a.array);
        const int32_t count = int32_t(a.entries.size());
        // The position in the list is the expected number, so reordering entries here means a
        // different menu.
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(menu.getItemGen(i), flt(a.entries[size_t(i)])) << i;
        // Numbers just outside either end give null, not an error.
        EXPECT_EQ(menu.getItemGen(count), nullptr);
        EXPECT_EQ(menu.getItemGen(-1), nullptr);
    }
    EXPECT_NE(dynamic_cast<const CAudioFilterBypassGen*>(
                  find<CAudioFilterGenArray>("audio.keyfilters").getItemGen(0)),
              nullptr);
}

TEST_F(GenArrayTest, NumbersMayLeaveGapsAndRepeat) {
    const auto& gaps = array({{"shared::audio.flt.lp2_rbj", "0"},
                              {"shared::audio.flt.hp2_rbj", "1"},
                              {"shared::audio.flt.ls_rbj", "3"},
                              {"shared::audio.flt.hs_rbj", "-1"}});
    // The highest number, 3, makes four slots, 0 to 3, with slot 2 empty. The item numbered -1
    // adds none, so this count matches the four children below only by coincidence.
    EXPECT_EQ(gaps.items().count(), 4);
    EXPECT_EQ(gaps.items()[2], nullptr);
    EXPECT_EQ(gaps.getItemGen(0), flt("lp2_rbj"));
    EXPECT_EQ(gaps.getItemGen(1), flt("hp2_rbj"));
    EXPECT_EQ(gaps.getItemGen(2), nullptr);
    EXPECT_EQ(gaps.getItemGen(3), flt("ls_rbj"));
    EXPECT_EQ(gaps.getItemGen(4), nullptr);
    EXPECT_EQ(gaps.getItemGen(-1), nullptr);
    // The item numbered -1 stays a child but is not offered.
    EXPECT_EQ(gaps.childCount(), 4);

    // A later item with the same number wins; an item without "index" is number 0.
    const auto& repeated = array({{"shared::audio.flt.lp2_rbj", "1"},
                                  {"shared::audio.flt.hp2_rbj", "1"},
                                  {"shared::audio.flt.bypass", nullptr}});
    EXPECT_EQ(repeated.getItemGen(1), flt("hp2_rbj"));
    EXPECT_EQ(repeated.getItemGen(0), flt("bypass"));

    // Numbers beyond the highest are not offered either, rather than growing the array to them.
    const auto& far = array({{"shared::audio.flt.lp2_rbj", "4095"},
                             {"shared::audio.flt.hp2_rbj", "4096"},
                             {"shared::audio.flt.ls_rbj", "2147483647"}});
    // 4095 is the highest number accepted, which makes 4096 slots. The next number up is ignored,
    // and so is 2147483647, the largest int32_t, for which number + 1 would overflow.
    EXPECT_EQ(far.items().count(), 4096);
    EXPECT_EQ(far.getItemGen(4095), flt("lp2_rbj"));
    EXPECT_EQ(far.getItemGen(4096), nullptr);
    EXPECT_EQ(far.getItemGen(2147483647), nullptr);

    // With no items, even number 0 gives null.
    EXPECT_EQ(array({}).getItemGen(0), nullptr);
}

TEST_F(GenArrayTest, AnItemNeedsAnArrayParentAndAGenerator) {
    CObject* menu = nullptr;
    // The menu sits directly below "audio", so "^^missing" on one of its items resolves to
    // 'audio.missing', the path the message quotes.
    ASSERT_EQ(shared->findObject(CString("audio"))
                  ->addChild(menu, CString("audio:fltgen-array"), CString("menu"), false),
              nullptr);
    EXPECT_EQ(create(menu, "audio:fltgen-array-item", "item", {{"index", "1"}}),
              "Object name attribute 'fltgen' cannot be empty.");
    EXPECT_EQ(create(menu, "audio:fltgen-array-item", "item", {{"fltgen", "^^missing"}}),
              "Name attribute 'fltgen' refers to a non-existent object '^^missing' ('audio.missing')");
    // This name does resolve, but to an object that is not a generator, so the error differs from
    // that of a missing name.
    EXPECT_EQ(create(menu, "audio:fltgen-array-item", "item", {{"fltgen", "shared::audio.fltarray"}}),
              "Name attribute 'fltgen' refers to object 'shared::audio.fltarray' ('audio.fltarray') of "
              "incompatible "
              "type.");
    // The generator named here and in the next case is valid, so the parent alone causes the
    // error. Neither the root nor the object that holds the generators will do as a parent.
    EXPECT_EQ(create(shared, "audio:fltgen-array-item", "item", {{"fltgen", "shared::audio.flt.lp2_rbj"}}),
              "CAudioFilterGenArray class parent expected.");
    EXPECT_EQ(create(shared->findObject(CString("audio.flt")), "audio:fltgen-array-item", "item",
                     {{"fltgen", "shared::audio.flt.lp2_rbj"}}),
              "CAudioFilterGenArray class parent expected.");
}
