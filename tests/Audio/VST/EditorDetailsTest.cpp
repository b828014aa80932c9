// The editor's details as a user handles them, through the window opened by the host through the
// effect: what a read-out does with an entry that is no number, which group the group bar shows,
// names typed with brackets in the preset manager and a program name the host sets there, the band
// editor's drags (one undo step, the plot's edges, the response following), the spectrum's columns,
// a knob's scale after a drag that ends outside the editor, and the messages about files that could
// not be written or were damaged.
#include "Audio/VST/EditorControlsTestSupport.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CFileReader.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FileTestSupport.h"
#include "Core/LogTestSupport.h"
#include "Platform/CScriptedFileChooser.h"
#include "UI/CKnob.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextLine.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Controls/CSpectrum.h"

#include <filesystem>
#include <fstream>

using namespace tml;
using namespace tml::vsttest;

namespace editordetailstest {

using editorcontrolstest::EditorControlsTest;
using editorcontrolstest::KeyFilterBandsTest;

namespace fs = std::filesystem;

// Where the snapshots for people to look at go.
fs::path snapshotFolder() {
    const fs::path folder = fs::path(TML_TEST_STORES).parent_path().parent_path() / "snapshots";
    fs::create_directories(folder);
    return folder;
}

class EditorDetailsTest : public EditorControlsTest {
protected:
    // Every routing whose groups have names and the plain one, chosen in turn at the scale the
    // program started at: the group row's titles are whole (cut to fit only for 5.1 Surround) and
    // each lies inside its own button, the buttons side by side filling the row.
    void expectGroupTitlesInsideTheirButtons() {
        struct Row {
            const char* routing;
            std::vector<std::string> names;
            bool whole;
        };
        // The names of the groups that have channels: the words, then the numbers up to the last
        // such group.
        const auto named = [](std::vector<std::string> words, size_t groups) {
            for (size_t n = words.size() + 1; n <= groups; ++n) words.push_back(std::to_string(n));
            return words;
        };
        const Row rows[] = {
            {"Mid-Side Stereo", named({"Mid", "Side"}, 5), true},
            {"Dual Mono", named({"Left", "Right"}, 5), true},
            {"2.1 Stereo", named({"Stereo", "LFE"}, 5), true},
            {"Default Stereo", named({}, 4), true},
            {"5.1 Surround", named({"Front", "Centre", "LFE", "Surround"}, 5), false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.routing);
            ASSERT_NO_FATAL_FAILURE(openEditor());
            ASSERT_NO_FATAL_FAILURE(chooseRouting(row.routing));
            auto* selector = find<CSelectorGroup>("ui.main-window.groups.group-selector");
            ASSERT_TRUE(selector && selector->viewArea);
            ASSERT_EQ(selector->buttons.count(), int32_t(row.names.size()));
            const CRect box = selector->viewArea->totalRect();
            double right = box.x;
            for (int32_t i = 0; i < selector->buttons.count(); ++i) {
                auto* button = dynamic_cast<CView*>(selector->buttons[i]);
                auto* label = dynamic_cast<CTextView*>(button->findChild(CString("label")));
                ASSERT_TRUE(button->viewArea && label && label->viewArea && label->textWrapper);
                const std::string& name = row.names[size_t(i)];
                const std::string title = utf8Of(button->getAttrString(CString("title")));
                if (row.whole || title == name) {
                    EXPECT_EQ(title, name);
                } else {
                    // A cut title: the start of the name and a full stop; the hint names the group.
                    ASSERT_GE(title.size(), 2u);
                    EXPECT_EQ(title.back(), '.') << title;
                    EXPECT_EQ(name.rfind(title.substr(0, title.size() - 1), 0), 0u) << title;
                    EXPECT_EQ(utf8Of(button->getAttrString(CString("hint"))), name);
                }
                const CRect plate = button->viewArea->totalRect();
                EXPECT_NEAR(plate.x, right, 1e-6) << name << ": the buttons overlap or leave a gap";
                right = plate.x + plate.width;
                const CTextLine* line = label->textWrapper->firstLine();
                ASSERT_NE(line, nullptr) << name;
                const double left = label->viewArea->totalRect().x + line->x;
                EXPECT_GE(left, plate.x + 1.0) << name << " starts outside its button";
                EXPECT_LE(left + line->width, right - 1.0) << name << " ends outside its button";
            }
            EXPECT_NEAR(right, box.x + box.width, 1e-6) << "the buttons do not fill the row";
            close(effect);
        }
    }
};

// ---- Read-outs ----------------------------------------------------------------------------------

// An entry that does not read as a number, typed into any knob's read-out and committed with
// Return, leaves the value as it was and makes no undo step: the emptied box, a lone sign or
// separator, letters (which the box drops), and a ratio without its second number. A number is
// taken.
TEST_F(EditorDetailsTest, AnEntryThatIsNoNumberLeavesEveryReadOutAsItWas) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const char* const knobs[] = {"threshold", "ratio",   "knee",     "punch",
                                 "attack",    "release", "compgain", "outgain"};
    for (const char* knob : knobs) {
        auto* readout = find<CView>(("ui.main-window." + std::string(knob) + ".readout").c_str());
        ASSERT_NE(readout, nullptr) << knob;
        const std::string bridge = "ui." + std::string(knob) + "-bridge";
        std::vector<std::u16string> entries = {u"", u"-", u".", u",", u"-.", u"abc"};
        // Only the ratio's box takes ':'.
        if (std::string(knob) == "ratio") entries.insert(entries.end(), {u":", u"4:"});
        for (const std::u16string& entry : entries) {
            SCOPED_TRACE(std::string(knob) + " '" + std::string(entry.begin(), entry.end()) + "'");
            const double before = bridgeValue(bridge.c_str());
            const int32_t steps = undoSteps();
            ASSERT_NO_FATAL_FAILURE(clickOn(readout));
            pump(2);
            ASSERT_NE(readout->findChild(CString("temp-editbox")), nullptr);
            // The box opens with its text selected: Backspace empties it, a key replaces it.
            if (entry.empty())
                key(virtualKey::kBack, u"\b");
            else
                type(entry);
            key(virtualKey::kReturn, u"\r");
            pump(4);
            EXPECT_EQ(readout->findChild(CString("temp-editbox")), nullptr);
            EXPECT_EQ(bridgeValue(bridge.c_str()), before);
            EXPECT_EQ(undoSteps(), steps);
        }
    }
    // A number still changes the value, in one undo step.
    auto* readout = find<CView>("ui.main-window.threshold.readout");
    const int32_t steps = undoSteps();
    ASSERT_NO_FATAL_FAILURE(clickOn(readout));
    pump(2);
    type(u"-20");
    key(virtualKey::kReturn, u"\r");
    pump(4);
    EXPECT_NEAR(bridgeValue("ui.threshold-bridge"), -20.0, 1e-6);
    EXPECT_EQ(undoSteps(), steps + 1);
}

