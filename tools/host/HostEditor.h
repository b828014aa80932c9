#pragma once
// orlan-host --editor: the effect's editor opened in an X11 window of the host's own, driven as a
// Linux host drives it (idle calls at a rate, or none), with pointer input injected through XTest,
// and checked. See --help.
#include "HostEffect.h"
#include "HostLibrary.h"
#include "HostOptions.h"

#include <cstdint>
#include <string>

namespace orlanhost {

// The exit code without an X display (CTest's skip code).
constexpr int kNoDisplay = 77;

// Runs the editor checks against the loaded library, which it unloads at the end; the exit code: 0
// when every check passed, 1 when one failed, kNoDisplay without a display, 2 without the XTest
// extension.
int runEditor(HostLibrary& library, const HostOptions& options);

// What the host heard while the filter mode was switched in the editor's Setup dialog
// (switchFilterModes). Modes: 0 minimum phase, 1 linear phase.
struct FilterModeSwitches {
    int exitCode = 0;  // as runEditor's: kNoDisplay without a display, 2 without XTest, 1 on a failure
    std::string error; // what failed, when the switches could not be made
    int switches = 0;  // the clicks that switched the mode (the quick pairs' clicks among them)
    int32_t delays[2] = {-1, -1};                // the initial delay heard in each mode
    int blocks = 0, changes = 0, mismatches = 0; // the latency ledger's counts (HostLatencyLedger.h)
    std::string firstMismatch;
    int unsettled = 0;         // switches after which the delay did not become its mode's
    int endMode = 0;           // the mode in force at the end
    int32_t resumedDelay = -1; // the initial delay of the resume after the switches
    int noticesAfterResume = 0;
};

// Plays the resumed effect in an X11 window of the host's own with its editor open, opens the Setup
// dialog and switches the filter mode there with XTest clicks, from startMode, switches times
// (every third time a quick pair of clicks that switches it and back before the next block), each
// time playing until the delay the host hears is its mode's; then suspends and resumes the effect
// and plays on. Every block goes through a latency ledger.
FilterModeSwitches switchFilterModes(HostEffect& effect, const HostOptions& options, int startMode,
                                     int switches);

} // namespace orlanhost
