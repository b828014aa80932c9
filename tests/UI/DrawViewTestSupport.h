#pragma once
// Helpers of the tests of drawing views: a view whose paint runs the test's drawing and records
// what each paint saw, a window renderer and a listener that record the events they get, colours,
// palettes and image layers made in code, and the window's render pass played over the root view's
// sector map (each sector's views in z-order, each drawn with render) and copied to a headless
// window.
#include "Core/ObjectClass.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CLinearBitmap.h"
#include "UI/CSectorMap.h"
#include "UI/CViewColorSlots.h"
#include "UI/CWindowRenderer.h"
#include "UI/RenderClock.h"

#include "ViewTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace tml::drawviewtest {

using namespace viewtest;

// A view whose paint calls draw (when set) and records what it was drawn with.
class TPainter : public CView {
public:
    struct Paint {
        CLinearBitmap* target;
        std::string range;
        std::string colorState;
    };

    void paint() override {
        std::string state;
        if (colorSlots && colorSlots->currentColorState < colorSlots->colorStates.count())
            state = utf8(*colorSlots->colorStates[colorSlots->currentColorState]);
        paints.push_back({renderTarget, utf8(drawImageRange), state});
        if (draw) draw(*this);
    }
    bool isPaintable(int32_t) override {
        ++paintableAsked;
        return paintable;
    }
    CErrorList* measureContent() override {
        ++measured;
        return nullptr;
    }
    CErrorList* attrIsGradientAnimated(CAttrValue* value) override {
        ++gradientSets;
        return CView::attrIsGradientAnimated(value);
    }
    CErrorList* onGradientTimer() override {
        ++gradientTicks;
        return CView::onGradientTimer();
    }

    std::function<void(TPainter&)> draw;
    std::vector<Paint> paints;
    bool paintable = true;
    int paintableAsked = 0;
    int measured = 0;
    int gradientSets = 0;
    int gradientTicks = 0;
};

// A window renderer that counts "content-ready" and "update-window-bounds".
class TViewWindow : public CWindowRenderer {
    TML_OBJECT_CLASS(TViewWindow)

public:
    CErrorList* onContentReady() override {
        ++contentReady;
        return nullptr;
    }
    CErrorList* onUpdateWindowBounds(CAttrMap*) override {
        ++boundsUpdates;
        return nullptr;
    }
    int contentReady = 0;
    int boundsUpdates = 0;
};

// Records the names of the events it hears through its handler "heard".
class TViewListener : public CObject {
    TML_OBJECT_CLASS(TViewListener)

public:
    CErrorList* onHeard(CAttrMap* arguments) {
        heard.push_back(utf8(arguments->getString(CString("event-name"))));
        return nullptr;
    }
    static void describe(CClassBinder<TViewListener>& binder) {
        TML_BIND_EVENT_ARGS(binder, "heard", onHeard);
    }

    // Subscribes to each event of the object with that full name.
    void follow(const CString& sender, std::initializer_list<const char*> events) {
        for (const char* event : events) listenObject(sender, CString(event), CString("heard"));
    }
    int count(const std::string& event) const {
        int n = 0;
        for (const std::string& name : heard) n += name == event;
        return n;
    }
    std::vector<std::string> heard;
};

