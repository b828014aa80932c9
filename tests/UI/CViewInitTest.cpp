// View initialisation: a root view's palette or dynamic palette, what init fails without, the colour
// state and the "color-slots" pieces, borrowed colour slots, the two cells, detaching from the
// sector map, and initChilds' layout, "content-ready", "view-ready" and scroller references.
#include "UI/Resources/CPaletteObject.h"

#include "DrawViewTestSupport.h"

namespace tml::viewinittest {

using namespace drawviewtest;

// Builds trees of views, runs their initialisation and inspects the state it leaves. A root view
// comes first, because its children take their colours, root and sector map from it; rectangles
// and sectors follow where a test needs layout or painting. Errors come back as lists that
// takeEntries turns into texts, and an empty list means success. This helper does the same for
// owned name lists, keeping their order, so that a whole list is compared at once.
std::vector<std::string> textsOf(const COwnedArray<CString>& list) {
    std::vector<std::string> out;
    for (const CString* name : list) out.push_back(utf8(*name));
    return out;
}

// Searching backwards from position 0 can match only at the very start, so this tests for a prefix
// without scanning the text. The error texts go on after the part that the tests know.
bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST_F(DrawViewTest, ARootViewBindsItsPaletteOrFollowsTheDynamicPalette) {
    CObject* ui = makeTree();
    loadSkin();

    // Without a "palette" attribute the root follows the dynamic palette, and its fixed palette
    // stays null.
    CView* plain = addView(ui, "plain", {{"is-root-view", "true"}});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->colorSlots->dynamicPalette, dynamicPalette);
    EXPECT_EQ(plain->colorSlots->palette, nullptr);
    // A root view's colour slots are their own root; those of its descendants point to them.
    EXPECT_EQ(plain->colorSlots->rootColors, plain->colorSlots);
    // Subscriptions are filed under the full name of the object listened to, and then by event
    // name.
    const auto* subscription = plain->listenMap().find(dynamicPalette->fullName());
    ASSERT_NE(subscription, nullptr);
    EXPECT_NE(subscription->value().find(CString("dynamic-palette-updated")), nullptr);
    // An update of the palette makes the root resolve and repaint.
    plain->colorSlots->resolve();
    plain->isWholeViewDirty = false;
    ASSERT_EQ(takeEntries(dynamicPalette->notifyEvent(CString("dynamic-palette-updated"), false)),
              std::vector<std::string>{});
    // The event just marks the slots; the colours are looked up again at the next resolve.
    EXPECT_TRUE(plain->colorSlots->isDirty);
    EXPECT_TRUE(plain->isWholeViewDirty);

    CView* blue = addView(ui, "blue", {{"is-root-view", "true"}, {"palette", "Blue"}});
    ASSERT_NE(blue, nullptr);
    // The attribute's "Blue" names the object "pal.Blue" in the shared tree.
    auto* object = dynamic_cast<CPaletteObject*>(shared->findObject(CString("pal.Blue")));
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->palette(), nullptr);
    EXPECT_EQ(blue->colorSlots->palette, object->palette());
    EXPECT_EQ(blue->colorSlots->dynamicPalette, nullptr);
    // A view with a fixed palette has no subscription, so updates of the dynamic palette do not
    // reach it.
    EXPECT_EQ(blue->listenMap().find(dynamicPalette->fullName()), nullptr);
    // Its children resolve against it.
    CView* child = addView(blue, "child", {});
    // The child has no palette attribute; resolving is what gives it the root's palette, so it
    // must come before getColor.
    child->colorSlots->resolve();
    EXPECT_EQ(child->colorSlots->palette, object->palette());
    // With no "color-slots" there is one slot with an empty name, so slot 0 is the prefix "Panel"
    // alone.
    EXPECT_EQ(child->colorSlots->getColor(0), object->palette()->findColor(CString("Panel"), 0));
}

