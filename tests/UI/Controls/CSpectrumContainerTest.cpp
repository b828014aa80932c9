// The spectrum container: the views of its main, underlay and import items, import slots that
// move, colours from parameters, slot names and the underlay group, the stored spectra with their
// labels and gain shifts, freezing, resets and the curves it hands the control surface.
#include "UI/Controls/SpectrumTestSupport.h"

#include "Core/CMemoryReader.h"
#include "UI/CColorSwatch.h"
#include "UI/CParamBridge.h"

using namespace tml;
using namespace tml::spectrumtest;

namespace spectrumcontainertest {

// Fixture with two containers from the same host: one takes its colours from the colour parameter,
// the other from slot names and the underlay's group. Its helpers change parameters through their
// bridges and list the views still alive.
class SpectrumContainerTest : public SpectrumTestBase {
protected:
    void SetUp() override {
        SpectrumTestBase::SetUp();
        // A fatal failure in the base SetUp does not stop this function by itself, and the lookups
        // below need the tree the base has built.
        if (HasFatalFailure()) return;
        container = find<CSpectrumContainer>("host.container");
        named = find<CSpectrumContainer>("host.named");
        ASSERT_TRUE(container && named);
    }
    // Sends a new value of one element of a container parameter and lets the update come back.
    void setElement(const char* param, int32_t element, double value, int32_t group = 0) {
        // Relies on the naming rule that the bridge of a parameter is called like the parameter
        // with "-bridge" appended.
        CParamBridge* b = bridge((std::string(param) + "-bridge").c_str());
        ASSERT_NE(b, nullptr);
        CUIParamValue v;
        v[0] = value;
        b->setValue(group, element, v);
        // The container learns of the value through the event loop, so its items are up to date
        // only after this.
        loop.pump();
    }
    // The views below the container that are not released yet.
    std::vector<CSpectrum*> views(CSpectrumContainer* owner) {
        // Views are released with a delay. Running the loop first lets pending releases finish, so
        // that the count holds only views that stay.
        loop.pump();
        std::vector<CSpectrum*> out;
        for (int32_t i = 0; i < owner->childCount(); ++i)
            if (auto* view = dynamic_cast<CSpectrum*>(owner->child(i))) out.push_back(view);
        return out;
    }
    // A missing object gives a text that no expected value equals, so the check fails with a
    // readable message where a null pointer would have crashed.
    static std::string attr(CObject* object, const char* name) {
        return object ? utf8(object->getAttrString(CString(name))) : "no object";
    }
    CSpectrumContainer* container = nullptr;
    CSpectrumContainer* named = nullptr;
};

TEST_F(SpectrumContainerTest, LiveItemsAndImportSlotsMakeTheirViews) {
    // Main and underlay, each with its extra view; import slots (3, 0): item 0 shows slot 2.
    EXPECT_TRUE(container->mainItem.isActive);
    EXPECT_TRUE(container->underlayItem.isActive);
    ASSERT_TRUE(container->mainItem.view && container->mainItem.extraView);
    ASSERT_TRUE(container->underlayItem.view && container->underlayItem.extraView);
    EXPECT_EQ(attr(container->mainItem.view, "z-index"), "100 ^");
    EXPECT_EQ(attr(container->mainItem.view, "viz-name"), "spectrum.main");
    EXPECT_EQ(attr(container->mainItem.extraView, "viz-name"), "spectrum.extra");
    EXPECT_EQ(container->mainItem.extraView->getAttrReal(CString("draw-opacity")), 0.55);
    EXPECT_EQ(attr(container->underlayItem.view, "group-selector"), "ui.groupsel");

    // The number of import items follows the colour parameter: six elements, less one each for
    // main and underlay, leaves four, although the slot parameter has only two elements.
    ASSERT_EQ(container->importItems.count(), 4) << "six colour elements: two more import items";
    CSpectrumContainerItem& first = *container->importItems[0];
    EXPECT_TRUE(first.isActive);
    // The parameter counts slots from 1 and keeps 0 for "none", so its value 3 becomes export slot
    // 2.
    EXPECT_EQ(first.exportSlot, 2);
    ASSERT_NE(first.view, nullptr);
    EXPECT_EQ(first.view->exportSlot, 2);
    EXPECT_EQ(attr(first.view, "z-index"), "1 ^");
    ASSERT_NE(first.extraView, nullptr);
    // Item 1 has slot value 0 and items 2 and 3 have no slot element at all; both cases leave an
    // item inactive and without a view.
    for (int32_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(container->importItems[i]->isActive);
        EXPECT_EQ(container->importItems[i]->view, nullptr);
    }
    // Colours: main 1, underlay 2, imports 3 to 6.
    EXPECT_EQ(container->mainItem.colorIndex, 1);
    EXPECT_EQ(container->underlayItem.colorIndex, 2);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(container->importItems[i]->colorIndex, 3 + i) << i;
    EXPECT_EQ(first.view->getAttrInt(CString("color-index")), 3);
}

// A view stays with the slot it was made for. Moving the slot therefore replaces the view and its
// extra view, so a pointer kept from before the change must not be used.
TEST_F(SpectrumContainerTest, MovingAnImportSlotReleasesItsViewsAndMakesNewOnes) {
    CSpectrum* before = container->importItems[0]->view;
    ASSERT_NE(before, nullptr);
    const size_t count = views(container).size();
    setElement("spectrum-slots", 0, 5);
    CSpectrumContainerItem& item = *container->importItems[0];
    ASSERT_NE(item.view, nullptr);
    EXPECT_NE(item.view, before);
    // The value 5 stands for slot 4, one less, as slots are counted from 0 inside the items.
    EXPECT_EQ(item.view->exportSlot, 4);
    // An equal count shows both halves of the exchange: two new views came and the two old ones
    // went.
    EXPECT_EQ(views(container).size(), count) << "the old views were released";

    setElement("spectrum-slots", 0, 0);
    EXPECT_FALSE(item.isActive);
    EXPECT_EQ(item.view, nullptr);
    EXPECT_EQ(item.extraView, nullptr);
    // Value 0 removes the slot's main view and extra view together, hence two fewer than at the
    // start.
    EXPECT_EQ(views(container).size(), count - 2);
    // Import items beyond the parameter's elements show no slot.
    for (int32_t i = 1; i < container->importItems.count(); ++i)
        EXPECT_EQ(container->importItems[i]->view, nullptr) << i;
}

TEST_F(SpectrumContainerTest, SlotNamesAndTheUnderlayGroupGiveColours) {
    // Slot 2 carries colour 5; the item keeps it whatever the colour parameter says.
    CMemoryWriteBuffer out;
    // The message is written field by field in the order in which the reader takes it, so these
    // writes must not be reordered.
    ASSERT_EQ(takeMessage(out.writeInt(1)), "");
    ASSERT_EQ(takeMessage(out.writeInt(2)), "");
    ASSERT_EQ(takeMessage(out.writeString(CString("Drums|color=5"))), "");
    CMemoryBlock block;
    out.getData(block, true);
    // The reader works on the block's bytes, so the block is declared outside it and outlives it.
    CMemoryReader reader(block.data(), block.size());
    ASSERT_EQ(takeMessage(exchange->onExportSlotNames(reader)), "");
    loop.pump();
    ASSERT_GE(named->importItems.count(), 2);
    EXPECT_EQ(named->importItems[0]->colorIndex, 5);
    EXPECT_EQ(named->importItems[1]->colorIndex, 0) << "no name: the colour stays";
    ASSERT_NE(named->importItems[0]->view, nullptr);
    // The item's colour also has to reach the view that was already there, not only views made
    // later.
    EXPECT_EQ(named->importItems[0]->view->getAttrInt(CString("color-index")), 5);

    // The underlay takes element 0 of the chosen group's colours: none at 0, group 2's at 3.
    EXPECT_EQ(named->underlayItem.colorIndex, 0);
    // The parameter counts groups from 1 with 0 for none: 3 chooses group 2, whose first colour
    // element is 9.
    setElement("spectrum-underlay", 0, 3);
    EXPECT_EQ(named->underlayItem.colorIndex, 9);
    EXPECT_EQ(named->underlayItem.view->getAttrInt(CString("color-index")), 9);
    setElement("spectrum-underlay", 0, 0);
    EXPECT_EQ(named->underlayItem.colorIndex, 0);
}

// The whole text has to be a number, or the shift is 0: "-6.5 dB" does not give -6.5. Point and
// comma both work as decimal sign and the digits before it may be missing, while a leading plus,
// an exponent, a lone minus and an empty text all count as no number.
TEST_F(SpectrumContainerTest, GainShiftTextsReadAsPlainDecimalNumbers) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"-6.5", -6.5}, {"-6,5", -6.5}, {"12", 12.0}, {"", 0.0},  {"-6.5 dB", 0.0},
                 {"+3", 0.0},    {"-", 0.0},     {"1e3", 0.0}, {".5", 0.5}};
    for (const auto& c : cases)
        EXPECT_EQ(CSpectrumContainer::parseShift(CString(c.text)), c.expected) << c.text;
}

