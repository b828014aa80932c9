#pragma once
// orlan-host's command line: what it is asked to do and with which settings.
#include "HostEffect.h"
#include "HostWav.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlanhost {

enum class HostMode {
    StartUp,  // load the library, call the entry point as hosts of two kinds, check the start-up
    Info,     // print what the effect declares
    Process,  // run a sound file through the effect
    MakeDemo, // write the synthesised drum loop
    Check,    // run one of the host checks; the exit code tells the result
    Editor,   // open the effect's editor in an X11 window of its own and check it
};

// A parameter set by name (its host name) or by index, to a normalized value.
struct ParamSetting {
    std::string name; // empty when set by index
    int index = -1;
    double value = 0.0;
};

struct HostOptions {
    bool help = false; // --help: print the help and do nothing else
    HostMode mode = HostMode::StartUp;
    std::string check; // Check: "info", "blocksizes", "precision", "latency", "iochanged", "chunk",
                       // "arrangement" or "all"
    std::string library;
    // Start-up
    std::string sharedData, uiScale, expect = "load";
    // Stored settings the library finds in the settings folders: per-user items of the plug-in's
    // own store and of the maker-level store (name, text).
    std::vector<std::pair<std::string, std::string>> settings, makerSettings;
    // Process
    std::string input, output;
    int blockSize = 512;
    bool doublePrecision = false;
    WavFormat outputFormat = WavFormat::Float32;
    std::vector<ParamSetting> params;
    std::string program; // an index (digits) or a program name; empty: none selected
    std::string loadChunk, saveChunk;
    bool bankChunk = false; // chunks are banks rather than presets
    bool arrange = false;   // ask for a speaker arrangement of the file's channels
    // The host as the effect sees it
    std::string hostProduct = "orlan-host", hostVendor = "Tarmilo";
    int32_t hostVersion = 2400;
    bool offline = false;
    double tempo = 120.0;
    // MakeDemo
    std::string demoFile;
    uint64_t seed = 1;
    double seconds = 4.0;
    double sampleRate = 44100.0;
    // Editor
    double idleHz = 30.0; // effEditIdle calls per second; 0: none
    int cycles = 1;       // open and close this many times
    // Check
    std::string expectInfo;                // "key=value,..." for the info check
    std::string ioChangeParam = "Oversmp"; // the parameter whose change alters the latency
    int checkFrames = 8192;                // the length of the checks' test signal
};

// Reads the arguments (without the program name) into options. Answers an empty text on success,
// otherwise what is wrong with the command line.
std::string parseHostOptions(const std::vector<std::string>& args, HostOptions& options);

// The host as the options make it appear to the effect.
HostSettings hostSettingsOf(const HostOptions& options);

// The text of --help.
const char* hostHelpText();

} // namespace orlanhost
