// The numbered-list interface: the unavailable marker, the interface's defaults, the item cache
// that the lookups build once and answer from, and the change notice of a value list's wrapper.
#include "UI/CDynList.h"

#include "UI/CDynListValueList.h"

#include "ListsTestSupport.h"

using namespace tml;
using namespace tml::liststest;

namespace dynlisttest {

using Texts = std::vector<std::string>;

// List 0: "a" numbered 5, "b" unavailable, "c" numbered 5 again; list 1: "x" and "y" with no
// records; every other list is empty. Counts how often it lists.
class TSource : public CDynList {
public:
    void getListItems(int32_t listId, COwnedArray<CString>& items) override {
        ++listings;
        if (listId == 0) {
            items.add(CString("a"));
            recordItem(0, 0).number = 5;
            items.add(CString("b"));
            recordItem(0, 1).isUnavailable = true;
            items.add(CString("c"));
            recordItem(0, 2).number = 5;
        } else if (listId == 1) {
            items.add(CString("x"));
            items.add(CString("y"));
        }
    }
    int listings = 0;
};

TEST(DynListTest, TheMarkerIsPutInFrontOnceAndTakenOff) {
    const CString wide = [] {
        CString text("[N/A]");
        text.makeWide();
        text.appendUnit(0x3A9);
        return text;
    }();
    struct Case {
        CString text;
        bool remove;
        CString expected;
    };
    CString omega;
    omega.makeWide();
    omega.appendUnit(0x3A9);
    const Case cases[] = {
        {CString("[N/A]Name"), true, CString("Name")},
        {CString("[N/A]"), true, CString("")},
        {CString("Name"), true, CString("Name")},
        {CString("[N/A"), true, CString("[N/A")},
        {CString("[N/A]Name"), false, CString("[N/A]Name")},
        {CString("Name"), false, CString("[N/A]Name")},
        {CString(""), false, CString("[N/A]")},
        {CString("[n/a]x"), false, CString("[N/A][n/a]x")},
        // 16-bit texts compare unit by unit.
        {wide, true, omega},
        {wide, false, wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text) + (c.remove ? " remove" : " add"));
        EXPECT_EQ(utf8(markUnavailable(c.text, c.remove)), utf8(c.expected));
    }
}

TEST(DynListTest, TheDefaultsOfferListZeroFromTheRootAndNothingElse) {
    TSource source;
    EXPECT_EQ(source.getSelectedIndex(CDynList::kRootList), -1);
    EXPECT_EQ(source.getSelectedIndex(0), -1);
    CAttrMap arguments;
    arguments.setFromText("index", CString("3"));
    EXPECT_EQ(source.getItemArgs(0, 0, arguments), nullptr);
    EXPECT_TRUE(arguments.isEmpty());
    struct Case {
        int32_t list;
        int32_t item;
        int32_t opens;
    };
    for (const Case& c : {Case{-1, 0, 0}, Case{-1, -5, 0}, Case{-1, 9, 0}, Case{0, 0, -1}, Case{3, 1, -1}}) {
        SCOPED_TRACE(std::to_string(c.list) + " " + std::to_string(c.item));
        EXPECT_EQ(source.getSubList(c.list, c.item), c.opens);
    }
}

TEST(DynListTest, LookupsBuildAListOnceAndAnswerFromItsRecords) {
    TSource source;
    // The lower of two items with the same number.
    EXPECT_EQ(source.findItemByNumber(0, 5), 0);
    EXPECT_EQ(source.listings, 1);
    EXPECT_EQ(source.getItemValue(0, 2), 5);
    EXPECT_EQ(source.getItemValue(0, 1), -1);
    // Past the end: -1.
    EXPECT_EQ(source.getItemValue(0, 99), -1);
    EXPECT_TRUE(source.isItemUnavailable(0, 1));
    EXPECT_FALSE(source.isItemUnavailable(0, 0));
    EXPECT_EQ(source.findItemByNumber(0, 6), -1);
    EXPECT_EQ(source.listings, 1);

    // A list whose source records nothing has no entry: each lookup builds it again, until a
    // fetch makes its entry.
    EXPECT_EQ(source.findItemByNumber(1, 5), -1);
    EXPECT_EQ(source.getItemValue(1, 0), -1);
    EXPECT_EQ(source.listings, 3);
    COwnedArray<CString> items;
    items.add(CString("old"));
    source.getItems(1, items);
    ASSERT_EQ(items.count(), 2);
    EXPECT_EQ(utf8(*items[0]), "x");
    EXPECT_EQ(utf8(*items[1]), "y");
    EXPECT_EQ(source.findItemByNumber(1, 5), -1);
    EXPECT_EQ(source.listings, 4);

    // A fetch replaces a list's records with those written now.
    source.recordItem(0, 7).number = 5;
    source.getItems(0, items);
    EXPECT_EQ(items.count(), 3);
    EXPECT_EQ(source.itemCache.find(0)->value().count(), 3);
    EXPECT_EQ(source.getItemValue(0, 7), -1);
}

class DynListWrapperTest : public ListsTest {};

TEST_F(DynListWrapperTest, AValueListWrapperAnnouncesEveryChangeOfItsListWithAnEmptyCache) {
    beforeLoad = [this](CObject* ui) {
        CString wrapperName(ui->fullName());
        wrapperName.append(".raw-list");
        listener->follow(wrapperName, "dynamic-list-updated");
    };
    CObject* ui = loadLists();
    auto* wrapper = find<CDynListValueList>(ui, "raw-list");
    ASSERT_NE(wrapper, nullptr);
    // Binding the list at init is a change too.
    EXPECT_EQ(listener->count("dynamic-list-updated"), 1);

    wrapper->recordItem(0, 0).number = 1;
    wrapper->recordItem(4, 2).isUnavailable = true;
    COwnedArray<CString> items;
    items.add(CString("B;2"));
    ASSERT_EQ(find<CValueList>(ui, "raw")->setValues(items), nullptr);
    EXPECT_EQ(listener->count("dynamic-list-updated"), 2);
    // Every list's records are gone, also those of lists that did not change.
    EXPECT_TRUE(wrapper->itemCache.isEmpty());
}

} // namespace dynlisttest