inline const CClassTagEntry* drawViewRows() {
    static const CClassTagEntry rows[] = {
        classRow<TViewListener>("test:listener"),
        classRow<TPainter>("test:painter"),
        classRow<TViewWindow>("test:window"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// A colour whose every ramp entry is (red, green, blue).
inline CColor solid(uint8_t red, uint8_t green, uint8_t blue) {
    CColor color;
    color.assignSolid(red, green, blue);
    return color;
}

// The pixel (x, y) of a bitmap as 0xRRGGBB.
inline uint32_t rgb(const CLinearBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.pixelAt(x, y);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline void clear(CLinearBitmap& bitmap, uint8_t value = 0) {
    std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(), value);
}

// Adds to image a layer in colour slot slot: an opaque width x height rectangle at (dataX, dataY)
// of a picture of fullWidth x fullHeight, drawn in ramp entry 255 of the slot's colour.
inline CImageLayer* addBlock(CImage* image, int32_t slot, int32_t width, int32_t height, int32_t dataX = 0,
                             int32_t dataY = 0, int32_t fullWidth = 0, int32_t fullHeight = 0) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    CImageLayer* layer = image->addLayer();
    layer->encodePixels(1.0, slot, pixels.data(), width, height, 32, dataX, dataY,
                        std::max(0, fullWidth - width), std::max(0, fullHeight - height), double(width), 1,
                        false);
    return layer;
}

// The render pass over every sector of the root view's map: the sector cleared to value, then
// each visible view that paints in pass drawn into it, by ascending z-index.
inline void renderSectors(CView* root, int32_t pass, uint8_t value = 0) {
    CSectorMap* map = root->sectorMap;
    for (int32_t row = 0; row < map->rows(); ++row) {
        for (int32_t column = 0; column < map->columns(); ++column) {
            CSector* sector = map->sector(column, row);
            clear(sector->bitmap, value);
            for (auto* entry = sector->views.begin().node(); entry; entry = entry->next())
                for (CView* view : entry->value())
                    if (view->viewArea->isEffectivelyVisible() && view->isPaintableCached(pass))
                        view->render(&sector->bitmap, column, row, CIntRect{0, 0, 128, 128});
        }
    }
}

// Fills the painter's cell with the panel colour of its palette.
inline void fillPanel(TPainter& painter) {
    painter.colorSlots->setColorName(0, CString("/Panel"));
    painter.fillCell(painter.totalCellIndex, painter.colorSlots->getColor(0), 255);
}

// Headless windows of one window class, each showing a root view's sectors as they were last
// rendered. The class is registered with the first window; close() destroys the windows and
// unregisters it.
class TSectorWindows {
public:
    TSectorWindows(CHeadlessWindowSystem& system, const char* className)
        : system(system), className(className) {}
    ~TSectorWindows() { close(); }
    TSectorWindows(const TSectorWindows&) = delete;
    TSectorWindows& operator=(const TSectorWindows&) = delete;

    // A window of the given size with every sector of the root's map copied into it.
    WindowHandle show(CView* root, int32_t width, int32_t height) {
        if (!registered) {
            EXPECT_EQ(system.registerClass(className, &quietWindowProc, 0, WindowCursor::Inherit), 0);
            registered = true;
        }
        NativeWindowParams params;
        params.className = className;
        params.bounds = {0, 0, width, height};
        WindowHandle window = 0;
        EXPECT_EQ(system.createWindow(window, params), 0);
        windows.push_back(window);
        CPaintTarget target;
        EXPECT_TRUE(system.beginPaint(window, target));
        target.clip = WindowRect{0, 0, width, height};
        CSectorMap* map = root->sectorMap;
        for (int32_t row = 0; row < map->rows(); ++row)
            for (int32_t column = 0; column < map->columns(); ++column)
                map->sector(column, row)->bitmap.blitTo(target, column * 128, row * 128);
        system.endPaint(window, target);
        return window;
    }

    // A window made elsewhere, destroyed with these.
    void adopt(WindowHandle window) { windows.push_back(window); }
    // The window shown last (0 before the first).
    WindowHandle last() const { return windows.empty() ? 0 : windows.back(); }

    void close() {
        for (WindowHandle window : windows) system.destroyWindow(window);
        windows.clear();
        if (registered) {
            EXPECT_EQ(CWindowRegistry::unregisterClass(className), 0);
            registered = false;
        }
    }

private:
    static intptr_t quietWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

    CHeadlessWindowSystem& system;
    const char* className;
    bool registered = false;
    std::vector<WindowHandle> windows;
};

// The views' tests with the painter, window and listener classes.
class DrawViewTest : public ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override { return {viewTestRows(), drawViewRows()}; }

    // A root view of width x height under ui whose colour slots resolve against palette (when
    // given; else against the tree's dynamic palette), laid out.
    template <typename T = TPainter>
    T* makeRoot(CObject* ui, const char* name, double width, double height, const CPalette* palette,
                const std::vector<std::pair<const char*, const char*>>& attributes = {}) {
        std::vector<std::pair<const char*, const char*>> all = {{"is-root-view", "true"}};
        all.insert(all.end(), attributes.begin(), attributes.end());
        T* root = addView<T>(ui, name, all, "test:painter");
        if (!root) return nullptr;
        if (palette) {
            root->colorSlots->palette = palette;
            root->colorSlots->isDirty = true;
        }
        place(root, 0, 0, width, height);
        layOut(root);
        return root;
    }

    // A painter placed at (x, y) with the given size under parent, laid out.
    TPainter* addPainter(CView* parent, const char* name, double x, double y, double width, double height,
                         const std::vector<std::pair<const char*, const char*>>& attributes = {}) {
        auto* view = addView<TPainter>(parent, name, attributes, "test:painter");
        if (!view) return nullptr;
        place(view, x, y, width, height);
        layOut(view->rootView);
        return view;
    }

    // The generated skin in the shared tree, as the product's shared description loads it
    // ("shared::pal.Blue", "shared::is.knob" ...).
    void loadSkin() {
        ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), true)),
                  std::vector<std::string>{});
    }

    // Gives the root view's sector map the window's size and registers the views.
    static void sizeSectors(CView* root, double width, double height) {
        ASSERT_EQ(takeEntries(root->sectorMap->resize(root, width, height)), std::vector<std::string>{});
    }

    // The root's sector map sized to width x height, rendered in pass 1 and shown in a headless
    // window of that size.
    WindowHandle drawSectors(CView* root, int32_t width, int32_t height) {
        sizeSectors(root, width, height);
        renderSectors(root, 1);
        return showSectors(root, width, height);
    }

    // A headless window of the given size with every sector of the root's map copied into it.
    WindowHandle showSectors(CView* root, int32_t width, int32_t height) {
        return sectorWindows.show(root, width, height);
    }

    // A root view of width x height under ui, drawn in the generated skin's "Default" palette, at
    // (0, 0); with panel, it fills itself with the palette's panel colour.
    TPainter* addSkinWindow(CObject* ui, const char* name, double width, double height, bool panel = false) {
        auto* window =
            addView<TPainter>(ui, name, {{"is-root-view", "true"}, {"palette", "Default"}}, "test:painter");
        if (!window) return nullptr;
        place(window, 0, 0, width, height);
        if (panel) window->draw = fillPanel;
        return window;
    }

    // A painter of width x height at (0, 0) behind parent's other views, filled with the panel
    // colour of parent's palette.
    TPainter* addBackdrop(CView* parent, double width, double height) {
        auto* backdrop = addView<TPainter>(parent, "backdrop", {{"z-index", "-1"}}, "test:painter");
        if (!backdrop) return nullptr;
        place(backdrop, 0, 0, width, height);
        backdrop->draw = fillPanel;
        return backdrop;
    }

    void TearDown() override {
        sectorWindows.close();
        ViewTest::TearDown();
        setRenderClockForTesting(0.0);
    }

    TSectorWindows sectorWindows{system, "Draw View Test"};
};

} // namespace tml::drawviewtest
