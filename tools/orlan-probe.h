#pragma once
// What orlan-host asks of a probe build of the plug-in library: a test-only build of the same
// sources that exports these functions beside VSTPluginMain. The product library exports none of
// them; the host treats a library without them as the product and observes only its answers.
//
// Every function is C, so that the host finds it with dlsym. The set-up functions are called
// before the first VSTPluginMain call.

extern "C" {

// What the library's start-up has left in the process.
struct OrlanProbeState {
    int attached;          // the start-up has run (once)
    int applicationExists; // the application object exists
    int classTags;         // tags in the creator map
    int resources;         // embedded resources known by name
    int sharedObjects;     // objects of the shared tree below its root; -1 without a shared root
    double uiScale;        // the user-interface scale
    int errorWindows;      // fatal-error windows the library's headless system backend has shown
    char report[8192];     // the same and more, as lines of text for a reader
};

// Sets the library's log file (the lines of its log sink are appended to it).
typedef void (*OrlanProbeSetLogFile)(const char* path);
// Makes the start-up's processor check fail.
typedef void (*OrlanProbeFailProcessorCheck)();
// Adds a second row for the class tag "core:object" to the class-tag table.
typedef void (*OrlanProbeAddDuplicateClassTag)();
// Fills the state.
typedef void (*OrlanProbeGetState)(OrlanProbeState* state);

} // extern "C"