// ---- Group bar ----------------------------------------------------------------------------------

// With audio running and the shipped routing (channels in groups 1 to 4, the inputs L and R on
// channels A and B of group 1), the bar has a button for each of the four groups; a click on one
// makes its group the one the controls edit, and the threshold knob then turns that group's
// threshold. The routing label names the inputs of the group shown, or of every group while the
// meters show all channels. The bar is captured at two scales for people to look at.
TEST_F(EditorDetailsTest, TheGroupBarShowsTheGroupTheControlsEdit) {
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        const ScaleScope scaled(scale);
        ASSERT_NO_FATAL_FAILURE(openEditor());
        startAudio();
        play(1000.0, 0.1, 8);
        auto* row = find<CSelectorGroup>("ui.main-window.groups.group-selector");
        auto* selector = find<CParamGroupSelector>("ui.groupsel");
        ASSERT_TRUE(row && selector);
        const auto shownGroup = [&] {
            if (row->activeButton < 0) return -1;
            bool ok = false;
            const int32_t key = CSelectorGroup::groupKey(
                row->buttons[row->activeButton]->getAttrString(CString("real-title")), ok);
            return ok ? key - 1 : -1;
        };
        auto* label = find<CGroupLabel>("ui.main-window.group-label");
        ASSERT_NE(label, nullptr);
        const auto labelText = [&] { return utf8Of(label->getAttrString(CString("title"))); };
        const std::string stereo = "L[SUP]A[/SUP], R[SUP]B[/SUP]";
        EXPECT_EQ(labelText(), stereo);
        ASSERT_EQ(row->buttons.count(), 4);
        for (const int32_t button : {2, 3, 0, 1}) {
            SCOPED_TRACE(button);
            ASSERT_NO_FATAL_FAILURE(clickOn(dynamic_cast<CView*>(row->buttons[button])));
            play(1000.0, 0.1, 4);
            EXPECT_EQ(selector->currentGroup, button);
            EXPECT_EQ(shownGroup(), button);
        }
        // Group 2's channels C and D are fed by no input of a stereo track; with the meters showing
        // every channel, the label names every group's inputs too.
        EXPECT_EQ(labelText(), "No active channels");
        auto* showAll = find<CParamBridge>("ui.show-all-channels-bridge");
        ASSERT_NE(showAll, nullptr);
        CUIParamValue on;
        on[0] = 1.0;
        showAll->setValue(0, 0, on);
        pump(2);
        EXPECT_EQ(labelText(), stereo);
        CUIParamValue off;
        showAll->setValue(0, 0, off);
        pump(2);
        EXPECT_EQ(labelText(), "No active channels");
        // The threshold knob turns the group shown.
        auto* knob = find<CView>("ui.main-window.threshold.knob-base");
        ASSERT_TRUE(knob && knob->viewArea);
        const double before = bridgeValue("ui.threshold-bridge", 0);
        CUIParamValue second;
        find<CParamBridge>("ui.threshold-bridge")->getValue(1, 0, second);
        ASSERT_NO_FATAL_FAILURE(
            pointAt(knob, knob->viewArea->totalRect().width / 2, knob->viewArea->totalRect().height * 0.45));
        wheel(1);
        CUIParamValue turned;
        find<CParamBridge>("ui.threshold-bridge")->getValue(1, 0, turned);
        EXPECT_NE(turned[0], second[0]);
        EXPECT_EQ(bridgeValue("ui.threshold-bridge", 0), before);
        system->capturePng(
            rendererOf(knob)->nativeWindow(),
            (snapshotFolder() / ("group-bar-" + std::to_string(int(scale * 100)) + ".png")).string());
        close(effect);
    }
}

// Groups with names are chosen by their buttons as numbered ones are: with the Mid/Side routing the
// row offers Mid, Side and the three numbered groups that have channels, each button makes its own
// group current and marks itself, and the routing label then names that group's channel.
TEST_F(EditorDetailsTest, ANamedGroupsButtonMakesItsGroupCurrent) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    startAudio();
    ASSERT_NO_FATAL_FAILURE(chooseRouting("Mid-Side Stereo"));
    play(1000.0, 0.1, 4);
    auto* row = find<CSelectorGroup>("ui.main-window.groups.group-selector");
    auto* selector = find<CParamGroupSelector>("ui.groupsel");
    auto* label = find<CGroupLabel>("ui.main-window.group-label");
    ASSERT_TRUE(row && selector && label);
    std::vector<std::string> titles;
    for (CObject* button : row->buttons) titles.push_back(utf8Of(button->getAttrString(CString("title"))));
    EXPECT_EQ(titles, (std::vector<std::string>{"Mid", "Side", "3", "4", "5"}));
    const struct {
        int32_t button;
        const char* label;
    } clicks[] = {{1, "s(L & R)[SUP]B[/SUP]"}, {2, "No active channels"}, {0, "m(L & R)[SUP]A[/SUP]"}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.button);
        ASSERT_LT(c.button, row->buttons.count());
        ASSERT_NO_FATAL_FAILURE(clickOn(dynamic_cast<CView*>(row->buttons[c.button])));
        play(1000.0, 0.1, 4);
        EXPECT_EQ(selector->currentGroup, c.button);
        EXPECT_EQ(row->activeButton, c.button);
        EXPECT_EQ(utf8Of(label->getAttrString(CString("title"))), c.label);
    }
}

