// The project's VST 2.4 host: loads the plug-in library as a host does and checks its start-up,
// prints what its effect declares, runs sound files through it, writes a synthesised drum loop,
// and runs the host-side checks of the effect (tools/host). `orlan-host --help` describes every
// mode. Exits 0 when every check passes, 1 when one fails, 2 on a usage or set-up error, 77 when a
// part that needs an X display (the editor, the filter mode of --check-iochanged) found none.
//
// The start-up checks (no mode option):
//
//   orlan-host [--shared-data FILE] [--ui-scale TEXT]
//              [--expect load|no-description|no-sse2|duplicate-tag] LIBRARY
//
// call the library's entry point with a host that does not know VST 2 and with a VST 2.4 host,
// report what the library's start-up did, unload the library and check what was expected.
// The library is copied into a fresh folder under /tmp, with FILE beside it as "SharedData.xml"
// when given (the name the start-up loads the shared tree from, looked for next to the library when
// the library carries no such resource). The per-user and all-users settings folders are set to
// empty folders there, so the real ones are never read or written; with --ui-scale the per-user
// folder holds the item "ui-scale" with TEXT, which the start-up reads (a compressed data block).
// A probe build of the library (orlan-probe.h) also reports what its start-up loaded and can be
// made to fail; the product library is observed through its answers and the fatal-error text on
// the standard error stream.
//
// Like many hosts, this one carries its own copy of a common library function, zlib's adler32,
// and exports it (it is linked with -rdynamic). The library must keep to its own copy: every run
// checks that the host's adler32 was never called from loading to unloading the library.
#include "host/HostChecks.h"
#include "host/HostDrums.h"
#include "host/HostEditor.h"
#include "host/HostEffect.h"
#include "host/HostInfo.h"
#include "host/HostLibrary.h"
#include "host/HostOptions.h"
#include "host/HostProcess.h"
#include "host/HostWav.h"
#include "orlan-probe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The host's own adler32, exported under zlib's name and with its signature; it counts its calls.
namespace {
long g_hostAdler32Calls = 0;
}

