// Every per-user item the plug-in and its editor read, damaged in every way a file can be, at once:
// the plug-in still starts, its editor still opens and closes, nothing hangs, and each damaged
// item is still there, under its name or kept beside it as NAME.damaged-..., never deleted. Each
// kind of damage runs in a program of its own (this one, started again on a prepared settings
// folder), so that no item is answered from what an earlier case left in the stores, and a hang or
// a crash fails the case instead of the whole program.
#include "VstTestHost.h"

#include "Audio/VST/VstInterface.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FileTestSupport.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/WindowTypes.h"
#include "UI/CEditorPump.h"

#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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
};

// The items read from the maker's folder: the shared settings, the audio side's switches and the
// routing presets.
const Item kItems[] = {
    {kGlobalFolder, "oversampling-level"},
    {kGlobalFolder, "force-2ch"},
    {kGlobalFolder, "vst-func-sync"},
    {kGlobalFolder, "denorm-enable"},
    {kGlobalFolder, "drag-precision"},
    {kGlobalFolder, "mouse-wheel-precision"},
    {kGlobalFolder, "shift-key-precision"},
    {kGlobalFolder, "show-knob-labels"},
    {kGlobalFolder, "show-virtual-keyboard"},
    {kGlobalFolder, "tablet-mode"},
    {kGlobalFolder, "radial-knob-mode"},
    {kGlobalFolder, "builtin-refresh"},
    {kGlobalFolder, "ui-flat-meters"},
    {kGlobalFolder, "ui-flat-panels"},
    {kGlobalFolder, "ui-shadows"},
    {kGlobalFolder, "ui-spotlight"},
    {kGlobalFolder, "ui-textures"},
    {kGlobalFolder, "routing-presets"},
    // The product's own: its settings, the meters' times, the CC assignments, the last-check date,
    // the default preset, the user banks and the preset lists, the file dialog's folders.
    {kLocalFolder, "ui-scale"},
    {kLocalFolder, "ui-color-scheme"},
    {kLocalFolder, "lp-oversampling-enable"},
    {kLocalFolder, "ui-min-infrastructure"},
    {kLocalFolder, "integration-time"},
    {kLocalFolder, "release-time"},
    {kLocalFolder, "peak-level-hold-time"},
    {kLocalFolder, "ccmap"},
    {kLocalFolder, "last-check-date"},
    {kLocalFolder, "default-preset"},
    {kLocalFolder, "shared-banks"},
    {kLocalFolder, "eq-presets"},
    {kLocalFolder, "eq-presets-user"},
    {kLocalFolder, "triode-presets"},
    {kLocalFolder, "corvane-presets"},
    {kLocalFolder, "defpath-bank"},
    {kLocalFolder, "defpath-preset"},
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

class PerUserDamageTest : public VstTest {
protected:
    // The plug-in started and resumed on whatever the settings folder holds, its editor opened once
    // for each of the main window's buttons that open a window reading items of their own (the
    // preset manager, the routing presets, the settings with the last-check date, the key filter's
    // presets, the quick preset selector), that button clicked, the editor pumped and closed; a
    // message window one of them opens does not hold up the next, which has an editor of its own.
    void openTheEditorAndItsWindows() {
        CEditorPump::attach(
            CEditorPump::Backend{[]() -> CMessageLoop* { return new CHeadlessMessageLoop(1000); },
                                 []() -> CNativeWindowSystem* { return new CHeadlessWindowSystem; }});
        auto* system = dynamic_cast<CHeadlessWindowSystem*>(CNativeWindowSystem::installed());
        auto* loop = dynamic_cast<CHeadlessMessageLoop*>(CMessageLoop::current());
        ASSERT_NE(system, nullptr);
        ASSERT_NE(loop, nullptr);
        AEffect* effect = makeRunning();
        ASSERT_NE(effect, nullptr);
        const auto pump = [&](int times) {
            for (int i = 0; i < times; ++i) {
                loop->advance(70);
                dispatch(effect, effEditIdle);
            }
        };
        struct Button {
            const char* what;
            int32_t x, y;
        };
        for (const Button& button :
             {Button{"presets", 450, 15}, Button{"routing", 501, 15}, Button{"settings", 549, 15},
              Button{"key filter presets", 558, 214}, Button{"quick presets", 468, 214}}) {
            SCOPED_TRACE(button.what);
            ERect* rect = nullptr;
            ASSERT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
            ASSERT_NE(rect, nullptr);
            const NativeParentId host =
                system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top);
            ASSERT_EQ(dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host))), 1);
            pump(6);
            system->movePointer(button.x, button.y);
            pump(1);
            system->press(MouseButton::Left);
            pump(1);
            system->release(MouseButton::Left);
            pump(6);
            dispatch(effect, effEditClose);
        }
        close(effect);
        CEditorPump::detach();
    }
};

TEST_F(PerUserDamageTest, EveryItemDamagedInEveryWayLeavesTheEditorOpeningAndTheItemKept) {
    if (std::getenv("TML_VST_TEST_STORES")) {
        // Started by the case below on its prepared folder.
        openTheEditorAndItsWindows();
        return;
    }
    char self[4096] = {};
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(selfLength, 0);
    const std::string filter =
        "--gtest_filter=PerUserDamageTest.EveryItemDamagedInEveryWayLeavesTheEditorOpeningAndTheItemKept";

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

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("TML_VST_TEST_STORES", root.path().c_str(), 1);
            char* const arguments[] = {self, const_cast<char*>(filter.c_str()), nullptr};
            ::execv(self, arguments);
            ::_exit(127);
        }
        // A hang is a failure, not a case that never ends.
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << "the plug-in hung";
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the plug-in or its editor failed; status " << status;

        for (size_t i = 0; i < std::size(kItems); ++i) {
            // An empty file holds nothing to lose.
            if (left[i].type == fs::file_type::regular && left[i].bytes.empty()) continue;
            const std::string folder = root / (std::string("user/") + kItems[i].folder);
            EXPECT_TRUE(isKept(folder, kItems[i].name, left[i])) << kItems[i].name;
        }
    }
}

} // namespace peruserdamagetest
