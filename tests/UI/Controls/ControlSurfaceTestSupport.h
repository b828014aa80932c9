#pragma once
// Helpers of the control surface tests: the UI parameter tests' instance with the parameters of
// "ControlSurfaceShared.xml", the surfaces of "ControlSurface.xml" below "ui" (a band editor, a
// slider, a simple x-y curve, a surface without layers and one of two layers across channel groups)
// on a headless window system, and a surface class that records the layer setters and rebuilds it
// receives.
#include "Core/NotesTestSupport.h"
#include "UI/UIParamTestSupport.h"

#include "Core/CTimerClass.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tml::controlsurfacetest {

using namespace tml::uiparamtest;

// A surface that logs the setters the layers call and the point lists they hand over, records the
// popups it is asked to open and the points it removes, and whose "perform-csv-load" fails when
// failCsvLoad is set.
class TRecordingSurface : public CControlSurface, public notestest::TNotes {
    TML_OBJECT_CLASS(TRecordingSurface)

public:
    // "count-slider-changes": counts the "slider-count-changed" the surface is subscribed to.
    static void describe(CClassBinder<TRecordingSurface>& binder) {
        TML_BIND_EVENT(binder, "count-slider-changes", onCountSliderChanges);
    }
    CErrorList* onCountSliderChanges() {
        ++sliderCountChanges;
        return nullptr;
    }
    void setLayerSorted(int32_t layer, bool on) override {
        log.push_back("sorted " + std::to_string(layer) + " " + std::to_string(on));
        CControlSurface::setLayerSorted(layer, on);
    }
    void setLayerVisible(int32_t layer, bool visible) override {
        log.push_back("visible " + std::to_string(layer) + " " + std::to_string(visible));
        CControlSurface::setLayerVisible(layer, visible);
    }
    void replaceLayerPoints(int32_t layer, const CArray<CControlSurfacePoint, 1>& points) override {
        log.push_back("points " + std::to_string(layer) + " " + std::to_string(points.count()));
        CControlSurface::replaceLayerPoints(layer, points);
    }
    CErrorList* setLayerPointCount(int32_t layer, int32_t count) override {
        log.push_back("count " + std::to_string(layer) + " " + std::to_string(count));
        return CControlSurface::setLayerPointCount(layer, count);
    }
    CErrorList* onPerformCsvLoad(CAttrMap* arguments) override {
        csvArguments = arguments ? arguments->count() : -1;
        if (!failCsvLoad) return CControlSurface::onPerformCsvLoad(arguments);
        return TML_PASS(TML_ERROR(CString("reader"), "File is broken."), CString("csv"));
    }
    CErrorList* onCopyGroup(CAttrMap* arguments) override {
        copyArguments = arguments ? arguments->count() : -1;
        return CControlSurface::onCopyGroup(arguments);
    }
    CErrorList* onReset(CAttrMap* arguments) override {
        resetArguments = arguments ? arguments->count() : -1;
        return CControlSurface::onReset(arguments);
    }
    CErrorList* onAutoScrollTimer() override {
        ++ticks;
        return CControlSurface::onAutoScrollTimer();
    }
    // Records the popup's arguments instead of opening a window.
    CErrorList* onPopupToggle(CAttrMap* arguments) override {
        ++popups;
        popupArguments = arguments ? *arguments : CAttrMap();
        return nullptr;
    }
    // Records every removal; the failRemoval-th one (counting from 1) fails before it removes.
    CErrorList* removePoint(const CControlSurfacePointRef& ref, bool quiet, int32_t group) override {
        removals.push_back(ref);
        if (failRemoval == int(removals.size())) return TML_ERROR(CString("test"), "Removal failed.");
        return CControlSurface::removePoint(ref, quiet, group);
    }
    bool isPaintable(int32_t pass) override {
        ++paintChecks;
        return CControlSurface::isPaintable(pass);
    }

    bool failCsvLoad = false;
    int csvArguments = -2;
    int copyArguments = -2;
    int resetArguments = -2;
    int ticks = 0;
    int popups = 0;
    int sliderCountChanges = 0;
    int paintChecks = 0;
    CAttrMap popupArguments;
    std::vector<CControlSurfacePointRef> removals;
    int failRemoval = 0;
};

inline const CClassTagEntry* controlSurfaceTestRows() {
    static const CClassTagEntry rows[] = {classRow<TRecordingSurface>("test:recording-surface"),
                                          CClassTagTable::kEndRow};
    return rows;
}

