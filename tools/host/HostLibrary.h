#pragma once
// The plug-in library as orlan-host loads it: a copy in a fresh work folder under /tmp, with the
// per-user and all-users settings folders pointed at empty folders there (HOME, XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS), so that the real ones are never read or written.
#include "Audio/VST/VstInterface.h"

#include <string>

namespace orlanhost {

using PluginMain = tml::AEffect* (*)(tml::VstHostCallback host);

class HostLibrary {
public:
    HostLibrary() = default;
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;
    // Unloads the library when loaded and removes the work folder.
    ~HostLibrary();

    // Makes the work folder, copies the library into it, with sharedData beside it as
    // "SharedData.xml" when not empty, and sets the settings folders. False with a message.
    bool prepare(const std::string& library, const std::string& sharedData, std::string& error);
    // Loads the copy (dlopen, binding everything now). False with dlerror's message.
    bool load(std::string& error);
    // A symbol of the loaded library, or null.
    void* symbol(const char* name) const;
    PluginMain entry() const { return reinterpret_cast<PluginMain>(symbol("VSTPluginMain")); }
    // Unloads the library; true when dlclose succeeded.
    bool unload();
    // True when the copy is no longer in the process.
    bool isGone() const;

    const std::string& workFolder() const { return m_work; }
    const std::string& libraryCopy() const { return m_copy; }
    // The per-user settings folder (XDG_CONFIG_HOME).
    std::string userConfigFolder() const { return m_work + "/config"; }

private:
    std::string m_work, m_copy;
    void* m_handle = nullptr;
};

} // namespace orlanhost