// Every routing's group names fit the row of group buttons: each title is drawn whole inside its
// own button, at least a pixel from either edge, and the buttons follow each other without
// overlapping and fill the row. Only the four names of 5.1 Surround need more than the row has: the
// longest are cut (ending in '.') to fit, each button's hint naming its group. Each interface scale
// runs in a program of its own that starts at it (this one, started again on a settings folder
// holding the scale), so that the skin's fonts are read at that scale, as a host's start-up does.
TEST_F(EditorDetailsTest, EachGroupButtonHoldsItsWholeTitleAtEveryScale) {
    if (const char* stores = std::getenv("TML_VST_TEST_STORES")) {
        std::ifstream expected(fs::path(stores) / "expected-scale");
        double scale = 0.0;
        ASSERT_TRUE(expected >> scale) << "started by the case below";
        ASSERT_DOUBLE_EQ(uiScale, scale) << "the program did not start at the scale stored";
        ASSERT_NO_FATAL_FAILURE(expectGroupTitlesInsideTheirButtons());
        return;
    }
    for (const char* scale : {"0.8", "1.0", "1.25"}) {
        SCOPED_TRACE(scale);
        filetest::ScratchFolder root;
        ASSERT_FALSE(root.path().empty());
        const fs::path folder = fs::path(root.path()) / "user/Tarmilo/Audio Plug-Ins/Orlan Compressor";
        fs::create_directories(folder);
        fs::create_directories(root / "common");
        CMemoryWriteBuffer buffer;
        ASSERT_EQ(buffer.writeCompressedData(stringItem(scale), CApplicationData::kTypeString), nullptr);
        CMemoryBlock item;
        buffer.getData(item, true);
        std::ofstream(folder / "ui-scale", std::ios::binary)
            .write(reinterpret_cast<const char*>(item.data()), std::streamsize(item.size()));
        std::ofstream(root / "expected-scale") << scale;
        EXPECT_TRUE(
            runAgainOn(root.path(), "EditorDetailsTest.EachGroupButtonHoldsItsWholeTitleAtEveryScale", 120));
    }
}

// ---- The key filter's bands ---------------------------------------------------------------------

class BandDragTest : public KeyFilterBandsTest {
protected:
    // A press on band b's marker, a move by (dx, dy) in one motion, then the release there.
    void jerk(int32_t band, double dx, double dy) {
        const CControlSurfacePointMarker* m = marker(band);
        ASSERT_NE(m, nullptr);
        ASSERT_NO_FATAL_FAILURE(pointAt(bands, m->x, m->y));
        system->press(MouseButton::Left);
        pump();
        // First a step that starts the drag, then the one motion.
        system->movePointer(system->pointerX() + 2, system->pointerY());
        pump();
        system->movePointer(system->pointerX() + int32_t(std::lround(dx)) - 2,
                            system->pointerY() + int32_t(std::lround(dy)));
        pump();
        system->release(MouseButton::Left);
        pump(2);
    }
};

// Dragging a band that is off switches it on and moves it in one gesture: one undo step, and one
// Undo puts it back where it was, off.
TEST_F(BandDragTest, DraggingABandThatIsOffIsOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    ASSERT_EQ(bridgeValue("ui.eq-mode-bridge", 2), 0.0);
    const double frequency = bridgeValue("ui.eq-freq-bridge", 2), gain = bridgeValue("ui.eq-gain-bridge", 2);
    const int32_t steps = undoSteps();
    const CControlSurfacePointMarker* m = marker(2);
    ASSERT_NE(m, nullptr);
    ASSERT_NO_FATAL_FAILURE(drag(bands, m->x, m->y, xOf(1000.0) - m->x, yOf(6.0) - m->y));
    ASSERT_EQ(bandValue("mode", 2), 1.0);
    EXPECT_EQ(undoSteps(), steps + 1);
    ASSERT_NO_FATAL_FAILURE(clickOn(find<CView>("ui.main-window.history.button-undo")));
    pump(4);
    EXPECT_EQ(bridgeValue("ui.eq-mode-bridge", 2), 0.0);
    EXPECT_NEAR(bridgeValue("ui.eq-freq-bridge", 2), frequency, 1e-6 * frequency);
    EXPECT_NEAR(bridgeValue("ui.eq-gain-bridge", 2), gain, 1e-9);
}

// A band dragged past an edge of the plot in one motion, released out there (beyond the editor's
// window too), stops at that edge: the top and bottom give the gain range's ends.
TEST_F(BandDragTest, ABandDraggedPastThePlotsEdgeStopsAtThatEdge) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    const CRect area = bands->viewArea->totalRect();
    CHeadlessWindowSystem::WindowInfo info;
    ASSERT_TRUE(system->windowInfo(rendererOf(bands)->nativeWindow(), info));
    for (const auto& [band, up, db] : {std::tuple{2, true, 15.0}, std::tuple{3, false, -15.0}}) {
        SCOPED_TRACE(band);
        const CControlSurfacePointMarker* m = marker(band);
        ASSERT_NE(m, nullptr);
        // To 30 pixels beyond the window's top or bottom edge.
        const double beyond = up ? -(area.y + m->y) - 30.0 : info.bounds.height - (area.y + m->y) + 30.0;
        ASSERT_NO_FATAL_FAILURE(jerk(band, 0.0, beyond));
        EXPECT_NEAR(decibels(bandValue("gain", band)), db, 0.01);
    }
}

