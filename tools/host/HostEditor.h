#pragma once
// orlan-host --editor: the effect's editor opened in an X11 window of the host's own, driven as a
// Linux host drives it (idle calls at a rate, or none), with pointer input injected through XTest,
// and checked. See --help.
#include "HostLibrary.h"
#include "HostOptions.h"

namespace orlanhost {

// The exit code without an X display (CTest's skip code).
constexpr int kNoDisplay = 77;

// Runs the editor checks against the loaded library, which it unloads at the end; the exit code: 0
// when every check passed, 1 when one failed, kNoDisplay without a display, 2 without the XTest
// extension.
int runEditor(HostLibrary& library, const HostOptions& options);

} // namespace orlanhost
