// libFuzzer target: the per-user settings as the store and their owners read them. The first byte
// picks the item and whether the rest is its file in the user's folder (read through a fresh
// store, which must move a file it cannot read aside and never delete it) or already the item's
// data. The data is then decoded as its owner does: a shared attribute, the last-check date and the
// file dialog's folder are one string, a window position is a string of two numbers, the CC
// assignments a list of controllers and paths (the table keeps a file whose list breaks off aside,
// whole), the default preset a preset stream.
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioPreset.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tml;

namespace {

using fuzzsupport::QuietLog;

// Stops the run at a broken expectation.
#define require(condition) fuzzsupport::requireAt((condition), __FILE__, __LINE__)

struct Item {
    const char* name;
    uint32_t type;
};
const Item kItems[] = {
    {"oversampling-level", CApplicationData::kTypeString},
    {"last-check-date", CApplicationData::kTypeString},
    {"defpath-preset", CApplicationData::kTypeData},
    {"winpos-main-presets", CApplicationData::kTypeString},
    {"ccmap", CApplicationData::kTypeData},
    {"default-preset", CApplicationData::kTypePreset},
};

const std::string& storeFolder() {
    static const std::string folder = [] {
        static QuietLog quiet;
        setLogListener(&quiet);
        std::string root = "/tmp/store-item-fuzz-XXXXXX";
        require(::mkdtemp(root.data()) != nullptr);
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);
        CSystem::setModulePath(CString((root + "/none/plugin.so").c_str()));
        const std::string user = root + "/Tarmilo/Audio Plug-Ins/Orlan Compressor";
        for (const std::string& part : {root + "/Tarmilo", root + "/Tarmilo/Audio Plug-Ins", user})
            ::mkdir(part.c_str(), 0700);
        return user;
    }();
    return folder;
}

// The names in the folder other than the item's own: the kept copies, each required to hold the
// file whole (wholeSize bytes). They are removed as they are counted.
int keptCopies(const std::string& folder, const std::string& name, size_t wholeSize) {
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string file = entry->d_name;
            if (file.rfind(name + ".damaged", 0) == 0) {
                ++count;
                const std::string path = folder + "/" + file;
                struct stat info;
                require(::stat(path.c_str(), &info) == 0 && size_t(info.st_size) == wholeSize);
                ::unlink(path.c_str());
            }
        }
        ::closedir(dir);
    }
    return count;
}

void decode(const Item& item, const CMemoryBlock& data, CApplicationData& store) {
    if (std::string(item.name) == "ccmap") {
        // The table reads its item from the store when it starts.
        CAudioCCTable table;
        table.setStore(&store);
        if (CErrorList* error = table.initChilds()) delete error;
        for (int c = 0; c < CAudioCCTable::kControllerCount; ++c) (void)table.getPath(c);
        if (CErrorList* error = table.deinit()) delete error;
        return;
    }
    if (data.size() == 0) return;
    CMemoryReader reader(data.data(), data.size());
    if (item.type == CApplicationData::kTypePreset) {
        CAudioPreset preset;
        if (CErrorList* error = preset.load(reader)) delete error;
        return;
    }
    CString text;
    if (CErrorList* error = reader.readString(text)) {
        delete error;
        return;
    }
    if (std::string(item.name).rfind("winpos-", 0) == 0) {
        COwnedArray<CString> parts;
        text.split(parts, ' ', true);
        if (parts.count() == 2) (void)(parts[0]->toInt(0) + int64_t(parts[1]->toInt(0)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& folder = storeFolder();
    const Item& item = kItems[(data[0] & 0x7F) % (sizeof kItems / sizeof kItems[0])];
    CApplicationData store(CString("Tarmilo/Audio Plug-Ins/Orlan Compressor/"), CString("none/"),
                           CString("Fuzz/"));
    CMemoryBlock content;
    if (data[0] & 0x80) {
        content.assign(data + 1, int(size - 1));
        require(store.writeData(CString(item.name), content, nullptr, item.type));
        const std::string written = folder + "/" + item.name;
        struct stat info;
        require(::stat(written.c_str(), &info) == 0);
        decode(item, content, store);
        // An owner that finds the content damaged keeps the file aside itself, once.
        require(keptCopies(folder, item.name, size_t(info.st_size)) <= 1);
        ::unlink(written.c_str());
        return 0;
    }
    const std::string file = folder + "/" + item.name;
    FILE* out = std::fopen(file.c_str(), "wb");
    require(out != nullptr);
    const bool written = std::fwrite(data + 1, 1, size - 1, out) == size - 1;
    require(std::fclose(out) == 0 && written);

    store.readData(CString(item.name), content, item.type, false);
    CString keptAs;
    const bool damaged = store.takeDamageReport(CString(item.name), keptAs);
    struct stat info;
    const bool stillThere = ::stat(file.c_str(), &info) == 0;
    // Read: the file stays; not read: it is kept aside whole, under a new name.
    require(damaged != stillThere);
    require(content.size() == 0 || !damaged);
    if (damaged) {
        require(!keptAs.isEmpty());
        const CString kept = keptAs.toUTF8();
        require(::stat(kept.chars8(), &info) == 0 && size_t(info.st_size) == size - 1);
    }
    require(keptCopies(folder, item.name, size - 1) == (damaged ? 1 : 0));
    decode(item, content, store);
    require(keptCopies(folder, item.name, size - 1) <= 1);
    ::unlink(file.c_str());
    return 0;
}
