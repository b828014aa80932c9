// Draws the editor's main window, or a window it opens, into a PNG file for people to look at: the
// plug-in's code and
// resources linked in, started as a host starts the library (at the interface scale a stored
// "ui-scale" item gives), its editor opened on the headless window system in a host window of the
// rectangle the effect answers, pumped through a few idle calls and captured. The written file is
// read back: it must decode (signature, header, image data inflated) to the editor's size.
//
//   orlan-snapshot [--ui-scale S] [--palette NAME] [--key-filter-zoom R] [--key-filter-bands]
//                  [--setting NAME=TEXT]... [--routing PRESET] [--open VIEW | --window TEMPLATE]
//                  [--presets N] OUTPUT.png
//
// "--open VIEW" clicks the main window's view VIEW ("presets", "quick-preset-selector",
// "oversampling.object0.button") and draws the window it opens; "--window TEMPLATE" opens a window
// template ("ui:win-message", "ui:virtual-keyboard") from the main window and draws it; the
// confirmation "ui:win-confirmation" asks the preset manager's question before a bank is deleted.
// "--presets N" fills an opened preset manager with a new user bank of N presets first (a long
// list). "--key-filter-zoom R" shows the fraction R (above 0, below 1) of the key filter's frequency
// range, centred, as a user's zoom leaves it, with its scroll bar. "--key-filter-bands" shapes the
// key filter as a user might: its 125 Hz band a low shelf at -9 dB and its 2 kHz band a peak at
// +6 dB, the other bands left off. "--setting NAME=TEXT" stores the per-user string item NAME of the
// plug-in's own store with TEXT first (e.g. last-check-date=May 28, 2026); repeatable.
// "--routing PRESET" chooses the routing preset PRESET ("Mid-Side Stereo") as a user does: the
// Routing window opened, the preset activated from its list, the window closed again.
//
// The library's per-user folders are set to a fresh folder under /tmp, so the real ones are never
// read or written. Exits 0 on success, 1 when the editor does not open or the file is wrong, 2 on a
// usage or set-up error.
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CFileWriter.h"
#include "Core/CLibraryEntry.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CParamBridge.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CPresetManager.h"
#include "png-check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" tml::AEffect* VSTPluginMain(tml::VstHostCallback host);

