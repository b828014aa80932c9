#pragma once
// Helpers of the file, resource and CSV tests: a scratch folder under /tmp, whole-file reads and
// writes, and error texts.
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CSystem.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace tml::filetest {

// A fresh folder under /tmp (or the folder given), removed with everything in it at the end of the
// test.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& parent = "/tmp") {
        std::string pattern = parent + "/orlan-files-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Makes every write of this process that would grow a file beyond bytes fail part-way (EFBIG, as
// on a full disk, for root too), until the end of the scope. SIGXFSZ is ignored meanwhile, so the
// write fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_previous;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = SIG_DFL;
};

// The names in a folder, sorted.
inline std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Points the application data stores at a scratch folder: the user's folder ("user"), the
// all-users folder ("common") and the module folder ("module") lie below it, and nothing reaches
// the real home folder.
inline void pointStoresAt(const ScratchFolder& folder) {
    ::setenv("XDG_CONFIG_HOME", (folder / "user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (folder / "common").c_str(), 1);
    CSystem::setModulePath(CString((folder / "module/plugin.so").c_str()));
}

// The folder of the library's own stores (CLocalData::instance(), CGlobalData::instance()) for the
// whole test program. They resolve their folders once, at their first use, so a test that can make
// them resolve points the stores here first, never at a folder that goes with the test.
inline const ScratchFolder& programStoreFolder() {
    static ScratchFolder folder;
    return folder;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a string as UTF-8.
inline std::string utf8(const CString& s) {
    const CString bytes = s.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

// Every entry of an error list; deletes the list. Empty for success.
inline std::vector<std::string> takeEntries(CErrorList* list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (int i = 0; i < list->count(); ++i) out.push_back(utf8(list->entry(i)));
    delete list;
    return out;
}

// The message of an error list (its first entry); deletes the list. Empty for success.
inline std::string takeMessage(CErrorList* list) {
    std::vector<std::string> entries = takeEntries(list);
    return entries.empty() ? std::string() : entries[0];
}

} // namespace tml::filetest