// While a band is dragged, before the button comes up, the drawn response already has the band's
// new gain at its frequency, with the audio running and without.
TEST_F(BandDragTest, TheResponseFollowsABandWhileItIsDragged) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        ASSERT_NO_FATAL_FAILURE(openBands());
        if (running) startAudio();
        const CControlSurfacePointMarker* m = marker(2);
        ASSERT_NE(m, nullptr);
        // Up to +9 dB, in ten steps.
        const double target = yOf(9.0) - m->y;
        ASSERT_NO_FATAL_FAILURE(pointAt(bands, m->x, m->y));
        system->press(MouseButton::Left);
        pump();
        for (int step = 1; step <= 10; ++step) {
            system->movePointer(system->pointerX(), system->pointerY() + int32_t(std::lround(target / 10.0)));
            if (running)
                play(500.0, 0.1, 1);
            else
                pump();
        }
        pump(2);
        ASSERT_EQ(bandValue("mode", 2), 1.0);
        EXPECT_NEAR(decibels(bandValue("gain", 2)), 9.0, 0.6);
        EXPECT_NEAR(responseAt(bandValue("freq", 2)), decibels(bandValue("gain", 2)), 0.3);
        system->release(MouseButton::Left);
        pump(2);
        close(effect);
    }
}

// ---- A knob's scale -----------------------------------------------------------------------------

// The ring of scale values shows while the pointer is over a knob and goes when the pointer leaves
// the editor, also after a drag: one that went down past the window's edge and was released out
// there, and one released over the knob with the pointer's next move already outside.
TEST_F(EditorDetailsTest, AKnobsScaleGoesWhenThePointerLeavesAfterADrag) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    auto* knob = find<CView>("ui.main-window.threshold.knob-base");
    auto* labels = find<CView>("ui.main-window.threshold.knob-base.knob-labels");
    ASSERT_TRUE(knob && knob->viewArea && labels);
    const auto shown = [&] { return labels->activeStates.find(CString("show")) != nullptr; };
    CHeadlessWindowSystem::WindowInfo info;
    ASSERT_TRUE(system->windowInfo(rendererOf(knob)->nativeWindow(), info));
    const CRect rect = knob->viewArea->totalRect();
    const double cx = rect.width / 2, cy = rect.height * 0.45;
    // Far off the editor, in one motion.
    const auto leave = [&] {
        system->movePointer(info.bounds.x + info.bounds.width + 200,
                            info.bounds.y + info.bounds.height + 200);
        pump(2);
    };
    struct Row {
        const char* what;
        bool drag;
        // The drag's last motion goes past the window's bottom edge and the button comes up there.
        bool outside;
    };
    for (const Row& row : {Row{"hover", false, false}, Row{"released inside", true, false},
                           Row{"released outside", true, true}}) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(pointAt(knob, cx, cy));
        pump(2);
        EXPECT_TRUE(shown());
        if (row.drag) {
            system->press(MouseButton::Left);
            pump();
            for (int step = 0; step < 4; ++step) {
                system->movePointer(system->pointerX(), system->pointerY() + 5);
                pump();
            }
            if (row.outside) system->movePointer(system->pointerX(), info.bounds.y + info.bounds.height + 40);
            system->release(MouseButton::Left);
            // The knob puts the pointer back where the drag began.
            pump(2);
        }
        leave();
        EXPECT_FALSE(shown());
    }
}

// ---- The key spectrum ---------------------------------------------------------------------------

// A full-scale tone on the centre of an analyser bin (-3.01 dB there) reads at least that level in
// the column whose frequencies hold the bin, also where the bin lies at the column's right edge:
// for columns near 1, 2.3 and 8 kHz (about 2, 4 and 13 bins wide at 48 kHz and 2048 points), the
// tone is put on the last bin the column holds.
TEST_F(EditorDetailsTest, AToneShowsItsLevelInTheColumnThatHoldsItsBin) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    startAudio();
    CSpectrum* spectrum = nullptr;
    walk(ui->findObject(CString("ui.main-window.eq.spectrum")), [&](CObject* o) {
        if (!spectrum) spectrum = dynamic_cast<CSpectrum*>(o);
    });
    ASSERT_NE(spectrum, nullptr);
    const double binHz = 48000.0 / 2048.0;
    const double expected = 10.0 * std::log10(0.5);
    for (const double near : {1000.0, 2300.0, 8000.0}) {
        SCOPED_TRACE(near);
        const CSpectrumDisplayData& d = spectrum->displayData;
        ASSERT_GT(d.pointCount, 1);
        // Column i spans minFreq * ratio^(i - 1/2) up to minFreq * ratio^(i + 1/2).
        const double ratio = std::pow(d.maxFreq / d.minFreq, 1.0 / double(d.pointCount - 1));
        const int32_t column = int32_t(std::lround(std::log(near / d.minFreq) / std::log(ratio)));
        const double left = d.minFreq * std::pow(ratio, column - 0.5) / binHz;
        const double right = d.minFreq * std::pow(ratio, column + 0.5) / binHz;
        const double bin = std::ceil(right) - 1.0;
        ASSERT_GE(bin, left);
        // Two seconds: the running average has settled.
        play(bin * binHz, 1.0, int(2.0 * 48000.0) / kBlock);
        pump(2);
        ASSERT_TRUE(spectrum->isPaintable(0));
        ASSERT_EQ(d.smoothingIndex, 0);
        ASSERT_LT(column, d.points.count());
        const double level =
            d.minDb + (d.maxDb - d.minDb) * (1.0 - (d.points[column].y - d.top) / (d.bottom - d.top));
        EXPECT_GT(level, expected - 0.25)
            << "column " << column << ", bin " << bin << " in [" << left << ", " << right << ")";
    }
}

// ---- Names as typed -----------------------------------------------------------------------------

