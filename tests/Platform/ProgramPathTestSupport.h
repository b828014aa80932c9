#pragma once
// PATH for the tests that start stand-in programs by name (the file chooser's stubs, the URL
// launcher's xdg-open): it holds the stand-ins' folders and a folder of links to the few system
// tools the stand-ins run, nothing else. So no program that happens to be installed, a real zenity,
// kdialog or xdg-open that would wait for a user or open a window, is ever found in place of a
// stand-in, or behind one that a test leaves out on purpose.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tml::pathtest {

// A folder of links to the tools named, each found on PATH as it is when the folder is made (on the
// system's default search path when PATH is unset). A tool that cannot be found fails the test. The
// stand-ins name their shell by its full path in their first line, so it needs no link.
class ToolFolder {
public:
    ToolFolder(std::string folder, std::initializer_list<const char*> tools) : m_folder(std::move(folder)) {
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        EXPECT_FALSE(error) << m_folder << ": " << error.message();
        for (const char* tool : tools) {
            const std::string found = find(tool);
            if (found.empty()) {
                ADD_FAILURE() << "No " << tool << " was found on PATH";
                continue;
            }
            const std::string link = m_folder + "/" + tool;
            EXPECT_EQ(::symlink(found.c_str(), link.c_str()), 0) << link;
        }
    }
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    // The folders given, in order, then this one, separated by colons.
    std::string pathAfter(const std::vector<std::string>& folders) const {
        std::string path;
        for (const std::string& folder : folders) path += folder + ":";
        return path + m_folder;
    }

private:
    static std::string find(const char* tool) {
        std::string search;
        if (const char* path = std::getenv("PATH")) {
            search = path;
        } else {
            search.resize(::confstr(_CS_PATH, nullptr, 0));
            ::confstr(_CS_PATH, search.data(), search.size());
            search.resize(search.find('\0'));
        }
        size_t start = 0;
        while (start <= search.size()) {
            size_t end = search.find(':', start);
            if (end == std::string::npos) end = search.size();
            const std::string folder = search.substr(start, end - start);
            start = end + 1;
            // Only absolute folders: a link made here must not depend on the working folder.
            if (folder.empty() || folder[0] != '/') continue;
            const std::string candidate = folder + "/" + tool;
            struct stat status {};
            if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    std::string m_folder;
};

} // namespace tml::pathtest
