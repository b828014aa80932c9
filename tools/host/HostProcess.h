#pragma once
// orlan-host --process: a sound file through the effect, as a host plays it.
#include "HostLibrary.h"
#include "HostOptions.h"

namespace orlanhost {

// Answers the exit code: 0 done, 1 the effect failed, 2 a file or set-up error.
int processFile(PluginMain entry, const HostOptions& options);

} // namespace orlanhost