// The plug-in's preset manager opened from its button; the user banks the test adds are removed
// again at its end, so that the program's store keeps what the other tests expect.
class PresetNamesTest : public EditorDetailsTest {
protected:
    void TearDown() override {
        if (manager && banksBefore >= 0) {
            while (manager->userBanks.count() > banksBefore) manager->userBanks.removeAt(banksBefore);
            EXPECT_EQ(filetest::takeMessage(manager->storeUserBanks()), "");
        }
        if (keyFilterPresets && keyFilterBefore >= 0 && keyFilterPresets->userBanks.count() > 0) {
            CAudioPresetBank* bank = keyFilterPresets->userBanks[0];
            while (bank->count() > keyFilterBefore) bank->presets.removeAt(keyFilterBefore);
            EXPECT_EQ(filetest::takeMessage(keyFilterPresets->storeUserBanks()), "");
        }
        EditorDetailsTest::TearDown();
    }
    // The preset manager a main window button opens.
    CPresetManager* openFrom(const char* button) {
        auto* opener = find<CView>(button);
        EXPECT_NE(opener, nullptr);
        if (!opener) return nullptr;
        clickOn(opener);
        pump(4);
        return dynamic_cast<CPresetManager*>(popupOf(opener));
    }
    // Types a name into the edit box open over a list and commits it with Return.
    void typeName(CTextView* list, const std::u16string& name) {
        ASSERT_NE(list->findChild(CString("temp-editbox")), nullptr);
        type(name);
        key(virtualKey::kReturn, u"\r");
        pump(4);
        ASSERT_EQ(list->findChild(CString("temp-editbox")), nullptr);
    }
    // The UTF-16 units a keyboard types for a UTF-8 text.
    static std::u16string keysOf(const std::string& utf8) {
        CString text;
        text.assignUTF8(utf8.c_str());
        std::u16string units;
        for (int i = 0; i < text.length(); ++i) units.push_back(char16_t(text.unitAt(i)));
        return units;
    }
    // A list's paragraph shows exactly this text: enabled, every character a glyph, brackets
    // included.
    static void expectShownAsTyped(CTextView* list, int32_t index, const std::string& typed) {
        ASSERT_TRUE(list && list->textWrapper);
        ASSERT_LT(index, list->textWrapper->paragraphCount());
        const CTextParagraph* paragraph = list->textWrapper->getParagraph(index);
        EXPECT_EQ(utf8Of(paragraph->text), typed);
        EXPECT_FALSE(paragraph->isDisabled);
        int32_t glyphs = 0;
        const CImage* bracket = nullptr;
        for (const CTextLine* line : paragraph->lines)
            for (const CTextRun& run : line->runs) {
                glyphs += run.isGlyph;
                if (run.charIndex == 0) bracket = run.image;
            }
        EXPECT_EQ(glyphs, int32_t(keysOf(typed).size()));
        EXPECT_NE(bracket, nullptr);
    }
    // A second, slow click on a list's selected paragraph opens its edit box: the box shows the
    // name as typed, and Return leaves it so.
    void expectEditBoxShowsAsTyped(CTextView* list, int32_t index, const std::string& typed) {
        for (int i = 0; i < 2; ++i) {
            const CTextLine* line = list->textWrapper->getParagraph(index)->lines[0];
            ASSERT_NO_FATAL_FAILURE(pointAt(list, 20, line->y + line->height / 2));
            click();
            pump(10);
        }
        auto* box = dynamic_cast<CView*>(list->findChild(CString("temp-editbox")));
        ASSERT_NE(box, nullptr);
        auto* field = dynamic_cast<CTextView*>(box->findChild(CString("readout")));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(utf8Of(box->getAttrString(CString("title"))), typed);
        expectShownAsTyped(field, 0, typed);
        key(virtualKey::kReturn, u"\r");
        pump(4);
        EXPECT_EQ(list->findChild(CString("temp-editbox")), nullptr);
        expectShownAsTyped(list, index, typed);
    }
    // The name part of a stored preset name (after the registry's prefix).
    static std::string ownName(const CString& stored) {
        const std::string name = utf8Of(stored);
        return name.substr(name.find(':') + 1);
    }

    CPresetManager* manager = nullptr;
    int32_t banksBefore = -1;
    CPresetManager* keyFilterPresets = nullptr;
    int32_t keyFilterBefore = -1;
};

