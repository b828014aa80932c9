#pragma once
// The editor opened by the host through the effect in a host window of the headless window system,
// and what a user's hand does with it: the pointer, the wheel and keys at screen positions, drags in
// steps, audio played through the effect, the message windows it shows; and the key filter's band
// editor with its bands' places and the drawn response.
#include "Audio/VST/HeadlessEditorTest.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/WindowTypes.h"
#include "UI/CEditorPump.h"
#include "UI/CFilterResponse.h"
#include "UI/CKnobLabels.h"
#include "UI/CParamBridge.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CUndoHistory.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace editorcontrolstest {

using namespace tml;
using namespace tml::vsttest;

class EditorControlsTest : public HeadlessEditorTest {
protected:
    // Opens a fresh effect's editor in a host window of the editor's rectangle and pumps it.
    void openEditor() {
        ASSERT_TRUE(system && loop);
        effect = make();
        ASSERT_NE(effect, nullptr);
        ASSERT_NE(openEditorInHostWindow(effect), 0u);
        ui = object(effect)->vstEditor()->uiRoot()->findObject(CString("ui"));
        ASSERT_NE(ui, nullptr);
        pump(6);
    }
    // Pumps the open editor as a host would.
    void pump(int times = 1) {
        for (int i = 0; i < times; ++i) {
            loop->advance(70);
            dispatch(effect, effEditIdle);
        }
    }
    template <typename T> T* find(const char* path) {
        return dynamic_cast<T*>(ui->findObject(CString(path)));
    }