// Adds image number to set: a frame of width x height whose only opaque pixel, in colour slot 0,
// lies at (dotX, dotY), so that a capture tells which image was drawn where.
inline void addSurfaceImage(CImageSet& set, int32_t number, int32_t width, int32_t height, int32_t dotX,
                            int32_t dotY) {
    const uint8_t pixel[4] = {255, 255, 255, 255};
    set.addImage(number)->addLayer()->encodePixels(1.0, 0, pixel, 1, 1, 32, dotX, dotY, width - 1, height - 1,
                                                   double(width), 1, false);
}

// The surface's images at their numbers: points, anchors and their markers in frames of 9 x 9
// pixels, image n with its dot at (n mod 9, n / 9 mod 9); the rubber band's edges (8 x 1 and
// 1 x 8), the vertical slider (knob 12 x 20, bar pieces 12 x 4) and the horizontal one (knob
// 20 x 12, bar pieces 4 x 12), each with its dot at the top-left.
inline void fillSurfaceImages(CImageSet& set) {
    for (int32_t base : {0, 10, 20, 30, 40, 70})
        for (int32_t n = base; n < base + 4; ++n) addSurfaceImage(set, n, 9, 9, n % 9, n / 9 % 9);
    addSurfaceImage(set, 50, 8, 1, 0, 0);
    addSurfaceImage(set, 60, 1, 8, 0, 0);
    for (int32_t i = 0; i < 6; ++i) {
        const bool knob = i == 0 || i == 1 || i == 5;
        addSurfaceImage(set, 100 + i, 12, knob ? 20 : 4, 0, 0);
        addSurfaceImage(set, 200 + i, knob ? 20 : 4, 12, 0, 0);
    }
}

class ControlSurfaceTestBase : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), controlSurfaceTestRows()};
    }
    void addDefinitions() override {
        UIParamTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString("Test/UI/ControlSurfaceShared.xml"), false)),
                  "");
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        for (const char* name :
             {"cs-count", "cs-freq", "cs-gain", "cs-bw", "cs-dyn", "cs-mode", "cs-prev-mode", "cs-sel",
              "cs-reset", "cs-unit", "cs-xy", "cs-group-freq", "cs-freeform"})
            names.push_back(name);
        return names;
    }
    void SetUp() override {
        previousSystem = CNativeWindowSystem::install(&system);
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(CTimerClass::init(CString("Test Orlan "))), "");
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/ControlSurface.xml"), false)), "");
        loop.pump();
        connector->takeSent();
        provider.edits.clear();
    }
    void TearDown() override {
        UIParamTestBase::TearDown();
        CTimerClass::release();
        CNativeWindowSystem::install(previousSystem);
    }

    // Delivers what is pending and forgets the messages and undo entries so far: gained() then
    // lists the undo entries made after this point.
    void restart() {
        loop.pump();
        connector->takeSent();
        historyBefore = history();
    }
    std::vector<std::string> gained() {
        loop.pump();
        const std::vector<std::string> now = history();
        return std::vector<std::string>(now.begin() + std::min(now.size(), historyBefore.size()), now.end());
    }

    TRecordingSurface* surface(const char* name) { return find<TRecordingSurface>(name); }
    CControlSurfaceLayerInfo* layerOf(const char* surfaceName, int32_t layer = 0) {
        TRecordingSurface* s = surface(surfaceName);
        return s ? s->layerAt(layer) : nullptr;
    }
    // Plain values of elements 0, 1 ... of a bridge's parameter, set outside any gesture; the
    // updates come back before it returns.
    void setPlain(const char* bridgeName, std::vector<double> values) {
        CParamBridge* b = bridge(bridgeName);
        for (size_t e = 0; e < values.size(); ++e) {
            CUIParamValue value;
            value[0] = values[e];
            b->setValue(0, int32_t(e), value);
        }
        loop.pump();
    }
    // The points in use of a layer, as "(x, y)" with three decimals.
    static std::vector<std::string> positions(CControlSurfaceLayerInfo* info) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < info->pointCount; ++i) {
            char text[64];
            const CControlSurfacePoint* p = info->pointAt(i);
            std::snprintf(text, sizeof text, "(%.3f, %.3f)", p->x, p->y);
            out.push_back(text);
        }
        return out;
    }
    // Every entry of an error list, which is deleted; empty for success.
    static std::vector<std::string> entries(CErrorList* list) {
        std::vector<std::string> out;
        if (!list) return out;
        for (int i = 0; i < list->count(); ++i) out.push_back(utf8(list->entry(i)));
        delete list;
        return out;
    }

    CHeadlessWindowSystem system;
    CNativeWindowSystem* previousSystem = nullptr;
    std::vector<std::string> historyBefore;
};

} // namespace tml::controlsurfacetest