// A bank and a preset named with what markup, attribute references, message placeholders, quotes,
// escapes and other scripts are written with ("[N/A]Kick } {x} [B]Bass[/B] ..."), typed into the
// manager's edit boxes, are stored as typed, listed as typed (enabled, no markup read) and shown as
// typed in the edit box that renames them; saved into a bank file they are written as typed and a
// load of that file brings them back so. The manager's window is captured at two scales for people
// to look at.
TEST_F(PresetNamesTest, BankAndPresetNamesWithBracketsAreKeptAndShownAsTyped) {
    const std::string bankText = "[N/A]Kick } {x} [B]Bass[/B] %1 \"Gr\u00f6\u00dfe\" \\ \u2206";
    const std::string presetText = "Vox [C1]red[/C1] {@title} 1[SUP]2 %2 '\u00fc' \\n \u03c0";
    const std::u16string bankName = keysOf(bankText);
    const std::u16string presetName = keysOf(presetText);
    CScriptedFileChooser chooser;
    filetest::ScratchFolder files;
    ASSERT_FALSE(files.path().empty());

    ASSERT_NO_FATAL_FAILURE(openEditor());
    manager = openFrom("ui.main-window.presets");
    ASSERT_TRUE(manager && manager->bankList && manager->presetList && manager->bankAddButton);
    banksBefore = manager->userBanks.count();
    ASSERT_NO_FATAL_FAILURE(clickOn(manager->bankAddButton));
    pump(4);
    ASSERT_NO_FATAL_FAILURE(typeName(manager->bankList, bankName));
    ASSERT_EQ(manager->selectedUserBank(), banksBefore);
    ASSERT_NO_FATAL_FAILURE(clickOn(manager->presetAddButton));
    pump(4);
    ASSERT_NO_FATAL_FAILURE(typeName(manager->presetList, presetName));

    // Stored as typed: what the store holds, read afresh.
    ASSERT_EQ(filetest::takeMessage(manager->loadUserBanks(true)), "");
    ASSERT_EQ(manager->userBanks.count(), banksBefore + 1);
    const CAudioPresetBank* bank = manager->userBanks[banksBefore];
    EXPECT_EQ(utf8Of(bank->name), bankText);
    ASSERT_EQ(bank->count(), 1);
    EXPECT_EQ(ownName(bank->preset(0)->name), presetText);
    // Listed as typed.
    const int32_t row = CPresetManager::kFirstUserRow + banksBefore;
    expectShownAsTyped(manager->bankList, row, bankText);
    expectShownAsTyped(manager->presetList, 0, presetText);
    // The rename boxes show them as typed, and Return keeps them.
    ASSERT_NO_FATAL_FAILURE(expectEditBoxShowsAsTyped(manager->presetList, 0, presetText));
    ASSERT_NO_FATAL_FAILURE(expectEditBoxShowsAsTyped(manager->bankList, row, bankText));
    ASSERT_EQ(manager->userBanks.count(), banksBefore + 1);
    EXPECT_EQ(utf8Of(manager->userBanks[banksBefore]->name), bankText);
    EXPECT_EQ(ownName(manager->userBanks[banksBefore]->preset(0)->name), presetText);

    // Written into a bank file as typed.
    const std::string file = (fs::path(files.path()) / "typed.cbf").string();
    chooser.choose({file});
    ASSERT_NO_FATAL_FAILURE(clickOn(manager->bankSaveButton));
    pump(10);
    ASSERT_TRUE(fs::exists(file));
    CFileReader reader;
    ASSERT_EQ(filetest::takeMessage(reader.open(CString(file.c_str()), 0)), "");
    CMemoryBlock block;
    ASSERT_EQ(filetest::takeMessage(reader.readCompressedData(block, CAudioPresetBank::kBlockId)), "");
    CMemoryReader content(block.data(), block.size());
    CAudioPresetBank written;
    ASSERT_EQ(filetest::takeMessage(written.load(content)), "");
    EXPECT_EQ(utf8Of(written.name), bankText);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(ownName(written.preset(0)->name), presetText);

    // Loaded from it as typed, as a new bank after the selected one.
    chooser.choose({file});
    ASSERT_NO_FATAL_FAILURE(clickOn(manager->bankLoadButton));
    pump(10);
    ASSERT_EQ(manager->userBanks.count(), banksBefore + 2);
    EXPECT_EQ(utf8Of(manager->userBanks[banksBefore + 1]->name), bankText);
    ASSERT_EQ(manager->userBanks[banksBefore + 1]->count(), 1);
    EXPECT_EQ(ownName(manager->userBanks[banksBefore + 1]->preset(0)->name), presetText);
    expectShownAsTyped(manager->bankList, row + 1, bankText);

    for (const double scale : {1.0, 1.25}) {
        const ScaleScope scaled(scale);
        close(effect);
        ASSERT_NO_FATAL_FAILURE(openEditor());
        manager = openFrom("ui.main-window.presets");
        ASSERT_TRUE(manager && manager->bankList);
        const int32_t at = paragraphOf(manager->bankList, bankText);
        ASSERT_GE(at, 0);
        ASSERT_NO_FATAL_FAILURE(pointAtParagraph(manager->bankList, at));
        click();
        pump(10);
        expectShownAsTyped(manager->presetList, 0, presetText);
        system->capturePng(
            rendererOf(manager)->nativeWindow(),
            (snapshotFolder() / ("preset-names-" + std::to_string(int(scale * 100)) + ".png")).string());
    }
}

// A key filter preset named with brackets, braces, placeholders, quotes, a backslash and other
// scripts in its presets window is offered as typed by the quick selector, and once chosen there
// the selector's title shows it as typed.
TEST_F(PresetNamesTest, TheQuickSelectorOffersAndShowsAPresetNameAsTyped) {
    const std::string text = "[N/A]Hat {x} [B]007[/B] %1 \"\u00f1\" \\ \u03a9";
    const std::u16string name = keysOf(text);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    keyFilterPresets = openFrom("ui.main-window.eq-presets");
    ASSERT_TRUE(keyFilterPresets && keyFilterPresets->presetList && keyFilterPresets->presetAddButton);
    keyFilterBefore = keyFilterPresets->userBanks.count() > 0 ? keyFilterPresets->userBanks[0]->count() : 0;
    ASSERT_NO_FATAL_FAILURE(clickOn(keyFilterPresets->presetAddButton));
    pump(4);
    ASSERT_NO_FATAL_FAILURE(typeName(keyFilterPresets->presetList, name));
    ASSERT_GT(keyFilterPresets->userBanks.count(), 0);
    ASSERT_EQ(keyFilterPresets->userBanks[0]->count(), keyFilterBefore + 1);
    EXPECT_EQ(ownName(keyFilterPresets->userBanks[0]->preset(keyFilterBefore)->name), text);

    auto* selector = find<CView>("ui.main-window.quick-preset-selector");
    ASSERT_NE(selector, nullptr);
    ASSERT_NO_FATAL_FAILURE(pointAt(selector, 20, 10));
    system->press(MouseButton::Left);
    pump(4);
    CView* popup = popupOf(selector);
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->findChild(CString("list")));
    ASSERT_TRUE(list && list->textWrapper);
    const int32_t at = paragraphOf(list, text);
    ASSERT_GE(at, 0);
    expectShownAsTyped(list, at, text);
    const CTextLine* line = list->textWrapper->getParagraph(at)->lines[0];
    system->release(MouseButton::Left);
    pump(2);
    ASSERT_NO_FATAL_FAILURE(pointAt(list, 20, line->y + line->height / 2));
    click();
    pump(6);
    EXPECT_EQ(utf8Of(selector->getAttrString(CString("title"))), text);
    auto* label = dynamic_cast<CTextView*>(selector->findChild(CString("label")));
    ASSERT_NE(label, nullptr);
    expectShownAsTyped(label, 0, text);
}