namespace {

using namespace tml;

constexpr int32_t kBlock = 960;

intptr_t snapshotHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Stores a per-user string item of the plug-in's own store, as the library reads it.
bool storeString(const std::filesystem::path& user, const char* name, const char* text) {
    const std::filesystem::path folder = user / "Tarmilo" / "Audio Plug-Ins" / "Orlan Compressor";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    CMemoryWriteBuffer buffer;
    CMemoryBlock item;
    CFileWriter file;
    CErrorList* error = buffer.writeString(CString(text));
    if (!error) {
        buffer.getData(item, true);
        error = file.open(CString((folder / name).c_str()), 0, false);
    }
    if (!error) error = file.writeCompressedData(item, CApplicationData::kTypeString);
    if (!error) error = file.close();
    if (!error) return true;
    CErrorList::logAndDelete(error);
    return false;
}

int usage() {
    std::fprintf(stderr, "usage: orlan-snapshot [--ui-scale S] [--palette NAME] [--key-filter-zoom R] "
                         "[--key-filter-bands] [--setting NAME=TEXT]... [--routing PRESET] "
                         "[--open VIEW | --window TEMPLATE] [--presets N] OUTPUT.png\n");
    return 2;
}

// Opens the window to draw from the main window: a click on the view "open", else the template
// "tag" opened from the product's name. Answers the window's renderer, or null.
CWindowRenderer* openWindow(CObject* ui, const std::string& open, const std::string& tag,
                            const std::function<void()>& pump) {
    const std::string openerPath = "ui.main-window." + (open.empty() ? std::string("product-name") : open);
    auto* opener = dynamic_cast<CView*>(ui->findObject(CString(openerPath.c_str())));
    if (!opener) return nullptr;
    if (!open.empty()) {
        CErrorList::logAndDelete(opener->runEvent(CString("mouse-press")));
        CErrorList::logAndDelete(opener->runEvent(CString("mouse-release")));
    } else {
        CAttrMap arguments;
        arguments.setFromText("popup-tag", CString(tag.c_str()));
        if (tag == "ui:win-confirmation") {
            // The texts of a real question: the preset manager's before it deletes a bank.
            arguments.setFromText("title", CString("Delete bank?"));
            arguments.setFromText("title-message", CString("Are you sure you want to delete selected bank?"));
            arguments.setFromText("title-confirm", CString("[B]Delete[/B]"));
            arguments.setFromText("title-close", CString("Cancel"));
        } else {
            arguments.setFromText(
                "title-message",
                CString("The preset file could not be read: it ends before its last preset."));
        }
        CErrorList::logAndDelete(opener->runEvent(CString("popup-toggle"), arguments));
    }
    for (int i = 0; i < 8; ++i) pump();
    CObject* window =
        opener->popupWindowName.isEmpty() ? nullptr : opener->findObject(opener->popupWindowName);
    return dynamic_cast<CWindowRenderer*>(window);
}

// Adds a user bank of count presets to the preset manager of the window (as its "Add" button does,
// which also chooses it) and lets the lists follow. False when the window is no preset manager with
// a bank list.
bool fillPresets(CWindowRenderer* renderer, int count, const std::function<void()>& pump) {
    auto* manager = renderer ? dynamic_cast<CPresetManager*>(renderer->parent()) : nullptr;
    auto* add =
        manager ? dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add"))) : nullptr;
    if (!add) return false;
    CErrorList::logAndDelete(add->runEvent(CString("mouse-release")));
    pump();
    const int32_t bank = manager->selectedUserBank();
    if (bank < 0 || bank >= manager->userBanks.count()) return false;
    for (int i = 1; i <= count; ++i)
        manager->userBanks[bank]->addPreset()->name = CString(("Preset " + std::to_string(i)).c_str());
    CErrorList::logAndDelete(manager->storeUserBanks());
    for (int i = 0; i < 8; ++i) pump();
    return true;
}

// Chooses the routing preset named name (without its registry's prefix) in the Routing window,
// which is opened for it and closed again. False when the window or the preset is missing.
bool chooseRouting(CObject* ui, const std::string& name, const std::function<void()>& pump) {
    CWindowRenderer* renderer = openWindow(ui, "routing", std::string(), pump);
    auto* manager = renderer ? dynamic_cast<CPresetManager*>(renderer->parent()) : nullptr;
    if (!manager || !manager->presetList || manager->userBanks.isEmpty()) return false;
    const CAudioPresetBank* bank = manager->userBanks[0];
    int32_t found = -1;
    for (int32_t i = 0; i < bank->count() && found < 0; ++i) {
        CString registryId, ownName;
        CAudioParamRegistry::splitPresetName(bank->preset(i)->name, registryId, ownName);
        if (ownName == CString(name.c_str())) found = i;
    }
    if (found < 0) return false;
    CPresetManager::selectAndReveal(manager->presetList, found);
    CErrorList::logAndDelete(manager->runEvent(CString("preset-activate")));
    for (int i = 0; i < 4; ++i) pump();
    CErrorList::logAndDelete(manager->runEvent(CString("close-window")));
    for (int i = 0; i < 8; ++i) pump();
    return true;
}

// Sets one band of the key filter through the editor's bridges, as the band editor does: its type
// and its gain in dB. False when a bridge is missing.
bool setBand(CObject* ui, int32_t band, double type, double gainDb) {
    auto* mode = dynamic_cast<CParamBridge*>(ui->findObject(CString("ui.eq-mode-bridge")));
    auto* gain = dynamic_cast<CParamBridge*>(ui->findObject(CString("ui.eq-gain-bridge")));
    if (!mode || !gain) return false;
    CUIParamValue value;
    value[0] = type;
    mode->setValue(0, band, value);
    value[0] = std::pow(10.0, gainDb / 20.0);
    gain->setValue(0, band, value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string scale, palette, routing, open, tag, output;
    std::vector<std::pair<std::string, std::string>> settings;
    int presets = 0;
    double zoom = 1.0;
    bool bands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--ui-scale" || arg == "--palette") && i + 1 < argc)
            (arg == "--ui-scale" ? scale : palette) = argv[++i];
        else if (arg == "--routing" && i + 1 < argc)
            routing = argv[++i];
        else if (arg == "--key-filter-zoom" && i + 1 < argc) {
            char* end = nullptr;
            zoom = std::strtod(argv[++i], &end);
            if (!end || *end != '\0' || !(zoom > 0.0 && zoom < 1.0)) return usage();
        } else if (arg == "--key-filter-bands") {
            bands = true;
        } else if (arg == "--setting" && i + 1 < argc) {
            const std::string setting = argv[++i];
            const size_t equals = setting.find('=');
            if (equals == 0 || equals == std::string::npos) return usage();
            settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if ((arg == "--open" || arg == "--window") && i + 1 < argc && open.empty() && tag.empty())
            (arg == "--open" ? open : tag) = argv[++i];
        else if (arg == "--presets" && i + 1 < argc && (presets = std::atoi(argv[++i])) > 0)
            continue;
        else if (!arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    if (output.empty()) return usage();

    std::error_code made;
    if (std::filesystem::path(output).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(output).parent_path(), made);
    char pattern[] = "/tmp/orlan-snapshot-XXXXXX";
    if (!::mkdtemp(pattern)) return 2;
    const std::filesystem::path work(pattern);
    ::setenv("XDG_CONFIG_HOME", (work / "user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (work / "common").c_str(), 1);
    if (!scale.empty()) settings.emplace_back("ui-scale", scale);
    for (const auto& [name, text] : settings) {
        if (!storeString(work / "user", name.c_str(), text.c_str())) {
            std::fprintf(stderr, "orlan-snapshot: cannot store the %s item\n", name.c_str());
            return 2;
        }
    }

    int result = 1;
    AEffect* effect = VSTPluginMain(&snapshotHost);
    if (effect) {
        CEditorPump::attach(
            CEditorPump::Backend{[]() -> CMessageLoop* { return new CHeadlessMessageLoop(1000); },
                                 []() -> CNativeWindowSystem* { return new CHeadlessWindowSystem; }});
        auto* system = dynamic_cast<CHeadlessWindowSystem*>(CNativeWindowSystem::installed());
        auto* loop = dynamic_cast<CHeadlessMessageLoop*>(CMessageLoop::current());
        ERect* rect = nullptr;
        effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
        if (system && loop && rect) {
            const int32_t width = rect->right - rect->left, height = rect->bottom - rect->top;
            const NativeParentId host = system->createHostWindow(width, height);
            if (effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host)),
                                   0.0f) == 1) {
                auto* editor = static_cast<CAudioWrapperVST*>(effect->object)->vstEditor();
                CObject* ui = editor->uiRoot()->findObject(CString("ui"));
                if (CObject* scheme = ui->findObject(CString("ui.local-data.ui-color-scheme"));
                    scheme && !palette.empty())
                    CErrorList::logAndDelete(
                        scheme->setAttribute(CString("palette-name"), CString(palette.c_str()), true));
                if (zoom < 1.0) {
                    // The key filter's stack is the band editor's scroller base view.
                    CObject* stack = ui->findObject(CString("ui.main-window.eq"));
                    if (!stack) {
                        std::fprintf(stderr, "orlan-snapshot: the main window has no key filter to zoom\n");
                    } else {
                        CErrorList::logAndDelete(stack->setAttrReal(CString("ratio-x"), zoom, true));
                        CErrorList::logAndDelete(
                            stack->setAttrReal(CString("offset-x"), (1.0 - zoom) / 2.0, true));
                    }
                }
                if (bands && !(setBand(ui, 1, 2.0, -9.0) && setBand(ui, 3, 1.0, 6.0)))
                    std::fprintf(stderr, "orlan-snapshot: the main window has no key filter bands to set\n");
                const auto pump = [&] {
                    loop->advance(70);
                    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
                };
                const bool routed = routing.empty() || chooseRouting(ui, routing, pump);
                if (!routed) std::fprintf(stderr, "orlan-snapshot: no routing preset %s\n", routing.c_str());
                // Half a second of a loud, decaying 110 Hz tone between the idle calls, so that the
                // meters have something to show.
                effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
                effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
                effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
                std::vector<std::vector<float>> in(size_t(effect->numInputs), std::vector<float>(kBlock));
                std::vector<std::vector<float>> out(size_t(effect->numOutputs), std::vector<float>(kBlock));
                std::vector<float*> inputs, outputs;
                for (auto& channel : in) inputs.push_back(channel.data());
                for (auto& channel : out) outputs.push_back(channel.data());
                int64_t frame = 0;
                for (int i = 0; i < 24; ++i) {
                    for (int block = 0; block < 2; ++block) {
                        for (int32_t n = 0; n < kBlock; ++n, ++frame) {
                            const double t = double(frame) / 48000.0;
                            const float x =
                                float(0.7 * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 110.0 * t));
                            for (size_t c = 0; c < in.size(); ++c) in[c][size_t(n)] = c < 2 ? x : 0.0f;
                        }
                        effect->processReplacing(effect, inputs.data(), outputs.data(), kBlock);
                    }
                    loop->advance(40);
                    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
                }
                auto* renderer =
                    dynamic_cast<CWindowRenderer*>(ui->findObject(CString("ui.main-window.window-renderer")));
                int32_t shotWidth = width, shotHeight = height;
                std::string what = "the main window";
                if (!open.empty() || !tag.empty()) {
                    renderer = openWindow(ui, open, tag, pump);
                    if (renderer && presets > 0 && !fillPresets(renderer, presets, pump)) {
                        std::fprintf(stderr, "orlan-snapshot: the window has no user banks to fill\n");
                        renderer = nullptr;
                    }
                    const CHeadlessWindowSystem::Frame* shot =
                        renderer ? system->frame(renderer->nativeWindow()) : nullptr;
                    if (!shot) renderer = nullptr;
                    if (shot) {
                        shotWidth = shot->width;
                        shotHeight = shot->height;
                    }
                    what = "the window of " + (open.empty() ? tag : open);
                }
                if (routed && renderer && system->capturePng(renderer->nativeWindow(), output)) {
                    const std::string problem = orlantools::checkPng(output, shotWidth, shotHeight);
                    if (problem.empty()) {
                        std::printf("wrote %s: %s, %d x %d\n", output.c_str(), what.c_str(), int(shotWidth),
                                    int(shotHeight));
                        result = 0;
                    } else {
                        std::fprintf(stderr, "orlan-snapshot: %s: %s\n", output.c_str(), problem.c_str());
                    }
                } else {
                    std::fprintf(stderr, "orlan-snapshot: cannot write %s\n", output.c_str());
                }
                effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            } else {
                std::fprintf(stderr, "orlan-snapshot: the editor does not open\n");
            }
        }
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        CEditorPump::detach();
    } else {
        std::fprintf(stderr, "orlan-snapshot: the library gives no effect\n");
    }
    CLibraryEntry::detach();
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return result;
}