// Stored spectra go through two stages here: first views with shift and visibility but no data,
// then data written to the bridge and taken over by updateStaticSpectra.
TEST_F(SpectrumContainerTest, StoredSpectraGetViewsLabelsColoursAndShifts) {
    ASSERT_EQ(container->staticItems.count(), 2);
    CSpectrumContainerItem& shown = *container->staticItems[0];
    CSpectrumContainerItem& off = *container->staticItems[1];
    ASSERT_TRUE(shown.view && off.view);
    EXPECT_EQ(off.extraView, nullptr) << "static items have no extra view";
    EXPECT_TRUE(shown.view->isStatic);
    EXPECT_EQ(attr(shown.view, "viz-name"), "");
    EXPECT_EQ(shown.gainShift, -6.5);
    // The shift is held by the item and again in the view's display data, and both must agree.
    EXPECT_EQ(shown.view->displayData.gainShift, -6.5);
    EXPECT_EQ(off.gainShift, 3.0);
    EXPECT_EQ(shown.view->getAttrInt(CString("is-hidden")), 0);
    EXPECT_EQ(off.view->getAttrInt(CString("is-hidden")), 1);
    // The data items are still empty: no channel shown, no labels.
    EXPECT_EQ(flags(shown.view), std::vector<int>{0});
    EXPECT_FALSE(shown.view->hasData());
    CObject* labels = find<CObject>("host.labels");
    ASSERT_NE(labels, nullptr);
    // Labels are made through the event loop, so an empty container proves something only after
    // the loop has run.
    loop.pump();
    EXPECT_EQ(labels->childCount(), 0);

    // Both items receive a stored spectrum of three levels: the shown one gets a label.
    const uint8_t aspc[] = {1, 0, 0, 0,                         // version
                            0, 0, 0, 0, 0,    0x70, 0xE7, 0x40, // 48000 Hz
                            0, 8, 0, 0, 2,    0,    0,    0,    // FFT 2048, mode 2
                            0, 0, 0, 0, 0,    0,    0xF0, 0x3F, // 1 s
                            0, 0, 0, 0, 0,    0,    0,    0,    // no names
                            3, 0, 0, 0, 0x00, 0x08, 0x80, 0x00, 0x08};
    CParamBridge* data = bridge("spectrum-static-data-bridge");
    // The bytes are written straight into the bridge's own data items, past its setters. That
    // announces no change, which is why the container is told to update by hand below.
    for (int32_t element = 0; element < 2; ++element)
        const_cast<CMemoryBlock&>(data->getDataItem(0, element, 0)).assign(aspc, int(sizeof aspc));
    ASSERT_EQ(takeMessage(container->updateStaticSpectra()), "");
    EXPECT_EQ(flags(shown.view), std::vector<int>{1});
    // The hidden item loads its data like the shown one; hiding affects only what is drawn and
    // labelled.
    EXPECT_EQ(flags(off.view), std::vector<int>{1});
    EXPECT_EQ(shown.view->displayData.channels[0]->count(), 3);
    loop.pump();
    // Two items have data but one label exists, since the hidden one gets none.
    ASSERT_EQ(labels->childCount(), 1);
    EXPECT_EQ(attr(labels->child(0), "title"), "Reference");
    EXPECT_EQ(attr(labels->child(0), "color"), "CustomSpec13") << "colour index 12";

    // A stored set that does not load is an error, and the view keeps what it showed.
    const uint8_t broken[] = {1, 0, 0, 0, 1, 2};
    const_cast<CMemoryBlock&>(data->getDataItem(0, 0, 0)).assign(broken, int(sizeof broken));
    // The failed load must not clear the view first: the flag checked next still stands for the
    // earlier, good spectrum.
    EXPECT_NE(takeMessage(container->updateStaticSpectra()), "");
    EXPECT_EQ(flags(shown.view), std::vector<int>{1});
}