// The session bank's list marks the program that is current, whoever changed it: the host's program
// choice, a bank chunk the host restores (which brings back the program it was taken with) and the
// host's choice again after that.
TEST_F(PresetNamesTest, TheSessionBankMarksTheProgramTheHostMadeCurrent) {
    AEffect* saved = make();
    ASSERT_NE(saved, nullptr);
    dispatch(saved, effSetProgram, 0, 12);
    const std::vector<uint8_t> bank = chunkOf(saved, false);
    ASSERT_GT(bank.size(), 16u);

    ASSERT_NO_FATAL_FAILURE(openEditor());
    manager = openFrom("ui.main-window.presets");
    ASSERT_TRUE(manager && manager->presetList && manager->presetList->textWrapper);
    ASSERT_EQ(manager->selectedBankRow(), CPresetManager::kSessionRow);
    CTextWrapper* list = manager->presetList->textWrapper;
    EXPECT_EQ(list->activeParagraph(), 0);
    // A program the user selects stays selected until the current program changes.
    const CTextLine* line = list->getParagraph(5)->lines[0];
    ASSERT_NO_FATAL_FAILURE(pointAt(manager->presetList, 20, line->y + line->height / 2));
    click();
    pump(4);
    EXPECT_EQ(list->selectedParagraph(), 5);
    EXPECT_EQ(list->activeParagraph(), 0);
    const struct {
        const char* change;
        std::function<void()> make;
        int32_t marked;
    } changes[] = {
        {"effSetProgram", [&] { dispatch(effect, effSetProgram, 0, 1); }, 1},
        {"effSetChunk",
         [&] {
             std::vector<uint8_t> copy(bank);
             ASSERT_EQ(dispatch(effect, effSetChunk, 0, intptr_t(copy.size()), copy.data()), 1);
         },
         12},
        {"effSetProgram after the chunk", [&] { dispatch(effect, effSetProgram, 0, 3); }, 3},
    };
    // The glyphs a paragraph draws beyond the characters of its name: the arrow and its space.
    auto extraGlyphs = [&](int32_t index) {
        const CTextParagraph* paragraph = list->getParagraph(index);
        int32_t glyphs = 0;
        for (const CTextLine* line : paragraph->lines)
            for (const CTextRun& run : line->runs) glyphs += run.isGlyph && run.image;
        return glyphs - paragraph->text.length();
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.make();
        pump(4);
        EXPECT_EQ(dispatch(effect, effGetProgram), c.marked);
        EXPECT_EQ(list->activeParagraph(), c.marked);
        EXPECT_EQ(list->selectedParagraph(), c.marked);
        list->updateLayout();
        for (int32_t i = 0; i < list->paragraphCount(); ++i)
            EXPECT_EQ(extraGlyphs(i), i == c.marked ? 2 : 0) << "paragraph " << i;
    }
}

// A program name the host sets in UTF-8 is listed in the session bank as the user typed it in the
// host, each of its 2-byte and 3-byte characters one glyph (the skin's fonts have no character
// beyond U+FFFF). Another program is made current afterwards, so that the name is listed without the
// current program's arrow.
TEST_F(PresetNamesTest, TheSessionBankListsAHostsUtf8NameAsTyped) {
    const std::string typed = "B\u00e4\u00df \u00e9 \u20ac";
    ASSERT_NO_FATAL_FAILURE(openEditor());
    manager = openFrom("ui.main-window.presets");
    ASSERT_TRUE(manager && manager->bankList && manager->presetList);
    ASSERT_EQ(manager->selectedBankRow(), CPresetManager::kSessionRow);
    const int32_t renamed = int32_t(dispatch(effect, effGetProgram));
    std::string bytes = typed;
    dispatch(effect, effSetProgramName, 0, 0, bytes.data());
    dispatch(effect, effSetProgram, 0, renamed + 1);
    pump(4);
    expectShownAsTyped(manager->presetList, renamed, typed);
}

// ---- Messages -----------------------------------------------------------------------------------

// A bank or preset file that cannot be written says so in a message that names the file as it is
// (braces in its path included) and the cause, under the title of what was being saved.
TEST_F(PresetNamesTest, AFileThatCannotBeWrittenIsNamedWithTheCause) {
    CScriptedFileChooser chooser;
    filetest::ScratchFolder files;
    ASSERT_FALSE(files.path().empty());
    ASSERT_NO_FATAL_FAILURE(openEditor());
    manager = openFrom("ui.main-window.presets");
    ASSERT_TRUE(manager && manager->bankSaveButton && manager->presetSaveButton);
    banksBefore = manager->userBanks.count();
    struct Row {
        const char* title;
        CView* button;
    };
    for (const Row& row : {Row{"Bank file save", manager->bankSaveButton},
                           Row{"Preset file save", manager->presetSaveButton}}) {
        SCOPED_TRACE(row.title);
        // Into a folder that does not exist.
        const std::string file = (fs::path(files.path()) / "missing {x}" / "kept.cbf").string();
        chooser.choose({file});
        ASSERT_NO_FATAL_FAILURE(clickOn(row.button));
        pump(10);
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, row.title);
        EXPECT_NE(shown[0].second.find("File write error."), std::string::npos) << shown[0].second;
        EXPECT_NE(shown[0].second.find(file), std::string::npos) << shown[0].second;
        EXPECT_NE(shown[0].second.find("No such file or directory"), std::string::npos) << shown[0].second;
        ASSERT_NO_FATAL_FAILURE(closeMessages());
        EXPECT_TRUE(messages().empty());
    }
}

