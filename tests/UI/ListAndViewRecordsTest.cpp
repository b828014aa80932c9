// The classes of the list sources, frames, pictures, overlays and window views, and of the value
// list and the colour swatch: what each tag makes, its defaults, the names its description binds,
// what init binds, and teardown (through each face, and without a subscription left behind).
#include "Core/CClassRegistry.h"
#include "Other/CImageSet.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynListPresets.h"
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CValueList.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGlobalTexture.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"

#include "ClassRecordTestSupport.h"
#include "ListsTestSupport.h"

#include <map>
#include <set>
#include <typeinfo>

using namespace tml;
using namespace tml::liststest;
using namespace tml::classrecordtest;

namespace recordtest {

// A class that counts its destructions.
template <typename T> class TCounted : public T {
public:
    // Runs before the destructor of T, so a count means that the delete reached the most derived
    // class. It relies on a virtual destructor in T, which override makes the compiler check.
    ~TCounted() override { ++destroyed; }
    // One counter per T, as each instantiation has its own static. Nothing resets it, so a second
    // test counting the same T would start from the first one's total.
    static inline int destroyed = 0;
};

// Also serves the window views, since CWinDrag derives from CFrame. The checks are EXPECTs, so one
// wrong default does not hide the others.
void expectFrameDefaults(const CFrame* frame) {
    EXPECT_TRUE(frame->hasBorders);
    EXPECT_TRUE(frame->needsCellLayout);
    EXPECT_FALSE(frame->cellsValid || frame->isFixedFrame || frame->isIgnoreColorOpacity);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(frame->borderCells[column][row], 0);
            EXPECT_EQ(frame->borderImagePos[column][row].x, 0);
            EXPECT_EQ(frame->borderImagePos[column][row].y, 0);
        }
    // The view part as a plain view has it.
    EXPECT_TRUE(frame->cells.isEmpty());
    EXPECT_EQ(frame->drawOpacity, 1.0);
    EXPECT_EQ(frame->imageSet, nullptr);
}

// Run on the light and the gradient too, as both derive from CPicture. It holds for a freshly made
// gradient only: once its init has run, imageSet is no longer null.
void expectPictureDefaults(const CPicture* picture) {
    EXPECT_EQ(picture->imagePos.x, 0);
    EXPECT_EQ(picture->imagePos.y, 0);
    EXPECT_EQ(picture->alignH, 0);
    EXPECT_EQ(picture->alignV, 0);
    // One sum covers all four crops: a single crop of 0.5 would make it 0.5 and fail.
    EXPECT_EQ(picture->cropBottom + picture->cropLeft + picture->cropRight + picture->cropTop, 0.0);
    EXPECT_FALSE(picture->isCropped || picture->isTilingX || picture->isTilingY);
    EXPECT_EQ(picture->pictureCell, 0);
    EXPECT_TRUE(picture->cells.isEmpty());
    EXPECT_EQ(picture->imageSet, nullptr);
}

void expectWinDragDefaults(const CWinDrag* drag) {
    expectFrameDefaults(drag);
    EXPECT_FALSE(drag->isDraggable || drag->isDragging || drag->dragInfo.isActive);
    EXPECT_EQ(drag->dragStartX, 0.0);
    EXPECT_EQ(drag->dragStartY, 0.0);
    // A fresh reference is unbound, with neither an owner nor an attribute name.
    EXPECT_EQ(drag->windowTarget.owner(), nullptr);
    EXPECT_TRUE(drag->windowTarget.attrName().isEmpty());
}

// Adds nothing to ListsTest; a type of its own gives the tests below a suite name of their own.
class RecordsTest : public ListsTest {};

