// Every per-user item the plug-in and its editor read, damaged in every way a file can be, at once:
// the plug-in still starts, its editor still opens and closes, nothing hangs, each damaged item is
// still there, under its name or kept beside it as NAME.damaged-..., never deleted, and each one
// kept aside is told to the user once, under its title, with where the kept copy is. Each kind of
// damage runs in a program of its own (this one, started again on a prepared settings folder), so
// that no item is answered from what an earlier case left in the stores, and a hang or a crash
// fails the case instead of the whole program.
#include "Audio/VST/EditorControlsTestSupport.h"

#include "Core/CApplicationData.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FileTestSupport.h"

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

using namespace tml;
using namespace tml::vsttest;

namespace peruserdamagetest {

namespace fs = std::filesystem;

// The maker's folder, shared by its plug-ins, and the product's own below it.
const char* const kGlobalFolder = "Tarmilo/Audio Plug-Ins";
const char* const kLocalFolder = "Tarmilo/Audio Plug-Ins/Orlan Compressor";

struct Item {
    const char* folder;
    const char* name;
    // The title of the message that tells of it.
    const char* title;
};

// The items read from the maker's folder: the shared settings, the audio side's switches and the
// routing presets.
const Item kItems[] = {
    {kGlobalFolder, "oversampling-level", "Settings"},
    {kGlobalFolder, "force-2ch", "Settings"},
    {kGlobalFolder, "vst-func-sync", "Settings"},
    {kGlobalFolder, "denorm-enable", "Settings"},
    {kGlobalFolder, "drag-precision", "Settings"},
    {kGlobalFolder, "mouse-wheel-precision", "Settings"},
    {kGlobalFolder, "shift-key-precision", "Settings"},
    {kGlobalFolder, "show-knob-labels", "Settings"},
    {kGlobalFolder, "show-virtual-keyboard", "Settings"},
    {kGlobalFolder, "tablet-mode", "Settings"},
    {kGlobalFolder, "radial-knob-mode", "Settings"},
    {kGlobalFolder, "builtin-refresh", "Settings"},
    {kGlobalFolder, "ui-flat-meters", "Settings"},
    {kGlobalFolder, "ui-flat-panels", "Settings"},
    {kGlobalFolder, "ui-shadows", "Settings"},
    {kGlobalFolder, "ui-spotlight", "Settings"},
    {kGlobalFolder, "ui-textures", "Settings"},
    {kGlobalFolder, "routing-presets", "Routing Presets"},
    // The product's own: its settings, the meters' times, the CC assignments, the last-check date,
    // the default preset, the user banks and the preset lists, the file dialog's folders.
    {kLocalFolder, "ui-scale", "Settings"},
    {kLocalFolder, "ui-color-scheme", "Settings"},
    {kLocalFolder, "lp-oversampling-enable", "Settings"},
    {kLocalFolder, "ui-min-infrastructure", "Settings"},
    {kLocalFolder, "integration-time", "Settings"},
    {kLocalFolder, "release-time", "Settings"},
    {kLocalFolder, "peak-level-hold-time", "Settings"},
    {kLocalFolder, "ccmap", "MIDI controllers"},
    {kLocalFolder, "last-check-date", "Settings"},
    {kLocalFolder, "default-preset", "Default preset"},
    {kLocalFolder, "shared-banks", "User banks"},
    {kLocalFolder, "eq-presets", "Key Filter Mode Presets"},
    {kLocalFolder, "eq-presets-user", "Key Filter Mode Presets"},
    {kLocalFolder, "triode-presets", "Vintage mode"},
    {kLocalFolder, "corvane-presets", "Vintage mode"},
    {kLocalFolder, "defpath-bank", "Bank files"},
    {kLocalFolder, "defpath-preset", "Preset files"},
};

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A sound item file: one compressed 'dstr' block.
std::string goodItem() {
    CMemoryBlock content;
    const std::string text(300, 'a');
    content.assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    CMemoryWriteBuffer buffer;
    CErrorList* error = buffer.writeCompressedData(content, CApplicationData::kTypeString);
    EXPECT_EQ(error, nullptr);
    CErrorList::logAndDelete(error);
    CMemoryBlock bytes;
    buffer.getData(bytes, true);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Damage {
    const char* what;
    std::function<void(const std::string&)> spoil;
};

std::vector<Damage> damages() {
    const std::string good = goodItem();
    std::string huge = good;
    // Claims 2 GiB, with the header's own checksum right.
    for (int i = 4; i < 8; ++i) huge[size_t(i)] = i == 7 ? '\x7F' : '\xFF';
    const uLong sum = ::adler32(::adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(&huge[4]), 4);
    for (int i = 0; i < 4; ++i) huge[size_t(8 + i)] = char((sum >> (8 * i)) & 0xFF);
    std::string deflate = good;
    for (size_t i = 14; i < deflate.size(); i += 3) deflate[i] = char(deflate[i] ^ 0x55);
    return {
        {"random bytes",
         [](const std::string& path) { writeFile(path, "\x93\x07 not a compressed block \xff"); }},
        {"header only", [good](const std::string& path) { writeFile(path, good.substr(0, 12)); }},
        {"empty", [](const std::string& path) { writeFile(path, ""); }},
        {"truncated", [good](const std::string& path) { writeFile(path, good.substr(0, good.size() / 2)); }},
        {"damaged deflate", [deflate](const std::string& path) { writeFile(path, deflate); }},
        {"folder in place", [](const std::string& path) { fs::create_directories(path + "/inside"); }},
        {"named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"huge claimed size", [huge](const std::string& path) { writeFile(path, huge); }},
    };
}

// What stands at a path, as the damage left it: its kind, and its bytes for a regular file.
struct Entry {
    fs::file_type type = fs::file_type::not_found;
    std::string bytes;
};

Entry entryAt(const std::string& path) {
    Entry entry;
    entry.type = fs::symlink_status(path).type();
    if (entry.type == fs::file_type::regular) entry.bytes = readFile(path);
    return entry;
}

// The item under its name or one of its kept copies is still what the damage left.
bool isKept(const std::string& folder, const std::string& name, const Entry& damaged) {
    std::error_code ignored;
    for (const fs::directory_entry& candidate : fs::directory_iterator(folder, ignored)) {
        const std::string file = candidate.path().filename().string();
        if (file != name && file.rfind(name + ".damaged-", 0) != 0) continue;
        const Entry found = entryAt(candidate.path().string());
        if (found.type == damaged.type && found.bytes == damaged.bytes) return true;
    }
    return false;
}

class PerUserDamageTest : public editorcontrolstest::EditorControlsTest {
protected:
    // The plug-in started and resumed on whatever the settings folder holds, its editor opened once
    // for each of the main window's buttons that open a window reading items of their own (the
    // preset manager, the routing presets, the settings with the last-check date, the key filter's
    // presets, the quick preset selector), that button clicked, the editor pumped and closed. Every
    // message the editor shows is read and closed with its button, before the click and after it.
    void openTheEditorAndItsWindows() {
        for (const char* button :
             {"ui.main-window.presets", "ui.main-window.routing", "ui.main-window.settings",
              "ui.main-window.eq-presets", "ui.main-window.quick-preset-selector"}) {
            SCOPED_TRACE(button);
            ASSERT_NO_FATAL_FAILURE(openEditor());
            startAudio();
            pump(2);
            ASSERT_NO_FATAL_FAILURE(readAndCloseMessages());
            ASSERT_NO_FATAL_FAILURE(clickOn(find<CView>(button)));
            pump(6);
            ASSERT_NO_FATAL_FAILURE(readAndCloseMessages());
            close(effect);
        }
    }
    // The editor shows one message at a time, the next once the one before is closed.
    void readAndCloseMessages() {
        for (int round = 0; round < 20; ++round) {
            pump(2);
            const auto shown = messages();
            if (shown.empty()) return;
            told.insert(told.end(), shown.begin(), shown.end());
            ASSERT_NO_FATAL_FAILURE(closeMessages());
        }
        ADD_FAILURE() << "the messages do not end";
    }
    // Each item kept aside was told in exactly one message, under the item's title, which names the
    // kept copy; no report is left for nobody to tell.
    void expectEveryKeptItemTold() {
        for (const Item& item : kItems) {
            const CString folder = item.folder == kGlobalFolder ? CGlobalData::instance().userFolder()
                                                                : CLocalData::instance().userFolder();
            std::error_code ignored;
            for (const fs::directory_entry& entry : fs::directory_iterator(utf8Of(folder), ignored)) {
                if (entry.path().filename().string().rfind(std::string(item.name) + ".damaged-", 0) != 0)
                    continue;
                const std::string quoted = "'" + entry.path().string() + "'";
                int count = 0;
                for (const auto& [title, text] : told)
                    if (text.find(quoted) != std::string::npos) {
                        ++count;
                        EXPECT_EQ(title, item.title) << item.name;
                    }
                EXPECT_EQ(count, 1) << item.name;
            }
        }
        COwnedArray<CApplicationData::DamageReport> untold;
        CGlobalData::instance().damageReports(untold);
        CLocalData::instance().damageReports(untold);
        for (const CApplicationData::DamageReport* report : untold)
            ADD_FAILURE() << "not told: " << utf8Of(report->item);
    }

    // Every message shown, its title and its text.
    std::vector<std::pair<std::string, std::string>> told;
};

TEST_F(PerUserDamageTest, EveryItemDamagedInEveryWayLeavesTheEditorOpeningAndTheItemKept) {
    if (isRunAgain()) {
        // Started by the case below on its prepared folder.
        ASSERT_NO_FATAL_FAILURE(openTheEditorAndItsWindows());
        expectEveryKeptItemTold();
        return;
    }
    const std::string filter =
        "PerUserDamageTest.EveryItemDamagedInEveryWayLeavesTheEditorOpeningAndTheItemKept";

    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.what);
        filetest::ScratchFolder root;
        ASSERT_FALSE(root.path().empty());
        std::vector<Entry> left;
        for (const Item& item : kItems) {
            const std::string folder = root / (std::string("user/") + item.folder);
            fs::create_directories(folder);
            damage.spoil(folder + "/" + item.name);
            left.push_back(entryAt(folder + "/" + item.name));
        }
        fs::create_directories(root / "common");

        EXPECT_TRUE(vsttest::runAgainOn(root.path(), filter, 120)) << "the plug-in or its editor";

        for (size_t i = 0; i < std::size(kItems); ++i) {
            // An empty file holds nothing to lose.
            if (left[i].type == fs::file_type::regular && left[i].bytes.empty()) continue;
            const std::string folder = root / (std::string("user/") + kItems[i].folder);
            EXPECT_TRUE(isKept(folder, kItems[i].name, left[i])) << kItems[i].name;
        }
    }
}

} // namespace peruserdamagetest
