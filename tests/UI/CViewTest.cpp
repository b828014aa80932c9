// The view class: a fresh view's defaults, its class description (the names, which events get
// their argument lists, separate records per tag), subclasses changing a name's behaviour by
// overriding, the layers' error locations, destruction through either face, and the companion
// objects of "ui:view-color-slot", "ui:view-command" and "ui:view-state".
#include "UI/CView.h"

#include "Core/CClassRegistry.h"
#include "UI/CSectorMap.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"

#include "ClassRecordTestSupport.h"
#include "ViewTestSupport.h"

#include <map>
#include <set>
#include <typeinfo>

using namespace tml;
using namespace tml::viewtest;
using namespace tml::classrecordtest;

namespace viewclasstest {

// Scans the list in order and stops at the first match. `rfind(prefix, 0)` can match at position 0
// only, so this is a prefix test that doesn't search the rest of a long entry. An empty list gives
// false.
bool startsWith(const std::vector<std::string>& entries, const std::string& prefix) {
    for (const std::string& entry : entries)
        if (entry.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace viewclasstest

using namespace viewclasstest;

// Objects are made straight from their tags, with no parent and no init call, so the values seen
// are what construction alone leaves behind. Whatever a later step creates, such as the area or
// the sector map, must still be null here.
TEST_F(ViewTest, AFreshViewHasItsDefaultsAndNothingMadeYet) {
    for (const char* tag : {"ui:view", "ui:knob-multichange-item"}) {
        SCOPED_TRACE(tag);
        CObject* object = createByTag(tag);
        auto* view = dynamic_cast<CView*>(object);
        ASSERT_NE(view, nullptr);
        // The cast above would also accept a subclass. Comparing `typeid` requires the exact
        // class, so both tags must create a plain `CView`.
        EXPECT_EQ(typeid(*view), typeid(CView));
        // This compares pointers, not contents: an object made through one tag must refer to that
        // tag's own record, even where another tag's record holds the same names.
        EXPECT_EQ(view->classDescription(), descriptionOf(tag));

        // 1.0 is exactly representable, so plain equality works here. As factors, these opacities
        // leave a result unchanged until something sets them.
        EXPECT_EQ(view->viewOpacity, 1.0);
        EXPECT_EQ(view->cumulativeOpacity, 1.0);
        EXPECT_EQ(view->drawOpacity, 1.0);
        EXPECT_EQ(view->cumulativeDrawOpacity, 1.0);
        EXPECT_EQ(view->brushSize, 1.0);
        // Tested apart from the list below because it starts out true while the flags there start
        // out false.
        EXPECT_TRUE(view->isClickThrough);
        // The braces copy the members into a list of bool, so a failure reports just `flag` and
        // the tag, not which member was true. Check the members one by one when this fails.
        for (bool flag : {view->isDebug,
                          view->isDecorative,
                          view->isDisabled,
                          view->isDynamic,
                          view->isWholeViewDirty,
                          view->isScrollable,
                          view->isVisualMorphing,
                          view->isValueMorphing,
                          view->isFocusable,
                          view->isIntercepting,
                          view->isInterceptingAllowChilds,
                          view->isDebugArea,
                          view->isAutoRatio,
                          view->sharesColorSlots,
                          view->disabledInChain,
                          view->isGradientAnimated,
                          view->isPopupOpen,
                          view->paintableCached,
                          view->wantsViewAreaUpdates,
                          view->isWindowDraggable})
            EXPECT_FALSE(flag);
        // A value morph never started counts as finished.
        EXPECT_TRUE(view->opacityMorph.isFinished && view->widthMorph.isFinished &&
                    view->heightMorph.isFinished);
        EXPECT_TRUE(view->cells.isEmpty());
        EXPECT_TRUE(view->dirtyRects.isEmpty());
        EXPECT_EQ(view->viewArea, nullptr);
        EXPECT_EQ(view->sectorMap, nullptr);
        EXPECT_EQ(view->colorSlots, nullptr);
        EXPECT_EQ(view->placementParent, nullptr);
        EXPECT_EQ(view->placementRoot, nullptr);
        EXPECT_EQ(view->viewParent, nullptr);
        // A target without an owner is unbound. Binding happens in its own `init` call, as the
        // destruction test does with `redirectTarget`.
        EXPECT_EQ(view->redirectTarget.owner(), nullptr);
        EXPECT_EQ(view->windowSharedData.owner(), nullptr);
        EXPECT_EQ(view->zIndex, 0);
        // A plain view paints nothing, in every pass.
        view->paint();
        // Being paintable is separate from having something to paint: the call above draws
        // nothing, yet the view still answers true. Both calls must work while `viewArea` is null.
        EXPECT_TRUE(view->isPaintable(1));
        delete object;
    }
}

// The expected names are compared as whole sets, so an added name fails the test just as a missing
// one does. Binding or removing an attribute or event in the view's layers means changing these
// tables and their counts together.
TEST_F(ViewTest, TheDescriptionHoldsTheChainsNamesWithTheirArgumentForms) {
    const CClassDescription* view = descriptionOf("ui:view");
    ASSERT_NE(view, nullptr);
    const std::set<std::string> attributes = {"alignment-h",
                                              "alignment-v",
                                              "compact-width",
                                              "compact-height",
                                              "draw-opacity",
                                              "hint",
                                              "inline-alignment-h",
                                              "inline-alignment-v",
                                              "inner-border",
                                              "is-disabled",
                                              "is-hidden",
                                              "is-inline-vertical",
                                              "is-new-inline-row",
                                              "is-visible",
                                              "max-width",
                                              "max-height",
                                              "min-ratio-x",
                                              "min-ratio-y",
                                              "min-width",
                                              "min-height",
                                              "offset-x",
                                              "offset-y",
                                              "opacity",
                                              "outer-border",
                                              "placement",
                                              "ratio-x",
                                              "ratio-y",
                                              "scroller-width",
                                              "scroller-height",
                                              "spread",
                                              "width",
                                              "height",
                                              "is-click-through",
                                              "brush-set",
                                              "color",
                                              "image-set",
                                              "image-set-range",
                                              "is-gradient-animated",
                                              "palette"};
    // Guards the table itself: a set silently drops a repeated name, so a duplicate typed in place
    // of another name would show up here as 38 instead of 39.
    ASSERT_EQ(attributes.size(), 39u);
    EXPECT_EQ(attrNames(view), attributes);

    // true: the handler gets the event's argument list.
    const std::map<std::string, bool> events = {{"release-child-bridged", true},
                                                {"set-state", true},
                                                {"timer", false},
                                                {"unset-state", true},
                                                {"blur", false},
                                                {"focus", true},
                                                {"key-press", true},
                                                {"key-release", true},
                                                {"mouse-cancel", false},
                                                {"mouse-cancel-r", false},
                                                {"mouse-enter", false},
                                                {"mouse-exit", false},
                                                {"mouse-top-exit", false},
                                                {"mouse-move", true},
                                                {"mouse-press", true},
                                                {"mouse-press-r", true},
                                                {"mouse-release", true},
                                                {"mouse-release-r", true},
                                                {"mouse-wheel", true},
                                                {"mouse-xbutton-press", true},
                                                {"mouse-xbutton-release", true},
                                                {"close-window", false},
                                                {"dynamic-palette-updated", false},
                                                {"gradient-timer", false},
                                                {"pre-close-window", true},
                                                {"popup-closed", false},
                                                {"popup-created", true},
                                                {"popup-result", true},
                                                {"popup-toggle", true},
                                                {"request-view-area-updates", false}};
    // A map initialiser keeps one entry per key, so an event listed twice with different flags
    // would lose one of them without notice. The count exposes that before the comparison runs.
    ASSERT_EQ(events.size(), 30u);
    EXPECT_EQ(eventForms(view), events);

    // Tags that share the describe function get equal records of their own; a subclass that binds
    // nothing has the same names.
    for (const char* tag : {"ui:knob-multichange-item", "test:view"}) {
        SCOPED_TRACE(tag);
        const CClassDescription* other = descriptionOf(tag);
        ASSERT_NE(other, nullptr);
        // Equal contents but different addresses: each tag owns a record, so a change to one tag's
        // record can't leak into another's.
        EXPECT_NE(other, view);
        EXPECT_EQ(attrNames(other), attributes);
        EXPECT_EQ(eventForms(other), events);
        // Walks the entries of the "ui:view" record and looks each one up in the other record. One
        // direction is enough, since the name sets were already found equal above.
        for (auto* entry = view->attrMap().begin().node(); entry; entry = entry->next()) {
            // Reset for each entry, so a handler left over from the previous lookup can't make the
            // comparison pass.
            AttrHandler handler = nullptr;
            ASSERT_TRUE(other->findAttrHandler(entry->key(), handler));
            // Even the subclass tag holds the same handler as the plain view. A subclass therefore
            // changes behaviour by overriding the operation that the handler calls, not by binding
            // a handler of its own.
            EXPECT_EQ(handler, entry->value());
        }
    }
}

// The first half sends events to a subclass that records its overridden operations; the second
// runs the events of a plain view's own description and checks that they succeed.
TEST_F(ViewTest, EventsReachTheOverridingOperationWithOrWithoutTheirArguments) {
    CObject* ui = makeTree();
    auto* root = addView<TView>(ui, "window", {{"is-root-view", "true"}}, "test:view");
    ASSERT_NE(root, nullptr);

    // `withArguments` picks the `runEvent` overload, while `expectList` says whether the override
    // receives a list. The two are independent: "blur" is run with arguments and its override gets
    // none, "pre-close-window" is run without and still gets a list.
    struct Case {
        const char* event;
        bool withArguments;
        bool expectList;
        const char* expectArg;
    };
    const Case cases[] = {
        {"focus", true, true, "f"},
        {"blur", true, false, ""},
        {"set-state", true, true, "f"},
        {"unset-state", true, true, "f"},
        {"timer", true, false, ""},
        // Run without arguments, a list handler gets an empty list.
        {"pre-close-window", false, true, ""},
        {"mouse-wheel", true, true, "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Without this, the second case would find two recorded calls and fail the count of one
        // below.
        root->calls.clear();
        CAttrMap arguments;
        arguments.setFromText("arg", CString("f"));
        CErrorList* error =
            c.withArguments ? root->runEvent(CString(c.event), arguments) : root->runEvent(CString(c.event));
        EXPECT_EQ(takeEntries(error), std::vector<std::string>{});
        // Exactly one call means the event reached one operation and was not handled twice. It is
        // an ASSERT because the next lines index `calls[0]`.
        ASSERT_EQ(root->calls.size(), 1u);
        EXPECT_EQ(root->calls[0].name, c.event);
        EXPECT_EQ(root->calls[0].hadList, c.expectList);
        // The value "f" must arrive unchanged where a list is passed on. For "blur" and "timer"
        // the argument is dropped on the way, so the recorded text stays empty.
        EXPECT_EQ(root->calls[0].arg, c.expectArg);
    }

    // A plain view takes every event of the chain and succeeds; a close question without the
    // closer to answer is the one that fails (its own tests are in CViewWindowEventsTest).
    auto* plain = addView(ui, "plain", {{"is-root-view", "true"}});
    ASSERT_NE(plain, nullptr);
    // The loop reads the names from the description instead of a fixed table, so an event bound
    // later is covered here without editing the test.
    for (auto* entry = plain->classDescription()->eventMap().begin().node(); entry; entry = entry->next()) {
        // This event also stands in the descriptions of the companion objects, so it is not
        // particular to views. It is left out here, and the loop says nothing about running it
        // with an empty list.
        if (entry->key() == "release-child-bridged") continue;
        CAttrMap arguments;
        if (entry->key() == "pre-close-window") {
            // The expected failure is matched by its exact text. The `continue` then keeps this
            // event from being run again under the check for no errors.
            EXPECT_EQ(takeMessage(plain->runEvent(entry->key(), arguments)), "Unable to find object '' ('')");
            continue;
        }
        EXPECT_EQ(takeEntries(plain->runEvent(entry->key(), arguments)), std::vector<std::string>{})
            << utf8(entry->key());
    }
    // A name missing from the event map is reported as an error, not ignored, so a misspelt event
    // name shows up at the caller.
    EXPECT_EQ(takeMessage(plain->runEvent(CString("no-such-event"))), "Unknown event 'no-such-event'.");
}

// In an error's entries the message comes first and source locations follow. Both failures are
// raised on a `TView`, but the location looked for is the file of the base layer that bound the
// name.
TEST_F(ViewTest, AHandlersErrorCarriesTheLocationOfTheLayerThatBindsIt) {
    CObject* ui = makeTree();
    auto* root = addView<TView>(ui, "window", {{"is-root-view", "true"}}, "test:view");
    ASSERT_NE(root, nullptr);

    std::vector<std::string> entries =
        takeEntries(root->setAttribute(CString("placement"), CString("sideways"), true));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Invalid placement 'sideways'.");
    // The prefix ends at "( ", before the line number, so edits that move code within that file
    // don't break the test. Renaming or moving the file does.
    EXPECT_TRUE(startsWith(entries, "Sources/UI/CViewBasePlacement.cpp( ")) << entries[1];

    // Makes the test class's own override of the set-state operation fail. The error starts in the
    // subclass, and the binding layer must still add its location on the way out.
    root->failSetState = true;
    CAttrMap arguments;
    entries = takeEntries(root->runEvent(CString("set-state"), arguments));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Set-state failed.");
    EXPECT_TRUE(startsWith(entries, "Sources/UI/CViewBaseState.cpp( ")) << entries[1];
}

// `TView::destroyed` is shared by all `TView` objects and compared with absolute values, so it has
// to be 0 on entry. The expected 1 and then 2 show that each deletion runs the destructor exactly
// once.
TEST_F(ViewTest, AViewIsDestroyedOnceThroughEitherFaceWithWhatItHolds) {
    // Never initialised: nothing made, targets unbound.
    CObject* fresh = createByTag("test:view");
    ASSERT_NE(fresh, nullptr);
    // The cast moves the pointer to the update-handler base, which may lie at another address than
    // the `CObject` base. Deleting through it is valid only while that base has a virtual
    // destructor; without one the behaviour is undefined.
    delete static_cast<CViewAreaUpdateHandler*>(dynamic_cast<TView*>(fresh));
    EXPECT_EQ(TView::destroyed, 1);

    // A root view with its area, sector map, a cell, a dirty rectangle and a bound target,
    // deleted through the layout's face.
    auto* view = dynamic_cast<TView*>(createByTag("test:view"));
    ASSERT_NE(view, nullptr);
    // Must come before `init`: the area and the sector map checked below are those of a root view.
    ASSERT_EQ(view->setAttribute(CString("is-root-view"), CString("true"), true), nullptr);
    // The qualified name switches off virtual dispatch, so this layer's `init` runs directly, even
    // if a more derived class overrides it.
    ASSERT_EQ(takeEntries(view->CViewBaseCtlEvents::init()), std::vector<std::string>{});
    ASSERT_NE(view->viewArea, nullptr);
    ASSERT_NE(view->sectorMap, nullptr);
    // The cell, the dirty rectangle and the bound target give the destructor something to release,
    // unlike the fresh object above.
    view->cells.addNew();
    view->invalidateRect(CRect{1, 2, 3, 4});
    EXPECT_EQ(view->dirtyRects.count(), 1);
    view->redirectTarget.init(view, CString("^"), CString(), nullptr, CString());
    // The view is registered with its area through this base, so the pointer taken back from the
    // area must be the view itself, not a separate helper object.
    CViewAreaUpdateHandler* face = view->viewArea->updateHandler();
    EXPECT_EQ(face, static_cast<CViewAreaUpdateHandler*>(view));
    // Destroys the whole view, so `view` and `face` both dangle afterwards. Only the static
    // counter may be read from here on.
    delete face;
    EXPECT_EQ(TView::destroyed, 2);
}

// Creating by tag involves no parent, so `ownerView` stays null and the parent check that makes
// `createChild` fail under a non-view doesn't come into play.
TEST_F(ViewTest, CompanionObjectsAreMadeWithoutAnOwnerAndThePlainDescription) {
    CObject* slot = createByTag("ui:view-color-slot");
    CObject* command = createByTag("ui:view-command");
    CObject* state = createByTag("ui:view-state");
    // One ASSERT covers all three casts, because the lines below dereference their results without
    // checking again.
    ASSERT_TRUE(dynamic_cast<CViewColorSlot*>(slot) && dynamic_cast<CViewCommand*>(command) &&
                dynamic_cast<CViewState*>(state));
    EXPECT_EQ(dynamic_cast<CViewColorSlot*>(slot)->ownerView, nullptr);
    EXPECT_EQ(dynamic_cast<CViewCommand*>(command)->ownerView, nullptr);
    EXPECT_EQ(dynamic_cast<CViewState*>(state)->ownerView, nullptr);
    EXPECT_TRUE(dynamic_cast<CViewState*>(state)->stateName.isEmpty());
    for (const char* tag : {"ui:view-color-slot", "ui:view-command", "ui:view-state"}) {
        SCOPED_TRACE(tag);
        const CClassDescription* description = descriptionOf(tag);
        ASSERT_NE(description, nullptr);
        // No attribute names are bound for these classes. Names such as "state-name" and
        // "state-attrs", which definitions do take, are thus absent from the description.
        EXPECT_TRUE(attrNames(description).empty());
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // argument at the comma inside the template's angle brackets.
        EXPECT_EQ(eventForms(description), (std::map<std::string, bool>{{"release-child-bridged", true}}));
    }
    EXPECT_EQ(slot->classDescription(), descriptionOf("ui:view-color-slot"));
    EXPECT_EQ(command->classDescription(), descriptionOf("ui:view-command"));
    EXPECT_EQ(state->classDescription(), descriptionOf("ui:view-state"));
    // The objects have no parent to destroy them, so the test deletes them itself, through the
    // `CObject` base.
    for (CObject* object : {slot, command, state}) delete object;
}