    // The renderer of the window that shows a view.
    static CWindowRenderer* rendererOf(CView* view) {
        CObject* root = view;
        while (root && !root->getAttrBool(CString("is-root-view"))) root = root->parent();
        return root ? dynamic_cast<CWindowRenderer*>(root->findChild(CString("window-renderer"))) : nullptr;
    }
    // The screen position of a point (view pixels) of a view.
    void screenOf(CView* view, double x, double y, int32_t& sx, int32_t& sy) {
        CWindowRenderer* renderer = rendererOf(view);
        ASSERT_NE(renderer, nullptr);
        CHeadlessWindowSystem::WindowInfo info;
        ASSERT_TRUE(system->windowInfo(renderer->nativeWindow(), info));
        ASSERT_TRUE(view->viewArea);
        const CRect rect = view->viewArea->totalRect();
        sx = info.bounds.x + int32_t(std::lround(rect.x + x));
        sy = info.bounds.y + int32_t(std::lround(rect.y + y));
    }
    // Moves the pointer to a point (view pixels) of a view.
    void pointAt(CView* view, double x, double y) {
        int32_t sx = 0, sy = 0;
        ASSERT_NO_FATAL_FAILURE(screenOf(view, x, y, sx, sy));
        system->movePointer(sx, sy);
        pump();
    }
    void wheel(int32_t notches) {
        system->wheel(notches);
        pump();
    }
    void click(bool twice = false, MouseButton button = MouseButton::Left) {
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            system->press(button);
            pump();
            system->release(button);
            pump();
        }
    }
    // A left drag from a point of a view by (dx, dy) in steps of at most 5 pixels. As a mouse does,
    // each step moves on from where the pointer is, also after a control has put it back while it
    // is hidden.
    void drag(CView* view, double x, double y, double dx, double dy) {
        ASSERT_NO_FATAL_FAILURE(pointAt(view, x, y));
        system->press(MouseButton::Left);
        pump();
        const int steps = int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)) / 5.0));
        int32_t doneX = 0, doneY = 0;
        for (int i = 1; i <= steps; ++i) {
            const int32_t toX = int32_t(std::lround(dx * i / steps)),
                          toY = int32_t(std::lround(dy * i / steps));
            system->movePointer(system->pointerX() + toX - doneX, system->pointerY() + toY - doneY);
            pump();
            doneX = toX;
            doneY = toY;
        }
        system->release(MouseButton::Left);
        pump(2);
    }

    // The root view of the window a view opened last, or null.
    CView* popupOf(CView* opener) {
        CObject* window = opener && !opener->popupWindowName.isEmpty()
                              ? opener->findObject(opener->popupWindowName)
                              : nullptr;
        return window ? dynamic_cast<CView*>(window->parent()) : nullptr;
    }
    // The paragraph of a list that shows a text; -1 when none does.
    static int32_t paragraphOf(CTextView* list, const std::string& text) {
        for (int32_t i = 0; i < list->textWrapper->paragraphCount(); ++i)
            if (utf8Of(list->textWrapper->getParagraph(i)->text) == text) return i;
        return -1;
    }
    // Clicks the middle of a view, in whichever window shows it.
    void clickOn(CView* view) {
        ASSERT_TRUE(view && view->viewArea);
        const CRect rect = view->viewArea->totalRect();
        ASSERT_NO_FATAL_FAILURE(pointAt(view, rect.width / 2, rect.height / 2));
        click();
    }
    // Points at a paragraph of a list.
    void pointAtParagraph(CTextView* list, int32_t paragraph) {
        const CTextLine* line = list->textWrapper->getParagraph(paragraph)->lines[0];
        ASSERT_NO_FATAL_FAILURE(pointAt(list, 20, line->y + line->height / 2));
    }
    // The Routing window's preset list, open.
    CPresetManager* openRouting() {
        auto* opener = find<CView>("ui.main-window.routing");
        EXPECT_NE(opener, nullptr);
        if (!opener) return nullptr;
        clickOn(opener);
        pump(4);
        auto* manager = dynamic_cast<CPresetManager*>(popupOf(opener));
        EXPECT_TRUE(manager && manager->presetList && manager->presetList->textWrapper);
        return manager && manager->presetList && manager->presetList->textWrapper ? manager : nullptr;
    }
    // Closes a window with its close button.
    void closeWindow(CView* window) {
        ASSERT_NO_FATAL_FAILURE(clickOn(dynamic_cast<CView*>(window->findChild(CString("close")))));
        pump(4);
    }
    // Chooses a routing preset as a user does: the Routing window opened, the preset double-clicked
    // in its list, the window closed.
    void chooseRouting(const std::string& name) {
        CPresetManager* manager = openRouting();
        ASSERT_NE(manager, nullptr);
        const int32_t index = paragraphOf(manager->presetList, name);
        ASSERT_GE(index, 0) << name;
        ASSERT_NO_FATAL_FAILURE(pointAtParagraph(manager->presetList, index));
        click(true);
        pump(4);
        ASSERT_NO_FATAL_FAILURE(closeWindow(manager));
        EXPECT_EQ(popupOf(find<CView>("ui.main-window.routing")), nullptr);
    }
    // Presses and releases a key with the text it types.
    void key(uint32_t virtualKey, const std::u16string& text) {
        system->key(virtualKey, text, true);
        system->key(virtualKey, text, false);
        pump();
    }
    // Types a text as a keyboard does: letters and digits on their keys, anything else with the
    // text it types.
    void type(const std::u16string& text) {
        for (const char16_t c : text) {
            const uint32_t code = c >= u'a' && c <= u'z'   ? uint32_t(c - u'a' + 'A')
                                  : c >= u'A' && c <= u'Z' ? uint32_t(c)
                                  : c >= u'0' && c <= u'9' ? uint32_t(c)
                                  : c == u' '              ? virtualKey::kSpace
                                                           : 0xBDu;
            system->key(code, std::u16string(1, c), true);
            system->key(code, std::u16string(1, c), false);
        }
        pump();
    }

    // The open message windows' root views.
    std::vector<CView*> messageWindows() {
        std::vector<CView*> found;
        walk(ui, [&](CObject* object) {
            auto* view = dynamic_cast<CView*>(object);
            CObject* buttons = view ? view->findChild(CString("buttons")) : nullptr;
            if (view && view->getAttrBool(CString("is-root-view")) &&
                dynamic_cast<CTextView*>(view->findChild(CString("message"))) && buttons &&
                buttons->findChild(CString("copy")))
                found.push_back(view);
        });
        return found;
    }
    // Every open message window's title and the text its message view shows.
    std::vector<std::pair<std::string, std::string>> messages() {
        std::vector<std::pair<std::string, std::string>> found;
        for (CView* window : messageWindows()) {
            auto* text = dynamic_cast<CTextView*>(window->findChild(CString("message")));
            std::string shown;
            for (int32_t i = 0; i < text->textWrapper->paragraphCount(); ++i)
                shown += utf8Of(text->textWrapper->getParagraph(i)->text);
            found.emplace_back(utf8Of(window->getAttrString(CString("title"))), shown);
        }
        return found;
    }
    // Closes every open message window with its OK button.
    void closeMessages() {
        for (CView* window : messageWindows())
            ASSERT_NO_FATAL_FAILURE(clickOn(
                dynamic_cast<CView*>(window->findChild(CString("buttons"))->findChild(CString("ok")))));
        pump(4);
    }

    // The steps of the undo history.
    int32_t undoSteps() {
        auto* history = find<CUndoHistory>("ui.main-window.history");
        EXPECT_TRUE(history && history->historyList);
        return history && history->historyList ? history->historyList->values.count() : -1;
    }

    double bridgeValue(const char* path, int32_t element = 0) {
        auto* bridge = find<CParamBridge>(path);
        EXPECT_NE(bridge, nullptr) << path;
        CUIParamValue value;
        if (bridge) bridge->getValue(0, element, value);
        return value[0];
    }
    // The audio side's parameter of the key filter named (its first group).
    CAudioParam* bandParam(const char* name) {
        const std::string path = std::string("plugin.modMain.modOrlanCompressor.eq-params.") + name;
        return object(effect)->paramCollector()->getParam(CString(path.c_str()));
    }
    // The audio side's value of one band's element (plain value in the parameter's unit).
    double bandValue(const char* name, int32_t band) {
        CAudioParam* param = bandParam(name);
        EXPECT_NE(param, nullptr) << name;
        if (!param) return 0.0;
        CCriticalSectionLock guard(param->lock);
        const double* row = param->values.row(0);
        return row && band < param->values.elementCount(0) ? row[band] : -1.0;
    }
    int32_t bandCount() { return int32_t(std::lround(bandValue("band-count", 0))); }

    // Runs the effect at 48 kHz in blocks of kBlock.
    void startAudio() {
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(effect, effSetBlockSize, 0, kBlock);
        dispatch(effect, effMainsChanged, 0, 1);
    }
    // Plays blocks of a sine of the given frequency and peak into every input, pumping the editor
    // after each; answers the RMS level of the last block's first output in dB.
    double play(double hz, double peak, int blocks) {
        std::vector<std::vector<float>> in(size_t(effect->numInputs), std::vector<float>(kBlock));
        std::vector<std::vector<float>> out(size_t(effect->numOutputs), std::vector<float>(kBlock));
        std::vector<float*> inputs, outputs;
        for (auto& channel : in) inputs.push_back(channel.data());
        for (auto& channel : out) outputs.push_back(channel.data());
        for (int b = 0; b < blocks; ++b) {
            for (int32_t n = 0; n < kBlock; ++n, ++frame) {
                const float x = float(peak * std::sin(2.0 * M_PI * hz * double(frame) / 48000.0));
                for (auto& channel : in) channel[size_t(n)] = x;
            }
            effect->processReplacing(effect, inputs.data(), outputs.data(), kBlock);
            pump();
        }
        double sum = 0.0;
        for (float y : out[0]) sum += double(y) * double(y);
        return 10.0 * std::log10(sum / kBlock + 1e-30);
    }

    // The main window's frame as the window system shows it.
    const CHeadlessWindowSystem::Frame* mainFrame() {
        auto* renderer = find<CWindowRenderer>("ui.main-window.window-renderer");
        return renderer ? system->frame(renderer->nativeWindow()) : nullptr;
    }
    // The pixels of a window rectangle of the main window, row by row.
    std::vector<uint32_t> pixelsOf(const CRect& rect) {
        std::vector<uint32_t> pixels;
        const CHeadlessWindowSystem::Frame* frame = mainFrame();
        EXPECT_NE(frame, nullptr);
        if (!frame) return pixels;
        for (int32_t y = int32_t(rect.y); y < int32_t(rect.y + rect.height); ++y)
            for (int32_t x = int32_t(rect.x); x < int32_t(rect.x + rect.width); ++x)
                pixels.push_back(frame->pixel(x, y));
        return pixels;
    }

    static constexpr int32_t kBlock = 512;
    AEffect* effect = nullptr;
    int64_t frame = 0;
    CObject* ui = nullptr;
};