// The last argument chooses the items: -1 stands for main and underlay together, 0 and up for the
// import item with that index.
TEST_F(SpectrumContainerTest, FreezeReachesTheChosenItemsViews) {
    CSpectrum* mainViews[] = {container->mainItem.view, container->mainItem.extraView,
                              container->underlayItem.view, container->underlayItem.extraView};
    CSpectrum* import = container->importItems[0]->view;
    ASSERT_NE(import, nullptr);
    // There are only four import items, so index 7 matches none and the call succeeds without
    // freezing anything.
    ASSERT_EQ(takeMessage(freeze(container, "ui.graph.freeze-button", false, 7)), "");
    for (CSpectrum* view : mainViews) EXPECT_FALSE(view->isFrozen);
    EXPECT_FALSE(import->isFrozen);

    // Freezing main and underlay includes their extra views but must leave the import view
    // running.
    ASSERT_EQ(takeMessage(freeze(container, "ui.graph.freeze-button", false, -1)), "");
    for (CSpectrum* view : mainViews) EXPECT_TRUE(view->isFrozen);
    EXPECT_FALSE(import->isFrozen);
    ASSERT_EQ(takeMessage(freeze(container, "ui.graph.freeze-button", false, 0)), "");
    EXPECT_TRUE(import->isFrozen);
    EXPECT_TRUE(container->importItems[0]->extraView->isFrozen);
}

