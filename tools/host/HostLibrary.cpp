/*
 * Gives a plug-in library a fresh work folder under /tmp and loads the copy made there. prepare
 * comes first, since load and isGone work on the path it stores, and symbol answers null until
 * load has succeeded. The settings folders are set in the environment of the whole process and
 * stay set when the object is gone.
 */
#include "HostLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>

namespace orlanhost {

namespace {

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

HostLibrary::~HostLibrary() {
    unload();
    if (!m_work.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_work, error);
    }
}

bool HostLibrary::prepare(const std::string& library, const std::string& sharedData, std::string& error) {
    char folderTemplate[] = "/tmp/orlan-host-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        error = std::string("cannot make a work folder: ") + std::strerror(errno);
        return false;
    }
    m_work = folderTemplate;
    m_copy = m_work + "/" + baseName(library);
    if (!copyFile(library, m_copy)) {
        error = "cannot copy " + library;
        return false;
    }
    if (!sharedData.empty() && !copyFile(sharedData, m_work + "/SharedData.xml")) {
        error = "cannot copy " + sharedData;
        return false;
    }
    // Set before load, so that code the library runs during dlopen already finds the empty
    // folders.
    for (const char* sub : {"/home", "/config", "/common"}) ::mkdir((m_work + sub).c_str(), 0700);
    ::setenv("HOME", (m_work + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_work + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (m_work + "/common").c_str(), 1);
    return true;
}

bool HostLibrary::load(std::string& error) {
    m_handle = ::dlopen(m_copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        error = ::dlerror();
        return false;
    }
    return true;
}

void* HostLibrary::symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

bool HostLibrary::unload() {
    if (!m_handle) return true;
    const bool closed = ::dlclose(m_handle) == 0;
    // The handle is dropped even when dlclose fails, so a second call does nothing and answers
    // true.
    m_handle = nullptr;
    return closed;
}

bool HostLibrary::isGone() const {
    // RTLD_NOLOAD only finds a copy still in the process; a handle it gives holds a reference,
    // which is returned at once.
    void* again = ::dlopen(m_copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again) ::dlclose(again);
    return again == nullptr;
}

} // namespace orlanhost