// Walks a table with a tag, the exact class expected and a check of the defaults in each row. The
// objects are looked at as made, before any init binds their references.
TEST_F(RecordsTest, EveryTagMakesItsClassWithItsDefaults) {
    struct Case {
        const char* tag;
        // A reference, because std::type_info cannot be copied; the objects typeid refers to live
        // until the program ends.
        const std::type_info& type;
        // Takes the common base so that one table holds every class. Each row casts down itself,
        // to the row's class or a base of it: the error window's row casts to CWinDrag.
        std::function<void(CObject*)> expectDefaults;
    };
    const Case cases[] = {
        {"ui:frame", typeid(CFrame), [](CObject* o) { expectFrameDefaults(static_cast<CFrame*>(o)); }},
        {"ui:shadow", typeid(CFrame), [](CObject* o) { expectFrameDefaults(static_cast<CFrame*>(o)); }},
        {"ui:window-drag", typeid(CWinDrag),
         [](CObject* o) { expectWinDragDefaults(static_cast<CWinDrag*>(o)); }},
        {"ui:win-error-message", typeid(CWinErrorMessage),
         [](CObject* o) { expectWinDragDefaults(static_cast<CWinDrag*>(o)); }},
        {"ui:picture", typeid(CPicture),
         [](CObject* o) { expectPictureDefaults(static_cast<CPicture*>(o)); }},
        {"ui:overlay-global-light", typeid(CGlobalTexture),
         [](CObject* o) {
             auto* light = static_cast<CGlobalTexture*>(o);
             expectPictureDefaults(light);
             EXPECT_EQ(light->posX, 0.0);
             EXPECT_EQ(light->posY, 0.0);
         }},
        {"ui:overlay-gradient", typeid(CGradient),
         [](CObject* o) {
             auto* gradient = static_cast<CGradient*>(o);
             expectPictureDefaults(gradient);
             // Layer and image set are null here because the gradient's init makes them, as the
             // fixture test below shows.
             EXPECT_EQ(gradient->gradientLayer, nullptr);
             EXPECT_EQ(gradient->gradientImageSet, nullptr);
             EXPECT_EQ(gradient->gradientRows, 0);
         }},
        {"ui:color-swatch", typeid(CColorSwatch),
         [](CObject* o) { EXPECT_TRUE(static_cast<CColorSwatch*>(o)->colorTable.isEmpty()); }},
        {"ui:value-list-manual", typeid(CValueList),
         [](CObject* o) {
             auto* list = static_cast<CValueList*>(o);
             EXPECT_EQ(list->fixedCount, 0);
             EXPECT_EQ(list->maxCapacity, 0);
             EXPECT_FALSE(list->isAddEmptyValue || list->isAddManualItems);
             EXPECT_TRUE(list->separator.isEmpty() && list->values.isEmpty() && list->rawValues.isEmpty());
         }},
        {"ui:dynlist-value-list", typeid(CDynListValueList),
         [](CObject* o) {
             auto* list = static_cast<CDynListValueList*>(o);
             EXPECT_EQ(list->valueList.owner(), nullptr);
             EXPECT_TRUE(list->itemCache.isEmpty());
         }},
        {"ui:dynlist-whats-new", typeid(CDynListWhatsNew),
         [](CObject* o) { EXPECT_TRUE(static_cast<CDynListWhatsNew*>(o)->itemCache.isEmpty()); }},
        {"ui:dynlist-presets", typeid(CDynListPresets),
         [](CObject* o) {
             auto* presets = static_cast<CDynListPresets*>(o);
             EXPECT_EQ(presets->registryListenerId, -1);
             EXPECT_EQ(presets->currentProgram, -1);
             EXPECT_TRUE(presets->sessionPresetNames.isEmpty() && presets->factoryPresetNames.isEmpty() &&
                         presets->userBanks.isEmpty() && presets->registryName.isEmpty());
             EXPECT_EQ(presets->interfaceClient.owner(), nullptr);
             EXPECT_FALSE(presets->isCheckRoutingCompatibility || presets->isGlobalData ||
                          presets->isMidSide || presets->isSidechain || presets->isShowBanks);
             EXPECT_EQ(presets->listBridge.base(), nullptr);
             // The bridge knows its owner from construction on, unlike interfaceClient above,
             // whose owner stays null until init.
             EXPECT_EQ(presets->listBridge.owner(), presets);
             EXPECT_TRUE(presets->itemCache.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        // Names the tag in each failure; the shared helpers' line numbers alone would not tell
        // which row failed.
        SCOPED_TRACE(c.tag);
        CObject* object = createByTag(c.tag);
        // Must stop the test on null: typeid of a dereferenced null pointer throws, and the checks
        // after it read through the pointer.
        ASSERT_NE(object, nullptr);
        // Compares the dynamic type exactly, so a subclass fails as well: a CGlobalTexture made
        // for "ui:picture" would not pass, though it is a CPicture.
        EXPECT_EQ(typeid(*object), c.type);
        // Ties the object to its tag where the type cannot: "ui:frame" and "ui:shadow" both make a
        // CFrame.
        EXPECT_EQ(object->classDescription(), descriptionOf(c.tag));
        c.expectDefaults(object);
        delete object;
    }
}

// Compares whole sets and maps of names, so an extra name fails just as a missing one does.
// "ui:view" gives the baseline for the views, while the lists and the swatch are held against
// literal names.
TEST_F(RecordsTest, TheDescriptionsBindTheirClassesNames) {
    // The views bind nothing of their own but the error window's event.
    const std::set<std::string> viewAttributes = attrNames("ui:view");
    // Not const, because the error window's event is added to it further down.
    std::map<std::string, bool> viewEvents = eventForms("ui:view");
    // Without this, two empty results would compare equal and the loop below would prove nothing.
    ASSERT_FALSE(viewAttributes.empty() || viewEvents.empty());
    for (const char* tag : {"ui:frame", "ui:shadow", "ui:window-drag", "ui:picture",
                            "ui:overlay-global-light", "ui:overlay-gradient"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(attrNames(tag), viewAttributes);
        EXPECT_EQ(eventForms(tag), viewEvents);
    }
    EXPECT_EQ(attrNames("ui:win-error-message"), viewAttributes);
    // Added only after the loop, which needs the plain view's events. The value is the event's
    // form: here false marks events run without arguments, while "activate-preset", marked true,
    // is run with an argument map.
    viewEvents["copy-to-clipboard"] = false;
    EXPECT_EQ(eventForms("ui:win-error-message"), viewEvents);

    using Forms = std::map<std::string, bool>;
    const Forms plain = {{"release-child-bridged", true}};
    EXPECT_EQ(eventForms("ui:color-swatch"), plain);
    EXPECT_EQ(eventForms("ui:dynlist-whats-new"), plain);
    EXPECT_EQ(eventForms("ui:dynlist-value-list"),
              (Forms{{"release-child-bridged", true}, {"values-changed", false}}));
    EXPECT_EQ(
        eventForms("ui:dynlist-presets"),
        (Forms{{"release-child-bridged", true}, {"activate-preset", true}, {"shared-banks-update", false}}));
    EXPECT_EQ(eventForms("ui:value-list-manual"),
              (Forms{{"release-child-bridged", true}, {"update-values", false}}));
    EXPECT_EQ(attrNames("ui:value-list-manual"), std::set<std::string>{"max-capacity"});
    for (const char* tag :
         {"ui:color-swatch", "ui:dynlist-whats-new", "ui:dynlist-value-list", "ui:dynlist-presets"})
        EXPECT_TRUE(attrNames(tag).empty()) << tag;

    // The handlers bound for the lists' and the error window's later work succeed.
    CObject* error = createByTag("ui:win-error-message");
    // runEvent returns the error list, so null means success, here on a fresh object outside any
    // tree.
    EXPECT_EQ(error->runEvent(CString("copy-to-clipboard")), nullptr);
    delete error;
    CObject* presets = createByTag("ui:dynlist-presets");
    CAttrMap arguments;
    EXPECT_EQ(presets->runEvent(CString("activate-preset"), arguments), nullptr);
    EXPECT_EQ(presets->runEvent(CString("shared-banks-update")), nullptr);
    delete presets;
}

// Loads the fixture and checks what differs from the bare objects above: references that now have
// an owner and an attribute name, flags set from the description, and the gradient's own image
// set.
TEST_F(RecordsTest, TheFixturesObjectsAreMadeAndBoundByTheirInit) {
    CObject* ui = loadLists();
    // Compares the exact type because CWinDrag is a CFrame too and must not pass for one here.
    for (const char* path : {"window.frame", "window.shadow"})
        EXPECT_EQ(typeid(*find<CObject>(ui, path)), typeid(CFrame));
    EXPECT_NE(find<CWinDrag>(ui, "window.drag"), nullptr);
    EXPECT_NE(find<CWinErrorMessage>(ui, "window.error"), nullptr);
    EXPECT_NE(find<CPicture>(ui, "window.picture"), nullptr);
    EXPECT_NE(find<CGlobalTexture>(ui, "window.light"), nullptr);
    EXPECT_NE(find<CDynListWhatsNew>(ui, "whats-new"), nullptr);

    auto* wrapper = find<CDynListValueList>(ui, "raw-list");
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->valueList.owner(), wrapper);
    EXPECT_EQ(utf8(wrapper->valueList.attrName()), "value-list");
    // The same event name that the class description binds without arguments, so a change of the
    // value list arrives at the wrapper as "values-changed".
    EXPECT_EQ(utf8(wrapper->valueList.changeEvent()), "values-changed");
    EXPECT_TRUE(wrapper->valueList.reportMissing());
    // Must be the very object at "raw", not merely a list with equal values.
    EXPECT_EQ(wrapper->valueList.resolve(), find<CValueList>(ui, "raw"));

    auto* presets = find<CDynListPresets>(ui, "presets");
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->interfaceClient.owner(), presets);
    EXPECT_EQ(utf8(presets->interfaceClient.attrName()), "interface-client");
    EXPECT_TRUE(presets->interfaceClient.reportMissing());
    // Both flags are false on a fresh object, so true shows that the fixture's values arrived; the
    // three flags below keep their default.
    EXPECT_TRUE(presets->isShowBanks && presets->isSidechain);
    EXPECT_FALSE(presets->isCheckRoutingCompatibility || presets->isGlobalData || presets->isMidSide);

    // The gradient's image set is its own: "image-set" leaves it and succeeds, where a picture
    // looks the set up (and fails to find this one).
    auto* gradient = find<CGradient>(ui, "window.gradient");
    ASSERT_NE(gradient, nullptr);
    // Its init made the set: one image with one layer.
    ASSERT_NE(gradient->gradientImageSet, nullptr);
    // Compares pointers: the gradient's layer is the one inside the set, not a copy.
    EXPECT_EQ(gradient->gradientImageSet->image(0)->layers()[0], gradient->gradientLayer);
    EXPECT_EQ(gradient->imageSet, gradient->gradientImageSet);
    const CString missing("shared::is.nowhere");
    EXPECT_EQ(takeMessage(gradient->setAttribute(CString("image-set"), missing, true)), "");
    EXPECT_EQ(gradient->imageSet, gradient->gradientImageSet);
    // The counterpart to the gradient's success: the same name must fail on a plain picture, which
    // shows that it really resolves to nothing.
    EXPECT_NE(
        takeMessage(find<CPicture>(ui, "window.picture")->setAttribute(CString("image-set"), missing, true)),
        "");
}

// Each class is deleted through several of its bases. The static_cast may shift the pointer, so
// this works only if every base has a virtual destructor that leads back to the whole object.
TEST_F(RecordsTest, AListSourceIsDeletedOnceThroughEitherFace) {
    using Wrapper = TCounted<CDynListValueList>;
    using WhatsNew = TCounted<CDynListWhatsNew>;
    using Presets = TCounted<CDynListPresets>;
    delete static_cast<CDynList*>(new Wrapper());
    delete static_cast<CObject*>(new Wrapper());
    delete static_cast<CDynList*>(new WhatsNew());
    delete static_cast<CDynList*>(new Presets());
    delete static_cast<CParamInterfaceRegistryListener*>(new Presets());
    delete static_cast<CObject*>(new Presets());
    EXPECT_EQ(Wrapper::destroyed, 2);
    EXPECT_EQ(WhatsNew::destroyed, 1);
    // Three, one for each face used above: CDynList, the registry listener and CObject.
    EXPECT_EQ(Presets::destroyed, 3);
}

// The objects come straight from new, so teardown has to cope with members that no init has
// filled.
TEST_F(RecordsTest, AWindowViewNeverInitialisedIsDeletedThroughEitherFace) {
    using Drag = TCounted<CWinDrag>;
    using Error = TCounted<CWinErrorMessage>;
    delete static_cast<CViewAreaUpdateHandler*>(new Drag());
    delete static_cast<CObject*>(new Drag());
    delete static_cast<CViewAreaUpdateHandler*>(new Error());
    // Stays 2 although an error window is a CWinDrag: TCounted<CWinErrorMessage> does not derive
    // from TCounted<CWinDrag>, so its delete counts only in Error.
    EXPECT_EQ(Drag::destroyed, 2);
    EXPECT_EQ(Error::destroyed, 1);
}

TEST_F(RecordsTest, ADeletedWrapperLeavesNoSubscriptionToItsValueList) {
    // Set before loadLists so that the listener also hears updates raised during the load. It
    // follows by full name, built from the root's name and ".raw-list".
    beforeLoad = [this](CObject* ui) {
        CString wrapperName(ui->fullName());
        wrapperName.append(".raw-list");
        listener->follow(wrapperName, "dynamic-list-updated");
    };
    CObject* ui = loadLists();
    auto* list = find<CValueList>(ui, "raw");
    auto* wrapper = find<CDynListValueList>(ui, "raw-list");
    ASSERT_TRUE(list && wrapper);
    COwnedArray<CString> items;
    items.add(CString("B;2"));
    ASSERT_EQ(list->setValues(items), nullptr);
    const int heard = listener->count("dynamic-list-updated");
    // Counted from before the load, so the 2 covers the load as well as the one setValues above.
    EXPECT_EQ(heard, 2);

    // Taken out of the tree and deleted without deinit: its own teardown withdraws its
    // subscription, so the list's next change reaches nothing.
    wrapper->detach();
    delete static_cast<CDynList*>(wrapper);
    // The list outlives the wrapper here; a subscription left behind would make this call reach a
    // deleted object.
    ASSERT_EQ(list->setValues(items), nullptr);
    EXPECT_EQ(listener->count("dynamic-list-updated"), heard);
}

} // namespace recordtest