TEST_F(SpectrumContainerTest, ResetClearsTheMainCurvesAndTheCurvesGoToTheControlSurface) {
    CSpectrumLevelCurve curve;
    // Without data the call returns false, so a caller has to check the result before it reads the
    // curve.
    EXPECT_FALSE(container->getLevelCurve(0, curve)) << "no data yet";
    send("spectrum.main", 0);
    send("spectrum.extra", 0, 1e-6);
    send("spectrum.main", 0, 1e-4, 0, 2);
    CSpectrum* mainView = container->mainItem.view;
    CSpectrum* importView = container->importItems[0]->view;
    // The curve points are computed by updateCurve, which is called by hand here for every view
    // before the container is asked for them.
    for (CSpectrum* view : views(container)) view->updateCurve();
    ASSERT_TRUE(container->getLevelCurve(0, curve));
    // The same address, not just equal values: the curve points into the view's own buffer, so it
    // must not be used after that view is gone or its points have been rebuilt.
    EXPECT_EQ(curve.points, mainView->displayData.points.data());
    EXPECT_EQ(curve.count, 300);
    EXPECT_EQ(curve.lowestLevel, -84.0);
    EXPECT_EQ(curve.highestLevel, -18.0);
    // Screen y grows downwards, so the lowest level has the larger y and the difference is
    // positive.
    EXPECT_EQ(curve.lowestLevelY - curve.highestLevelY, 100.0);
    // The second curve: the underlay's when it has data (it shares the main stream here).
    ASSERT_TRUE(container->getLevelCurve(1, curve));
    EXPECT_EQ(curve.points, container->underlayItem.view->displayData.points.data());
    // Only the indices 0 and 1 name curves; a higher one is refused in the same way as a curve
    // without data.
    EXPECT_FALSE(container->getLevelCurve(2, curve));

    ASSERT_EQ(takeMessage(container->resetSpectra()), "");
    for (CSpectrum* view :
         {container->mainItem.view, container->mainItem.extraView, container->underlayItem.view})
        EXPECT_EQ(flags(view), (std::vector<int>{0, 0}));
    EXPECT_EQ(flags(importView)[0], 1) << "import views keep their curves";
    // Computes the curves again after the reset, so the refusal below comes from the cleared data
    // and not from points left over.
    for (CSpectrum* view : views(container)) view->updateCurve();
    EXPECT_FALSE(container->getLevelCurve(0, curve));

    // Without group-selector-extra only the main item has views to clear.
    CObject* host = find<CObject>("host");
    CObject* made = nullptr;
    ASSERT_EQ(create(host, "ui:spectrum-container", "plain",
                     {{"placement", "overlay"},
                      {"viz-name", "spectrum.main"},
                      {"group-selector", "ui.groupsel"},
                      {"color-swatch", "ui.swatch"},
                      {"min-max", "ui.spectrum-range"},
                      {"min-max-freq", "ui.freq-range"},
                      {"spectrum-tag", "test:spectrum"}},
                     &made),
              "");
    auto* plain = dynamic_cast<CSpectrumContainer*>(made);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->underlayItem.isActive);
    EXPECT_EQ(plain->underlayItem.view, nullptr);
    // Feeds both containers at once, because both main views listen to "spectrum.main"; this gives
    // the other container something it could wrongly lose.
    send("spectrum.main", 0);
    EXPECT_EQ(flags(plain->mainItem.view), (std::vector<int>{1, 0}));
    ASSERT_EQ(takeMessage(plain->resetSpectra()), "");
    EXPECT_EQ(flags(plain->mainItem.view), (std::vector<int>{0, 0}));
    EXPECT_EQ(flags(container->mainItem.view), (std::vector<int>{1, 0})) << "another container's views";
}

} // namespace spectrumcontainertest