TEST_F(DrawViewTest, InitFailsWithoutWhatTheViewNeeds) {
    loadSkin();
    // This palette object exists but holds no palette, which must be reported differently from a
    // name that is not found.
    add(shared->findObject(CString("pal")), "palette", "Empty", {});
    struct Case {
        const char* name;
        bool sharedData;
        const char* paletteTag; // "ui.palette", null for none
        std::vector<std::pair<const char*, const char*>> rootAttributes;
        std::vector<std::pair<const char*, const char*>> childAttributes; // a child when not empty
        const char* message;
    };
    // Each row supplies what the earlier steps need, so that just one thing is missing. The rows
    // with a named palette have no "ui.palette", yet the error concerns the name: a root with its
    // own palette does not look for the dynamic one.
    const Case cases[] = {
        {"no dynamic palette", true, nullptr, {}, {}, "Unable to find object 'ui.palette' ("},
        {"another class", true, "core:object", {}, {}, "Incompatible type of object 'ui.palette' ("},
        {"no shared data",
         false,
         "test:dynamic-palette",
         {},
         {},
         "Unable to find object 'ui.window-shared-data' ("},
        {"unknown palette",
         true,
         nullptr,
         {{"palette", "Nope"}},
         {},
         "Unable to find palette object 'Nope'."},
        {"empty palette",
         true,
         nullptr,
         {{"palette", "Empty"}},
         {},
         "Unable to find palette in palette object 'Empty'."},
        {"no shared colour",
         true,
         "test:dynamic-palette",
         {},
         {{"shared-color", "^.nothing"}},
         "Unable to find shared color."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The qualified call goes past the fixture's own makeTree, so the objects a case wants
        // absent are not added; the lines below add the ones it asks for.
        CObject* ui = BridgedTreeTest::makeTree();
        if (c.sharedData) add(ui, "ui:window-shared-data", "window-shared-data", {});
        if (c.paletteTag) add(ui, c.paletteTag, "palette", {});
        CAttrMap rootAttributes;
        rootAttributes.setFromText("is-root-view", CString("true"));
        for (const auto& [key, text] : c.rootAttributes) rootAttributes.setFromText(key, CString(text));
        CView* root = nullptr;
        CErrorList* error =
            ui->createChild(root, CString("ui:view"), CString("window"), false, nullptr, &rootAttributes);
        if (!c.childAttributes.empty()) {
            // For a child case the root has to succeed. Its error list is taken here, before the
            // variable is reused for the child's result.
            ASSERT_EQ(takeEntries(error), std::vector<std::string>{});
            CAttrMap childAttributes;
            for (const auto& [key, text] : c.childAttributes) childAttributes.setFromText(key, CString(text));
            CView* child = nullptr;
            error = root->createChild(child, CString("ui:view"), CString("child"), false, nullptr,
                                      &childAttributes);
        }
        const std::vector<std::string> entries = takeEntries(error);
        // The first entry is the message and a later one names the source file, so there must be
        // at least two.
        ASSERT_GE(entries.size(), 2u);
        EXPECT_TRUE(beginsWith(entries[0], c.message)) << entries[0];
        bool located = false;
        for (const std::string& entry : entries)
            located = located || beginsWith(entry, "Sources/UI/CViewInit.cpp( ");
        EXPECT_TRUE(located);
    }
}

TEST_F(DrawViewTest, InitRegistersTheColourStateAndNamesSlotsByPiece) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "window", {{"is-root-view", "true"}});
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* colorSlots;
        std::vector<std::string> slotNames;
    };
    // Empty pieces are dropped, while "." is a slot with an empty name that keeps its place, so
    // "a|.|b" has three slots and "a||b" two. When no piece is left, one empty slot remains, so a
    // view has at least one.
    const Case cases[] = {
        {"a|.|b", {"a", "", "b"}}, {"a||b", {"a", "b"}}, {"|a|", {"a"}}, {"||", {""}}, {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSlots);
        CView* view = addView(root, "view", {{"color-slots", c.colorSlots}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(textsOf(view->colorSlots->slotNames), c.slotNames);
        // "Panel" is the prefix of a view that has no "color" attribute.
        EXPECT_EQ(utf8(view->colorSlots->prefix), "Panel");
        EXPECT_EQ(view->colorSlots->rootColors, root->colorSlots);
        EXPECT_EQ(view->rootView, root);
        EXPECT_EQ(view->viewParent, root);
        // Exactly two cells: the clip cell and the total cell below it.
        ASSERT_EQ(view->cells.count(), 2);
        EXPECT_EQ(view->totalCellIndex, 1);
        EXPECT_EQ(view->cells[1]->parentCell, view->cells[0]);
        EXPECT_EQ(view->cells[0]->parentCell, nullptr);
    }

    // An empty colour state is the default one; another is appended once.
    CView* plain = addView(root, "plain", {});
    EXPECT_EQ(textsOf(plain->colorSlots->colorStates), std::vector<std::string>{""});
    EXPECT_EQ(plain->colorSlots->currentColorState, 0);
    // "color-state" and "image-set-range" reach the slots and the drawn range through the state
    // layer's init.
    CObject* object = nullptr;
    // Created without being initialised, so that the attributes are in place when init runs and
    // its errors can be checked on their own.
    ASSERT_EQ(root->addChild(object, CString("ui:view"), CString("hover"), false), nullptr);
    auto* hover = dynamic_cast<CView*>(object);
    ASSERT_EQ(hover->setAttribute(CString("color-state"), CString("Hover"), false), nullptr);
    ASSERT_EQ(hover->setAttribute(CString("image-set-range"), CString("Pushed"), false), nullptr);
    ASSERT_EQ(takeEntries(hover->init()), std::vector<std::string>{});
    // "Hover" is added behind the default state, which keeps index 0, so the current state becomes
    // 1.
    EXPECT_EQ(textsOf(hover->colorSlots->colorStates), (std::vector<std::string>{"", "Hover"}));
    EXPECT_EQ(hover->colorSlots->currentColorState, 1);
    // The new state changes which palette entries apply, so the slots are waiting to be resolved
    // again.
    EXPECT_TRUE(hover->colorSlots->isDirty);
    EXPECT_EQ(utf8(hover->drawImageRange), "Pushed");
}

TEST_F(DrawViewTest, BorrowedColourSlotsStayTheOwnersAndOutliveTheBorrower) {
    CObject* ui = makeTree();
    // "^" would borrow from the parent, but a root view ignores the attribute.
    CView* root = addView(ui, "window", {{"is-root-view", "true"}, {"shared-color", "^"}});
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->sharesColorSlots) << "a root view always has its own";
    ASSERT_NE(root->colorSlots, nullptr);

    CView* owner = addView(root, "owner", {{"color", "Button"}, {"color-slots", "x|y"}});
    CView* borrower =
        addView(owner, "borrower",
                {{"shared-color", "^"}, {"color", "Other"}, {"color-state", "Hover"}, {"color-slots", "z"}});
    ASSERT_NE(borrower, nullptr);
    EXPECT_TRUE(borrower->sharesColorSlots);
    ASSERT_EQ(borrower->colorSlots, owner->colorSlots);
    EXPECT_EQ(utf8(owner->colorSlots->prefix), "Button");
    EXPECT_EQ(textsOf(owner->colorSlots->slotNames), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(textsOf(owner->colorSlots->colorStates), std::vector<std::string>{""});
    // Only the colours are shared; the borrower still has its own clip and total cells.
    EXPECT_EQ(borrower->cells.count(), 2);

    CObject::destroyTree(borrower);
    EXPECT_EQ(utf8(owner->colorSlots->prefix), "Button");
    // Reads and then writes the slots after the borrower is gone. They belong to the owner, so
    // destroying a borrower must not free them.
    owner->colorSlots->setColorName(1, CString("Text"));
}

TEST_F(DrawViewTest, DetachTakesTheViewOutOfEverySectorItCovered) {
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 300, 200, nullptr);
    ASSERT_NE(root, nullptr);
    TPainter* child = addPainter(root, "child", 100, 50, 100, 100);
    ASSERT_NE(child, nullptr);
    sizeSectors(root, 300, 200);
    // Walks every list of every sector and adds 1 for each list holding the view. The const_cast
    // only serves the signature of indexOf, which looks for the pointer.
    auto registered = [&](const CView* view) {
        int sectors = 0;
        for (int32_t row = 0; row < root->sectorMap->rows(); ++row)
            for (int32_t column = 0; column < root->sectorMap->columns(); ++column)
                for (auto* entry = root->sectorMap->sector(column, row)->views.begin().node(); entry;
                     entry = entry->next())
                    sectors += entry->value().indexOf(const_cast<CView*>(view)) >= 0;
        return sectors;
    };
    // The child covers x 100 to 199 and y 50 to 149. Sector borders at 128 cut it both ways, which
    // gives 2 x 2 = 4 sectors.
    ASSERT_EQ(registered(child), 4);
    EXPECT_EQ(root->sectorMap->getViewAt(150, 100, false), child);

    // Emptied first, so the count below holds just the sectors marked by the destruction.
    root->sectorMap->dirtySectors.clear();
    // Kept to search the lists for the old address; after destroyTree it must never be
    // dereferenced.
    const CView* gone = child;
    CObject::destroyTree(child);
    EXPECT_EQ(registered(gone), 0);
    EXPECT_EQ(root->sectorMap->dirtySectors.count(), 4) << "the sectors it covered are redrawn";
    // Hit tests and render passes only meet the views that exist.
    EXPECT_EQ(root->sectorMap->getViewAt(150, 100, false), root);
    renderSectors(root, 1);
    // A 300 x 200 window takes 3 columns and 2 rows of sectors, and the root paints once in each
    // of the six.
    EXPECT_EQ(root->paints.size(), 6u);
}

