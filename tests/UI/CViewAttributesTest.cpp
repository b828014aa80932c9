// The skin attributes of views: the brush nearest the wanted size, image sets and their range,
// the colour prefix, the window's palette and the gradient animation on the render clock.
#include "Other/CBrushSet.h"
#include "Other/DrawingTestSupport.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include "DrawViewTestSupport.h"

#include <cmath>
#include <numbers>

namespace tml::viewattrtest {

using namespace drawviewtest;

// A brush set file of brushes of the given sizes.
std::string writeBrushSet(const filetest::ScratchFolder& folder, const char* name,
                          std::initializer_list<double> sizes) {
    // Lives until the function returns, so the brushes are both made and written at scale 1.0.
    drawtest::ScaleGuard scale(1.0);
    CBrushSet set;
    for (double size : sizes) drawtest::makeDiscBrush(*set.addBrush(), size, 2, {1.0});
    const drawtest::Bytes bytes = drawtest::written(set);
    const std::string path = folder / name;
    filetest::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Keeps only the first entry, the message itself, and drops those that follow, such as source
// positions. An empty result means that the call succeeded.
std::string messageOf(CErrorList* error) {
    const std::vector<std::string> entries = takeEntries(error);
    return entries.empty() ? std::string() : entries[0];
}

TEST_F(DrawViewTest, SkinResourcesAreFoundByPathAndTheNearestBrushIsTaken) {
    loadSkin();
    filetest::ScratchFolder folder;
    CObject* brushes = shared->findObject(CString("bs"));
    const std::string sizes = writeBrushSet(folder, "sizes.bs", {2.0, 0.5, 1.5});
    const std::string none = writeBrushSet(folder, "none.bs", {});
    add(brushes, "brushset", "sizes", {{"file", sizes.c_str()}});
    add(brushes, "brushset", "none", {{"file", none.c_str()}});
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 100, 100, nullptr);
    ASSERT_NE(root, nullptr);
    auto set = [&](const char* name, const char* text) {
        return messageOf(root->setAttribute(CString(name), CString(text), true));
    };

    // Distances 1.0, 0.5, 0.5: the first of the two nearest.
    EXPECT_EQ(set("brush-set", "shared::bs.sizes"), "");
    ASSERT_NE(root->brush, nullptr);
    EXPECT_EQ(root->brush->size(), 0.5);
    EXPECT_EQ(root->brushSet->brushes().count(), 3);
    // Kept as a pointer, so the checks after each refused attribute prove that the very same brush
    // stays chosen and not just one of equal size.
    const CBrush* chosen = root->brush;
    // Another class keeps what was chosen.
    EXPECT_EQ(
        set("brush-set", "shared::is.knob"),
        "Name attribute 'brush-set' refers to object 'shared::is.knob' ('is.knob') of incompatible type.");
    EXPECT_EQ(root->brush, chosen);
    // A search from the end that is limited to position 0 tests for a prefix, so the rest of the
    // message is left open.
    EXPECT_EQ(set("brush-set", "shared::bs.missing")
                  .rfind("Name attribute 'brush-set' refers to a non-existent", 0),
              0u);
    EXPECT_EQ(root->brush, chosen);
    // A set without brushes is accepted and replaces the old one. The view then has a brush set
    // but a null brush, so one being present says nothing about the other.
    EXPECT_EQ(set("brush-set", "shared::bs.none"), "");
    EXPECT_NE(root->brushSet, nullptr);
    EXPECT_EQ(root->brush, nullptr);
    EXPECT_EQ(set("brush-set", ""), "");
    EXPECT_EQ(root->brushSet, nullptr);

    // The object refused as a brush set above is accepted here, because each attribute checks for
    // its own class.
    EXPECT_EQ(set("image-set", "shared::is.knob"), "");
    EXPECT_EQ(root->imageSet,
              dynamic_cast<CImageSetObject*>(shared->findObject(CString("is.knob")))->imageSet());
    EXPECT_EQ(set("image-set", ""), "");
    EXPECT_EQ(root->imageSet, nullptr);

    // The range is stored, also unchanged, and the view measures again and repaints.
    const int measured = root->measured;
    // Cleared by hand so that only the range attribute can set it again.
    root->isWholeViewDirty = false;
    EXPECT_EQ(set("image-set-range", "Pushed"), "");
    EXPECT_EQ(set("image-set-range", "Pushed"), "");
    EXPECT_EQ(utf8(root->imageSetRange), "Pushed");
    EXPECT_EQ(root->measured, measured + 2);
    EXPECT_TRUE(root->isWholeViewDirty);
}

TEST_F(DrawViewTest, TheColourPrefixBelongsToTheOwnerOfTheSlotsAndThePaletteToTheRoot) {
    loadSkin();
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 100, 100, nullptr);
    CView* owner = addView(root, "owner", {{"color", "Button"}});
    // The borrower uses its parent's slots instead of its own, which is why its colour attribute
    // must not change the prefix there.
    CView* borrower = addView(owner, "borrower", {{"shared-color", "^"}});
    ASSERT_NE(borrower, nullptr);
    // Resolving clears the dirty flag, so its later values show what each attribute call did.
    owner->colorSlots->resolve();

