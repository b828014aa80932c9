/*
 * Picks settings folders from environment variables, taking absolute paths only. userFolder tries
 * its variable first and falls back on homeFolder, which itself falls back on the user database.
 * commonFolder scans a colon-separated list and falls back on a fixed path.
 */
#include "Platform/ConfigFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tml::configFolders {

namespace {

bool isAbsolute(const char* path) {
    // False for an unset variable (null) and for an empty one, whose first character is the
    // terminator.
    return path && path[0] == '/';
}

// The path without trailing slashes ("/" stays).
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool homeFolder(std::string& out) {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) {
        out = home;
        return true;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to name; 16384 bytes serve then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A user without an entry gives result 0 with found null, hence both tests.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !isAbsolute(found->pw_dir))
        return false;
    out = found->pw_dir;
    return true;
}

} // namespace

bool userFolder(std::string& out) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (isAbsolute(configHome)) {
        out = trimmed(configHome);
        return true;
    }
    std::string home;
    if (!homeFolder(home)) return false;
    out = trimmed(home);
    // A home of "/" would otherwise give "//.config".
    if (out == "/") out.clear();
    out += "/.config";
    return true;
}

std::string commonFolder() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs) {
        const std::string list(dirs);
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            const std::string entry = list.substr(start, end - start);
            // With "conf:/a/:/b", "conf" is skipped at start 0, then start 5 yields "/a/",
            // returned as "/a".
            if (isAbsolute(entry.c_str())) return trimmed(entry);
            start = end + 1;
        }
    }
    return "/etc/xdg";
}

} // namespace tml::configFolders