TEST_F(DrawViewTest, InitChildsLaysOutTheWindowAndAnnouncesReadiness) {
    CObject* ui = makeTree();
    auto* listener = add<TViewListener>(ui, "test:listener", "listener", {});
    // The listener must be in place before the window exists, so it follows a full name put
    // together by hand.
    CString rootName = ui->fullName();
    rootName.append(".window");
    listener->follow(rootName, {"view-ready"});

    // The root view's children, its window renderer among them, exist before its initChilds.
    CObject* object = nullptr;
    // The stages of initialisation are called one by one here, to leave room for adding children
    // between postInit and initChilds.
    ASSERT_EQ(ui->addChild(object, CString("test:painter"), CString("window"), false), nullptr);
    auto* root = dynamic_cast<TPainter*>(object);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->setAttribute(CString("is-root-view"), CString("true"), false), nullptr);
    // A path relative to the root. The renderer it names is added only after init, so init must
    // manage without it.
    ASSERT_EQ(root->setAttribute(CString("window"), CString(".renderer"), false), nullptr);
    ASSERT_EQ(takeEntries(root->init()), std::vector<std::string>{});
    ASSERT_EQ(takeEntries(root->postInit()), std::vector<std::string>{});
    auto* window = addWindow<TViewWindow>(root, "test:window", "renderer");
    CView* fixed = addView(root, "fixed", {});
    CView* scrolling = addView(root, "scrolling", {{"is-scrollable", "true"}});
    place(root, 0, 0, 200, 100);
    // Placing the root only requests a rectangle. The total cell stays empty until a layout runs,
    // and nothing has been announced yet.
    EXPECT_TRUE(root->cells[1]->rect.isEmpty());
    EXPECT_TRUE(listener->heard.empty());

    ASSERT_EQ(takeEntries(root->initChilds()), std::vector<std::string>{});
    EXPECT_EQ(window->contentReady, 1);
    EXPECT_EQ(root->cells[1]->rect.width, 200.0) << "the layout ran before content-ready";
    EXPECT_EQ(listener->heard, std::vector<std::string>{"view-ready"});

    // A view that is not scrollable gets no scroller references, so they have no owner.
    EXPECT_EQ(fixed->scrollerH.owner(), nullptr);
    EXPECT_EQ(fixed->scrollerV.owner(), nullptr);
    // The references belong to the scrollable view and hold paths relative to it. The test adds no
    // scroll bars, so it is the stored paths that are checked.
    EXPECT_EQ(scrolling->scrollerH.owner(), scrolling);
    EXPECT_EQ(utf8(scrolling->scrollerH.fixedPath()), ".scroller-h.bar");
    EXPECT_EQ(utf8(scrolling->scrollerV.fixedPath()), ".scroller-v.bar");

    // refreshLayout runs the pending layout; a view not under the pointer changes no hover state.
    place(fixed, 10, 10, 30, 20);
    ASSERT_EQ(takeEntries(fixed->refreshLayout()), std::vector<std::string>{});
    EXPECT_EQ(fixed->cells[1]->rect.width, 30.0);
    // Still 1: a later layout refresh does not announce the content again.
    EXPECT_EQ(window->contentReady, 1);
}

} // namespace tml::viewinittest