// A settings item that the store found damaged and moved aside is told once, in a message titled
// "Settings" that names the setting and where the damaged file is kept; the next editor says
// nothing more.
TEST_F(EditorDetailsTest, ADamagedSettingIsToldOnceWithWhereItsFileIsKept) {
    CLocalData& store = CLocalData::instance();
    const CString name("ui-color-scheme");
    CMemoryBlock data;
    store.readData(name, data, CApplicationData::kTypeString, false);
    const std::string file = utf8Of(store.userFolder()) + "ui-color-scheme";
    ASSERT_FALSE(store.userFolder().isEmpty());
    fs::create_directories(fs::path(file).parent_path());
    filetest::writeFile(file, "\x93 not a compressed block");
    // What the plug-in's start-up does when it reads the item.
    store.readData(name, data, CApplicationData::kTypeString, true);
    std::string kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().rfind("ui-color-scheme.damaged-", 0) == 0)
            kept = entry.path().string();
    ASSERT_FALSE(kept.empty());

    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openEditor());
    pump(4);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Settings");
    EXPECT_NE(shown[0].second.find("'ui-color-scheme'"), std::string::npos) << shown[0].second;
    EXPECT_NE(shown[0].second.find(kept), std::string::npos) << shown[0].second;
    ASSERT_NO_FATAL_FAILURE(closeMessages());
    close(effect);

    ASSERT_NO_FATAL_FAILURE(openEditor());
    pump(4);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    fs::remove(kept);
}

// Every damaged per-user item that the plug-in or its editor moves aside is told once, by the
// window that read it or else by the main window, under the item's title, saying what the item held
// and where its damaged file is kept: the key filter's user presets, which the quick selector reads
// as the editor opens; the routing presets, which their window reads; and a default preset and
// controller assignments whose blocks are sound but whose content breaks off, read as the plug-in
// starts. The next editor, and the window again, say nothing more.
TEST_F(PresetNamesTest, EveryDamagedItemIsToldOnceUnderItsTitle) {
    struct Row {
        const char* item;
        bool global;
        // The main window's button that opens the window that reads the item; null: none is needed.
        const char* opener;
        const char* title;
        const char* what;
        // What the message says became of it.
        const char* outcome;
        // 0: the file is garbage; else it is a sound block of this type whose content breaks off.
        uint32_t type;
    };
    for (const Row& row : {
             Row{"eq-presets-user", false, nullptr, "Key Filter Mode Presets",
                 "the key filter's user presets", "could not be read", 0},
             Row{"routing-presets", true, "ui.main-window.routing", "Routing Presets", "the routing presets",
                 "could not be read", 0},
             Row{"default-preset", false, nullptr, "Default preset", "the default preset",
                 "could not be read", CApplicationData::kTypePreset},
             Row{"ccmap", false, nullptr, "MIDI controllers", "the MIDI controller assignments",
                 "what could be read of it is used", CApplicationData::kTypeData},
         }) {
        SCOPED_TRACE(row.item);
        CApplicationData& store = row.global ? static_cast<CApplicationData&>(CGlobalData::instance())
                                             : static_cast<CApplicationData&>(CLocalData::instance());
        const CString item(row.item);
        CMemoryBlock before;
        store.readData(item, before, row.type ? row.type : CApplicationData::kTypePresetList, true);
        ASSERT_FALSE(store.userFolder().isEmpty());
        const fs::path folder(utf8Of(store.userFolder()));
        fs::create_directories(folder);
        const std::string file = (folder / row.item).string();
        const std::string original = fs::exists(file) ? filetest::readFile(file) : std::string();
        if (row.type) {
            // A count of three, and nothing after it.
            CMemoryBlock content;
            const uint8_t count[4] = {3, 0, 0, 0};
            content.assign(count, 4);
            ASSERT_TRUE(store.writeData(item, content, nullptr, row.type));
        } else {
            filetest::writeFile(file, "\x93 not a compressed block");
        }
        const std::string damaged = filetest::readFile(file);

        // Told once: at the editor's opening, or when the window that reads the item opens.
        ASSERT_NO_FATAL_FAILURE(openEditor());
        if (row.opener) {
            EXPECT_TRUE(messages().empty());
            ASSERT_NO_FATAL_FAILURE(clickOn(find<CView>(row.opener)));
        }
        pump(4);
        std::string kept;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(std::string(row.item) + ".damaged-", 0) == 0)
                kept = entry.path().string();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(filetest::readFile(kept), damaged);
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, row.title);
        EXPECT_NE(shown[0].second.find(std::string("The saved file of ") + row.what + " was damaged"),
                  std::string::npos)
            << shown[0].second;
        EXPECT_NE(shown[0].second.find(row.outcome), std::string::npos) << shown[0].second;
        EXPECT_NE(shown[0].second.find("'" + kept + "'"), std::string::npos) << shown[0].second;
        ASSERT_NO_FATAL_FAILURE(closeMessages());
        close(effect);
        ASSERT_NO_FATAL_FAILURE(openEditor());
        if (row.opener) {
            ASSERT_NO_FATAL_FAILURE(clickOn(find<CView>(row.opener)));
        }
        pump(4);
        EXPECT_TRUE(messages().empty());
        close(effect);

        // What the other tests find, in this process and the next: the store answers what it
        // answered before (a damaged block the owner used in part stays cached otherwise, and every
        // later instance would read it again), and the user's file is as it was, or absent.
        fs::remove(kept);
        if (row.type) {
            ASSERT_TRUE(store.writeData(item, before, nullptr, row.type));
        }
        if (original.empty()) {
            fs::remove(file);
        } else {
            filetest::writeFile(file, original);
            store.readData(item, before, row.type ? row.type : CApplicationData::kTypePresetList, true);
        }
    }
}

} // namespace editordetailstest
