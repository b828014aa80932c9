// The style: the product's fragment built under a test root, the derived attributes of each
// combination of the four switches, a switch changed through the per-user shared attributes
// (every derived attribute set again, each open window redrawn, linked views following), an update
// that fails half way, and a style without window shared data.
#include "UI/CStyle.h"

#include "Core/CSharedAttribute.h"
#include "UI/CWindowSharedData.h"

#include "ViewTestSupport.h"

using namespace tml;
using namespace tml::viewtest;

namespace styletest {

// The open windows of a window shared data, as the window layer keeps them.
struct TOpenWindows : CWindowSharedData {
    // Naming the member through the derived type gives access to it, while the resulting pointer
    // still applies to a plain CWindowSharedData, so no cast is needed. The reference is to the
    // live list: an insertion through it changes what the shared data holds.
    static COwnedArray<CString>& of(CWindowSharedData& data) { return data.*(&TOpenWindows::m_windowNames); }
};

// A panel whose colour handler fails on demand.
class TPanelView : public CView {
public:
    // The colour is recorded before the refusal is decided, so a refused value appears in the
    // record too.
    CErrorList* attrColor(CAttrValue* value) override {
        colors.push_back(utf8(value->getString()));
        if (failColor)
            return TML_ERROR(fullName(), "@tmlstr_Test_color Colour '%1' refused.", value->getString());
        return nullptr;
    }
    // Colours in the order they were delivered, starting with the one that arrives while the view
    // is being created.
    std::vector<std::string> colors;
    bool failColor = false;
};

const CClassTagEntry* styleTestRows() {
    // Static because callers keep only a pointer to the table; the end row marks where it stops.
    static const CClassTagEntry rows[] = {
        classRow<TPanelView>("test:panel-view"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The nine derived attributes, as texts.
struct Derived {
    // The cases fill this struct by position, so a field moved here must be moved in each
    // initialiser as well.
    const char* buttonImageSet;
    // The flags are compared as the texts "0" and "1", although the attributes themselves are
    // integers.
    const char* globalLightHidden;
    const char* shadowHidden;
    const char* titleFrameSpread;
    double overlayGradientOpacity;
    double scrollerShadowOpacity;
    double overlayTextureOpacity;
    const char* panelColor;
    const char* panelGradientColor;
};

// The restyling test overwrites the attributes named here with a stale value. One left out would
// no longer be proved to be set again.
const char* const kDerivedNames[] = {
    "button-image-set",         "is-global-light-hidden",  "is-shadow-hidden",        "title-frame-spread",
    "overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity", "panel-color",
    "panel-gradient-color",
};

// Uses EXPECT throughout, so one mismatch does not hide the others. Failures are reported at these
// lines, so a caller that loops needs its own trace to tell its cases apart.
void expectDerived(const CObject* style, const Derived& d) {
    auto text = [&](const char* name) { return utf8(style->getAttrString(CString(name))); };
    auto real = [&](const char* name) { return style->getAttrReal(CString(name)); };
    EXPECT_EQ(text("button-image-set"), d.buttonImageSet);
    EXPECT_EQ(text("is-global-light-hidden"), d.globalLightHidden);
    EXPECT_EQ(text("is-shadow-hidden"), d.shadowHidden);
    EXPECT_EQ(text("title-frame-spread"), d.titleFrameSpread);
    EXPECT_DOUBLE_EQ(real("overlay-gradient-opacity"), d.overlayGradientOpacity);
    EXPECT_DOUBLE_EQ(real("scroller-shadow-opacity"), d.scrollerShadowOpacity);
    EXPECT_DOUBLE_EQ(real("overlay-texture-opacity"), d.overlayTextureOpacity);
    EXPECT_EQ(text("panel-color"), d.panelColor);
    EXPECT_EQ(text("panel-gradient-color"), d.panelGradientColor);
}

// The look with flat panels off and shadows, spotlight and textures on.
constexpr Derived kDefaults = {"shared::is.button", "0", "0", "0", 0.66, 0.33, 1.0, "Panel", "PanelGradient"};

class StyleTest : public ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override { return {viewTestRows(), styleTestRows()}; }
    void SetUp() override {
        // Done before the base set-up, so that whatever it reads from the stores already comes
        // from this folder.
        filetest::pointStoresAt(filetest::programStoreFolder());
        ViewTest::SetUp();
    }

    // The fixture's tree (its preferences bring the window shared data); returns "ui".
    CObject* loadStyle() {
        CObject* ui = makeTree(false);
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/Style.xml"), false));
        // The message is streamed only when the check fails, so errors[0] is not evaluated on an
        // empty list.
        EXPECT_TRUE(errors.empty()) << errors[0];
        loop->pump();
        return ui;
    }
    // Stores a look switch for the user and lets the shared attributes deliver it.
    void storeSwitch(CObject* ui, const char* name, const char* text) {
        CSharedAttribute* attribute =
            find<CSharedAttribute>(ui, (std::string("global-data.") + name).c_str());
        // A failed assertion leaves only this helper; the calling test carries on and meets its
        // own expectations.
        ASSERT_NE(attribute, nullptr) << name;
        ASSERT_EQ(attribute->storeValue(CString(text)), nullptr);
        loop->pump();
    }
};

} // namespace styletest

using namespace styletest;

TEST_F(StyleTest, TheProductsStyleStartsFromTheUsersDefaults) {
    CObject* ui = loadStyle();
    CStyle* style = find<CStyle>(ui, "style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->windowSharedData.cachedTarget(), find<CWindowSharedData>(ui, "window-shared-data"));
    expectDerived(style, kDefaults);
    // Passed through unchanged.
    EXPECT_EQ(utf8(style->getAttrString(CString("global-light-intensity"))), "0.33");
    EXPECT_EQ(utf8(style->getAttrString(CString("button-image-set2"))), "shared::is.button");
    for (const char* name : {"ui-flat-meters", "ui-flat-panels", "ui-shadows", "ui-spotlight", "ui-textures"})
        EXPECT_NE(style->findAttr(CString(name)), nullptr) << name;
    EXPECT_FALSE(style->getAttrBool(CString("ui-flat-meters")));
    EXPECT_FALSE(style->getAttrBool(CString("ui-flat-panels")));
    EXPECT_TRUE(style->getAttrBool(CString("ui-shadows")));
    EXPECT_TRUE(style->getAttrBool(CString("ui-spotlight")));
    EXPECT_TRUE(style->getAttrBool(CString("ui-textures")));
    // The views that follow it.
    EXPECT_TRUE(find(ui, "window.shadow")->viewArea->isVisible());
    EXPECT_DOUBLE_EQ(find(ui, "window.texture")->drawOpacity, 1.0);
}

TEST_F(StyleTest, EachCombinationOfSwitchesDerivesItsLook) {
    CObject* ui = makeTree(false);
    auto* style = add<CStyle>(ui, "ui:style", "style", {});
    ASSERT_NE(style, nullptr);
    struct Case {
        bool flat, shadows, spotlight, textures;
        Derived derived;
    };
    // In these rows flat panels choose the button images and the title spread, and force the
    // gradient opacity to 0; otherwise it is 0.66 with the spotlight and 1 without. Texture
    // opacity is 1 with textures and 0.33 without, or 0.5 and 0 when flat. The realistic gradient
    // needs only textures off, but the realistic panel colour also needs flat panels off.
    const Case cases[] = {
        {false, true, true, true, kDefaults},
        {true,
         true,
         true,
         false,
         {"shared::is.buttonreal", "0", "0", "1", 0.0, 0.33, 0.0, "Panel", "RealisticPanelGradient"}},
        {true,
         true,
         true,
         true,
         {"shared::is.buttonreal", "0", "0", "1", 0.0, 0.33, 0.5, "Panel", "PanelGradient"}},
        {false,
         true,
         false,
         true,
         {"shared::is.button", "1", "0", "0", 1.0, 0.33, 1.0, "Panel", "PanelGradient"}},
        {false,
         true,
         true,
         false,
         {"shared::is.button", "0", "0", "0", 0.66, 0.33, 0.33, "RealisticPanel", "RealisticPanelGradient"}},
        // Without shadows, whatever the others.
        {false,
         false,
         true,
         true,
         {"shared::is.button", "0", "1", "0", 0.66, 0.0, 1.0, "Panel", "PanelGradient"}},
        {true,
         false,
         false,
         false,
         {"shared::is.buttonreal", "1", "1", "1", 0.0, 0.0, 0.0, "Panel", "RealisticPanelGradient"}},
    };
    for (const Case& c : cases) {
        // The trace reads flat, shadows, spotlight, textures: "1110" is the second row.
        SCOPED_TRACE(std::to_string(c.flat) + std::to_string(c.shadows) + std::to_string(c.spotlight) +
                     std::to_string(c.textures));
        // One style serves all the rows, so each row sets all four switches and depends on nothing
        // left by the row before. Looks in between are not checked: going from the first row to
        // the second, turning flat on passes through the third row's look before textures go off.
        for (const auto& [name, on] :
             {std::pair{"ui-flat-panels", c.flat}, std::pair{"ui-shadows", c.shadows},
              std::pair{"ui-spotlight", c.spotlight}, std::pair{"ui-textures", c.textures}})
            ASSERT_EQ(takeMessage(style->setAttribute(CString(name), CString(on ? "true" : "false"), true)),
                      "");
        expectDerived(style, c.derived);
    }
    // The flags are integers and the opacities reals, for the view attributes that follow them.
    EXPECT_EQ(style->findAttr(CString("is-shadow-hidden"))->type(), CAttrValue::kInt);
    EXPECT_EQ(style->findAttr(CString("scroller-shadow-opacity"))->type(), CAttrValue::kReal);

    // Without window shared data the attributes are set and nothing is redrawn.
    EXPECT_TRUE(log.contains("Target object not found: ui.window-shared-data"));
}

TEST_F(StyleTest, ASwitchChangedForTheUserRestylesEveryOpenWindowAndTheViewsFollow) {
    CObject* ui = loadStyle();
    CStyle* style = find<CStyle>(ui, "style");
    CView* window = find(ui, "window");
    CView* popup = find(ui, "popup");
    CView* shadow = find(ui, "window.shadow");
    ASSERT_TRUE(style && window && popup && shadow);
    COwnedArray<CString>& open = TOpenWindows::of(*find<CWindowSharedData>(ui, "window-shared-data"));
    // The two windows registered themselves.
    ASSERT_EQ(open.count(), 2);
    // Placed between the two real names, so an update that stopped at the missing window would
    // leave the last one without its redraw. The array owns the new string.
    open.insert(1, new CString("ui.closed.window-renderer")); // gone: skipped
    for (CView* root : {window, popup}) {
        // Taking the list hands it to the caller, hence the delete. Emptying it here means that
        // what is found later came from the switch.
        delete root->viewArea->store()->takeRedrawList();
        root->isWholeViewDirty = false;
    }
    // Every derived attribute is set again, not only those that change.
    for (const char* name : kDerivedNames)
        ASSERT_EQ(style->setAttribute(CString(name), CString("stale"), false), nullptr);

    storeSwitch(ui, "ui-shadows", "false");
    // Only two values differ from the defaults, but all nine are compared, so a "stale" text left
    // in an unaffected attribute fails too.
    Derived expected = kDefaults;
    expected.shadowHidden = "1";
    expected.scrollerShadowOpacity = 0.0;
    expectDerived(style, expected);
    for (CView* root : {window, popup}) {
        EXPECT_TRUE(root->isWholeViewDirty);
        const CLayoutExprStore::CAreaList* redraw = root->viewArea->store()->redrawList();
        ASSERT_NE(redraw, nullptr);
        // The root's own area must be in the list; a queued child area would not be enough.
        EXPECT_EQ(redraw->indexOf(root->viewArea) >= 0, true);
    }
    // The shadow view follows "is-shadow-hidden".
    EXPECT_FALSE(shadow->viewArea->isVisible());

    storeSwitch(ui, "ui-shadows", "true");
    expectDerived(style, kDefaults);
    EXPECT_TRUE(shadow->viewArea->isVisible());

    // The flat meters pass through for the meters to follow.
    storeSwitch(ui, "ui-flat-meters", "true");
    EXPECT_TRUE(style->getAttrBool(CString("ui-flat-meters")));
    storeSwitch(ui, "ui-flat-meters", "false");
    EXPECT_FALSE(style->getAttrBool(CString("ui-flat-meters")));
}

TEST_F(StyleTest, AnUpdateThatFailsKeepsTheLaterAttributesAndRedrawsNothing) {
    CObject* ui = makeTree(false);
    // Added before the style, so that the style's link has a target; the combinations test, which
    // has none, finds "Target object not found" in the log.
    auto* shared = add<CWindowSharedData>(ui, "ui:window-shared-data", "window-shared-data", {});
    // Flat panels are not given and count as off, so turning textures off must lead to
    // "RealisticPanel".
    auto* style = add<CStyle>(ui, "ui:style", "style", {{"ui-textures", "true"}});
    CView* window = addView(ui, "window", {{"is-root-view", "true"}});
    // The panel's colour follows the style's "panel-color", so a refusal in the handler comes back
    // as a failure of the style's own update.
    auto* panel =
        addView<TPanelView>(window, "panel", {{"color", "{*/ui.style panel-color}"}}, "test:panel-view");
    ASSERT_TRUE(shared && style && window && panel);
    // Gives the window a renderer, so the final check does not pass merely because there was no
    // window to redraw.
    addWindow(window, "ui:window-renderer", "window-renderer");
    delete window->viewArea->store()->takeRedrawList();
    window->isWholeViewDirty = false;
    EXPECT_EQ(panel->colors, std::vector<std::string>{"Panel"});

    // Set only after the first colour has arrived, so that building the tree succeeds.
    panel->failColor = true;
    const std::vector<std::string> entries =
        takeEntries(style->setAttribute(CString("ui-textures"), CString("false"), true));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Colour 'RealisticPanel' refused.");
    // The new value stays although its follower refused it: nothing is rolled back.
    EXPECT_EQ(utf8(style->getAttrString(CString("panel-color"))), "RealisticPanel");
    // With textures off this would have become "RealisticPanelGradient"; the old value shows that
    // the update stopped at the panel colour.
    EXPECT_EQ(utf8(style->getAttrString(CString("panel-gradient-color"))), "PanelGradient");
    // Redrawing comes after the attributes, so an update that stops among them does not reach it.
    EXPECT_FALSE(window->isWholeViewDirty);
}