extern "C" __attribute__((visibility("default"))) unsigned long
adler32(unsigned long adler, const unsigned char* bytes, unsigned int length) {
    ++g_hostAdler32Calls;
    if (!bytes) return 1;
    unsigned long a = adler & 0xFFFF, b = (adler >> 16) & 0xFFFF;
    for (unsigned int i = 0; i < length; ++i) {
        a = (a + bytes[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

namespace {

using namespace orlanhost;
using tml::AEffect;
constexpr int32_t kAudioMasterVersion = tml::audioMasterVersion;

// What the library asked the host during one entry call, and the version it is answered.
struct EntryRecord {
    intptr_t version = 0;
    std::vector<int32_t> opcodes;
};
EntryRecord g_host;

intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    g_host.opcodes.push_back(opcode);
    return opcode == kAudioMasterVersion ? g_host.version : 0;
}

int g_failures = 0;

// Closes an effect (the effect deletes itself); nothing for null.
void closeEffect(AEffect*& effect) {
    if (!effect) return;
    effect->dispatcher(effect, tml::effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
}

void check(bool ok, const std::string& what) {
    std::printf("  %-66s %s\n", what.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++g_failures;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void appendInt32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A per-user data item holding one string: a compressed data block (identifier 'dstr', the data
// size, the Adler-32 checksum of that size, a zlib stream) of the string in the stream encoding
// (its byte count, then its UTF-8 bytes). The zlib stream keeps the data in one stored block.
std::string stringItemBytes(const std::string& text) {
    std::string data;
    appendInt32(data, uint32_t(text.size()));
    data += text;
    std::string item = "dstr";
    std::string size;
    appendInt32(size, uint32_t(data.size()));
    item += size;
    appendInt32(item, uint32_t(adler32(1, reinterpret_cast<const unsigned char*>(size.data()), 4)));
    item += "\x78\x01\x01";
    const uint16_t length = uint16_t(data.size()), inverse = uint16_t(~length);
    for (const uint16_t half : {length, inverse}) {
        item += char(half & 0xFF);
        item += char(half >> 8);
    }
    item += data;
    const uint32_t check = uint32_t(adler32(1, reinterpret_cast<const unsigned char*>(data.data()), length));
    for (int shift = 24; shift >= 0; shift -= 8) item += char((check >> shift) & 0xFF);
    return item;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out.flush());
}

// Stores the --setting and --maker-setting items in the work folder's per-user settings folder.
bool storeSettings(const HostLibrary& library, const HostOptions& options) {
    const std::string maker = library.userConfigFolder() + "/Tarmilo/Audio Plug-Ins/";
    for (const bool own : {true, false}) {
        for (const auto& [name, text] : own ? options.settings : options.makerSettings) {
            if (!writeFile(maker + (own ? "Orlan Compressor/" : "") + name, stringItemBytes(text))) {
                std::fprintf(stderr, "orlan-host: cannot store the setting %s\n", name.c_str());
                return false;
            }
        }
    }
    return true;
}

// Runs the entry point with the host answering version, with the standard error stream caught in a
// file; returns what was written there.
std::string callEntry(PluginMain main, intptr_t version, AEffect*& effect, const std::string& errFile) {
    g_host = EntryRecord();
    g_host.version = version;
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int caught = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || caught < 0) {
        std::fprintf(stderr, "orlan-host: cannot catch the standard error stream\n");
        std::exit(2);
    }
    ::dup2(caught, 2);
    ::close(caught);
    effect = main(&hostCallback);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return readFile(errFile);
}

void printIndented(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::printf("    %s\n", line.c_str());
    }
}

// The start-up checks; see the head of this file.
int startUpChecks(const HostOptions& options) {
    const std::string& library = options.library;
    const std::string& uiScale = options.uiScale;
    const std::string& sharedData = options.sharedData;
    const std::string& expect = options.expect;
    HostLibrary host;
    std::string error;
    if (!host.prepare(library, sharedData, error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return 2;
    }
    const std::string work = host.workFolder();
    if (!storeSettings(host, options)) return 2;
    if (!uiScale.empty() &&
        !writeFile(host.userConfigFolder() + "/Tarmilo/Audio Plug-Ins/Orlan Compressor/ui-scale",
                   stringItemBytes(uiScale))) {
        std::fprintf(stderr, "orlan-host: cannot store the ui-scale item\n");
        return 2;
    }
    const std::string logFile = work + "/log.txt";
    const std::string errFile = work + "/stderr.txt";

    std::printf("%s\n", library.c_str());
    check(::dlsym(RTLD_DEFAULT, "adler32") == reinterpret_cast<void*>(&adler32),
          "the host exports its own adler32");
    g_hostAdler32Calls = 0;
    if (!host.load(error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return 2;
    }
    const PluginMain main = host.entry();
    check(main != nullptr, "VSTPluginMain is exported");
    if (!main) return 1;

    auto setLogFile = reinterpret_cast<OrlanProbeSetLogFile>(host.symbol("orlanProbeSetLogFile"));
    auto failProcessorCheck =
        reinterpret_cast<OrlanProbeFailProcessorCheck>(host.symbol("orlanProbeFailProcessorCheck"));
    auto addDuplicateClassTag =
        reinterpret_cast<OrlanProbeAddDuplicateClassTag>(host.symbol("orlanProbeAddDuplicateClassTag"));
    auto getState = reinterpret_cast<OrlanProbeGetState>(host.symbol("orlanProbeGetState"));
    const bool probe = setLogFile && failProcessorCheck && addDuplicateClassTag && getState;
    std::printf("  %s library\n", probe ? "probe build of the" : "product");
    if (!probe && (expect == "no-sse2" || expect == "duplicate-tag")) {
        std::fprintf(stderr, "orlan-host: --expect %s needs a probe build of the library\n", expect.c_str());
        return 2;
    }
    if (probe) {
        setLogFile(logFile.c_str());
        if (expect == "no-sse2") failProcessorCheck();
        if (expect == "duplicate-tag") addDuplicateClassTag();
    }
    auto state = std::make_unique<OrlanProbeState>();

    // A host that does not know VST 2: no effect, and nothing but the version question.
    AEffect* effect = nullptr;
    std::string errors = callEntry(main, 0, effect, errFile);
    check(effect == nullptr, "version 0: no effect");
    check(g_host.opcodes == std::vector<int32_t>{kAudioMasterVersion},
          "version 0: the host is asked its version only");
    check(errors.empty(), "version 0: nothing shown");
    if (probe) {
        getState(state.get());
        check(!state->attached && !state->applicationExists && state->classTags == 0 &&
                  state->sharedObjects == -1 && state->errorWindows == 0,
              "version 0: the start-up has not run");
    }

    // A VST 2.4 host: the start-up runs once; with the shared description the answer is an effect,
    // which the host closes again. Without it the effect's initialisation fails and shows its error.
    const bool failing = expect == "no-sse2" || expect == "duplicate-tag";
    const bool noDescription = expect == "no-description";
    const bool makesEffect = !failing && !noDescription;
    const std::string shown = callEntry(main, 2400, effect, errFile);
    check((effect != nullptr) == makesEffect,
          makesEffect ? "version 2400: an effect" : "version 2400: no effect");
    if (effect) check(effect->magic == tml::kEffectMagic, "  its record carries the magic");
    check(!g_host.opcodes.empty() && g_host.opcodes[0] == kAudioMasterVersion,
          "version 2400: the host is asked its version first");
    closeEffect(effect);
    errors = callEntry(main, 2400, effect, errFile);
    check((effect != nullptr) == makesEffect && (makesEffect || failing ? errors.empty() : !errors.empty()),
          "second call: the start-up is not run again");
    closeEffect(effect);

    const char* fatalTitle = "Tarmilo Application Message";
    if (noDescription) {
        check(contains(shown, fatalTitle), "the effect's initialisation error is shown");
    } else if (!failing) {
        check(shown.empty(), "start-up: no fatal error");
    } else {
        check(contains(shown, fatalTitle), "start-up: the fatal-error window is shown");
        if (expect == "no-sse2")
            check(contains(shown, "SSE2 instruction set is required, but is not available on this computer."),
                  "  with the processor message");
        else
            check(contains(shown, "Creator for 'core:object' has already been registered."),
                  "  with the class-tag message");
    }

    if (probe) {
        getState(state.get());
        check(state->attached, "the start-up ran once");
        // The start-up's failure once, or the effect's failed initialisation at both calls.
        check(state->errorWindows == (failing         ? 1
                                      : noDescription ? 2
                                                      : 0),
              failing         ? "the fatal-error window was shown once"
              : noDescription ? "the fatal-error window was shown at each call"
                              : "no fatal-error window was shown");
        if (failing) {
            check(!state->applicationExists, "no application object");
            check(state->sharedObjects == -1, "no shared tree");
            check(state->resources == 0, "no resource known");
            if (expect == "no-sse2") check(state->classTags == 0, "no class tag registered");
        } else {
            check(state->applicationExists, "the application object exists");
            check(state->classTags > 0, "the class tags are registered");
            if (uiScale.empty())
                check(state->uiScale == 1.0, "ui-scale: 1.0 (no stored item)");
            else
                check(state->uiScale == std::strtod(uiScale.c_str(), nullptr),
                      "ui-scale: " + uiScale + " (the stored item)");
            if (expect == "no-description") {
                check(state->sharedObjects == 0, "the shared tree is an empty root");
                const std::string log = readFile(logFile);
                check(contains(log, "Unable to open file") && contains(log, "SharedData.xml"),
                      "the missing shared description is logged");
            } else if (!sharedData.empty()) {
                check(state->sharedObjects > 0, "the shared tree is built from SharedData.xml");
                // A description that fails part-way is only logged: the start-up logs nothing else.
                check(readFile(logFile) == "Initializing application...\r\n",
                      "the shared description built without a logged error");
            }
        }
        std::printf("  What the start-up loaded:\n");
        printIndented(state->report);
    }
    if (!shown.empty()) {
        std::printf("  The fatal-error window showed:\n");
        printIndented(shown);
    }

    // Unloading runs the library's finalisation and static clean-up; afterwards it is gone.
    check(host.unload(), "dlclose");
    check(host.isGone(), "the library is unloaded");
    if (probe) {
        const std::string log = readFile(logFile);
        if (!failing)
            check(contains(log, "Finalizing application..."), "the application object was finalised");
        std::printf("  The library's log:\n");
        printIndented(log);
    }

    check(g_hostAdler32Calls == 0,
          "the library never called the host's adler32 (" + std::to_string(g_hostAdler32Calls) + " calls)");

    std::printf("  %s\n", g_failures ? "FAILED" : "passed");
    return g_failures ? 1 : 0;
}

// Loads the library for the modes that make effects; null with the message printed.
std::unique_ptr<HostLibrary> loadLibrary(const HostOptions& options) {
    auto library = std::make_unique<HostLibrary>();
    std::string error;
    if (!library->prepare(options.library, options.sharedData, error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return nullptr;
    }
    if (!storeSettings(*library, options)) return nullptr;
    if (!library->load(error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return nullptr;
    }
    if (!library->entry()) {
        std::fprintf(stderr, "orlan-host: %s exports no VSTPluginMain\n", options.library.c_str());
        return nullptr;
    }
    return library;
}

int printInfo(const HostOptions& options) {
    auto library = loadLibrary(options);
    if (!library) return 2;
    auto effect = HostEffect::create(library->entry(), hostSettingsOf(options), 44100.0, 512);
    if (!effect) {
        std::printf("%s: the library gives no effect\n", options.library.c_str());
        return 1;
    }
    if (effect->effect()->magic != tml::kEffectMagic) {
        std::printf("%s: the effect record has the magic %s, not VstP\n", options.library.c_str(),
                    fourCharText(effect->effect()->magic).c_str());
        return 1;
    }
    std::printf("%s\n", options.library.c_str());
    for (const auto& [key, value] : describeEffect(*effect))
        std::printf("  %-24s %s\n", key.c_str(), value.c_str());
    return 0;
}

int makeDemo(const HostOptions& options) {
    DrumLoopSettings settings;
    settings.seed = options.seed;
    settings.seconds = options.seconds;
    settings.sampleRate = options.sampleRate;
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(options.demoFile).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    std::string error;
    if (!writeWavFile(options.demoFile, makeDrumLoop(settings), WavFormat::Float32, error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return 2;
    }
    std::printf("wrote %s: a drum loop of %g s, stereo, %g Hz, seed %llu\n", options.demoFile.c_str(),
                options.seconds, options.sampleRate, (unsigned long long)options.seed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HostOptions options;
    const std::string problem = parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (options.help) {
        std::fputs(hostHelpText(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "orlan-host: %s\n(orlan-host --help describes the command line)\n",
                     problem.c_str());
        return 2;
    }
    switch (options.mode) {
    case HostMode::StartUp:
        return startUpChecks(options);
    case HostMode::Info:
        return printInfo(options);
    case HostMode::MakeDemo:
        return makeDemo(options);
    case HostMode::Process: {
        auto library = loadLibrary(options);
        return library ? processFile(library->entry(), options) : 2;
    }
    case HostMode::Editor: {
        auto library = loadLibrary(options);
        return library ? runEditor(*library, options) : 2;
    }
    case HostMode::Check: {
        auto library = loadLibrary(options);
        if (!library) return 2;
        std::printf("%s\n", options.library.c_str());
        bool incomplete = false;
        if (runChecks(library->entry(), options, &incomplete)) return 1;
        return incomplete ? kNoDisplay : 0;
    }
    }
    return 2;
}
