#pragma once
// orlan-host's checks of an effect as a host sees it. Each prints one line per check and answers
// the number of failed checks.
#include "HostLibrary.h"
#include "HostOptions.h"

namespace orlanhost {

// Runs the check options.check ("info", "blocksizes", "precision", "latency", "iochanged", "chunk",
// "arrangement" or "all") on effects of the loaded library's entry point. incomplete, when given,
// tells whether a part could not be checked here (the filter mode without an X display).
int runChecks(PluginMain entry, const HostOptions& options, bool* incomplete = nullptr);

// The checks' test signal: channels channels of the drum loop, each channel delayed and scaled
// differently, frames long at 44100 Hz.
Audio checkSignal(size_t frames, size_t channels);

} // namespace orlanhost