class KeyFilterBandsTest : public EditorControlsTest {
protected:
    void openBands() {
        ASSERT_NO_FATAL_FAILURE(openEditor());
        bands = find<CControlSurfaceVisual>("ui.main-window.eq.bands");
        ASSERT_TRUE(bands && bands->viewArea);
    }
    // The marker of a band, or null.
    const CControlSurfacePointMarker* marker(int32_t band) const {
        for (const CControlSurfacePointMarker* m : bands->pointMarkers)
            if (m->ref.layer == 0 && m->ref.point == band) return m;
        return nullptr;
    }
    // The band editor's x of a frequency and y of a gain (view pixels).
    double xOf(double hz) const {
        const CRect rect = bands->viewArea->totalRect();
        return std::log(hz / 20.0) / std::log(16000.0 / 20.0) * (rect.width - 1);
    }
    double yOf(double db) const {
        const CRect rect = bands->viewArea->totalRect();
        return (1.0 - (db + 15.0) / 30.0) * rect.height;
    }
    // The drawn summary response at a frequency, in dB.
    double responseAt(double hz) {
        auto* response = find<CFilterResponse>("ui.eq-response");
        EXPECT_NE(response, nullptr);
        if (!response) return 0.0;
        const double* levels = response->getSummaryCurve();
        const int32_t n = response->getSummaryLength();
        if (!levels || n < 2) return 0.0;
        const double at = std::log(hz / response->lowFrequency) /
                          std::log(response->highFrequency / response->lowFrequency);
        const int32_t i = int32_t(std::lround(at * (n - 1)));
        return i >= 0 && i < n ? levels[i] : 0.0;
    }
    std::string presetName() {
        CAudioParam* name = bandParam("mode-name");
        return name ? utf8Of(name->getStringValue(0, 0)) : std::string();
    }
    static double decibels(double linear) { return 20.0 * std::log10(linear); }

    CControlSurfaceVisual* bands = nullptr;
};

} // namespace editorcontrolstest