    borrower->isWholeViewDirty = false;
    EXPECT_EQ(messageOf(borrower->setAttribute(CString("color"), CString("Knob"), true)), "");
    EXPECT_EQ(utf8(owner->colorSlots->prefix), "Button");
    EXPECT_FALSE(borrower->isWholeViewDirty) << "ignored entirely";
    owner->isWholeViewDirty = false;
    // The same prefix again repaints the view but leaves the resolved colours valid; only a
    // different prefix marks the slots dirty.
    EXPECT_EQ(messageOf(owner->setAttribute(CString("color"), CString("Button"), true)), "");
    EXPECT_FALSE(owner->colorSlots->isDirty);
    EXPECT_TRUE(owner->isWholeViewDirty);
    EXPECT_EQ(messageOf(owner->setAttribute(CString("color"), CString("Knob"), true)), "");
    EXPECT_TRUE(owner->colorSlots->isDirty);

    // "palette" binds only on the root view.
    EXPECT_EQ(messageOf(owner->setAttribute(CString("palette"), CString("Blue"), true)), "");
    EXPECT_EQ(owner->colorSlots->palette, nullptr);
    const CPalette* blue = dynamic_cast<CPaletteObject*>(shared->findObject(CString("pal.Blue")))->palette();
    EXPECT_EQ(messageOf(root->setAttribute(CString("palette"), CString("Blue"), true)), "");
    EXPECT_EQ(root->colorSlots->palette, blue);
    // A name that is not found reports an error and leaves the bound palette in place.
    EXPECT_EQ(messageOf(root->setAttribute(CString("palette"), CString("Nope"), true)),
              "Unable to find palette object 'Nope'.");
    EXPECT_EQ(root->colorSlots->palette, blue);
    // Every view of the window follows on its next resolve.
    EXPECT_EQ(owner->colorSlots->getColor(0), blue->findColor(CString("Knob"), 0));
}

TEST_F(DrawViewTest, TheGradientSwingsOnTheRenderClockWhileAnimated) {
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 100, 100, nullptr, {{"window", ".renderer"}});
    ASSERT_NE(root, nullptr);
    auto* window = addWindow<TViewWindow>(root, "test:window", "renderer");
    TPainter* child = addPainter(root, "child", 0, 0, 10, 10);
    ASSERT_NE(child, nullptr);
    auto render = [&](double clock) {
        // The clock has to be set before the event, because the position is worked out from it
        // while the event is handled.
        setRenderClockForTesting(clock);
        ASSERT_EQ(takeEntries(window->notifyEvent(CString("render"), false)), std::vector<std::string>{});
    };
    auto subscribed = [&](const CView* view) {
        // Subscriptions are kept by the sender's full name and then by event name, so both
        // look-ups must succeed.
        const auto* sender = view->listenMap().find(window->fullName());
        return sender && sender->value().find(CString("render"));
    };

    // Set before the attribute, since switching the animation on takes the current clock as the
    // start time.
    setRenderClockForTesting(10.0);
    ASSERT_EQ(root->setAttribute(CString("is-gradient-animated"), CString("true"), true), nullptr);
    // "1" reads as true too, so this call changes nothing and must not reach the child a second
    // time.
    ASSERT_EQ(root->setAttribute(CString("is-gradient-animated"), CString("1"), true), nullptr);
    EXPECT_TRUE(subscribed(root));
    EXPECT_TRUE(subscribed(child));
    EXPECT_TRUE(child->isGradientAnimated);
    EXPECT_EQ(child->gradientSets, 1) << "passed on once";
    EXPECT_EQ(root->gradientStartTime, 10.0);

    // About 0.987 on the render clock for one full swing: the position is 0.5 after a quarter, 1
    // after half and back at 0 after the whole.
    constexpr double kPeriod = std::numbers::pi * std::numbers::pi / 10;
    const struct {
        double at;
        double position;
    } steps[] = {{0.0, 0.0}, {kPeriod / 4, 0.5}, {kPeriod / 2, 1.0}, {kPeriod, 0.0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        // Cleared before each pass, so the check after the loop proves that the last pass marked
        // the slots dirty itself.
        root->colorSlots->isDirty = false;
        render(10.0 + step.at);
        EXPECT_NEAR(root->colorSlots->gradientPosition, step.position, 1e-9);
        EXPECT_NEAR(child->colorSlots->gradientPosition, step.position, 1e-9);
    }
    EXPECT_TRUE(root->colorSlots->isDirty);
    EXPECT_EQ(root->gradientTicks, 4);

    // Switched off mid-swing: the next pass sets 0 and ends the subscription.
    render(10.0 + kPeriod / 4);
    // Switching off reaches the child at once but keeps the subscription, because one more render
    // pass is needed to bring the position from 0.5 back to 0. Without it the gradient would stay
    // where it stopped.
    ASSERT_EQ(root->setAttribute(CString("is-gradient-animated"), CString("false"), true), nullptr);
    EXPECT_FALSE(child->isGradientAnimated);
    EXPECT_TRUE(subscribed(root));
    render(11.0);
    EXPECT_EQ(root->colorSlots->gradientPosition, 0.0);
    EXPECT_EQ(child->colorSlots->gradientPosition, 0.0);
    EXPECT_FALSE(subscribed(root));
    EXPECT_FALSE(subscribed(child));
    const int ticks = root->gradientTicks;
    // With the subscription gone, a further render event no longer ticks the gradient.
    render(12.0);
    EXPECT_EQ(root->gradientTicks, ticks);
}

} // namespace tml::viewattrtest
