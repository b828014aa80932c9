/*
 * Turns the command line of orlan-host into a HostOptions and holds the help text.
 * parseHostOptions walks the arguments once from left to right, with the options that take values
 * moving the same index on, and stops at the first mistake with a message. Rules that tie several
 * options together are tested after the walk, so they hold in whatever order the options came.
 * Values go straight into the caller's options, so those read before a mistake stay there.
 * hostSettingsOf then picks out what the host shows to the effect.
 */
#include "HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace orlanhost {

namespace {

// Whole-text numbers: no blanks, no trailing characters, within the range.
bool parseInteger(const std::string& text, long long low, long long high, long long& value) {
    // strtoll would skip a leading blank by itself, so it is refused here. An empty text must be
    // refused too: nothing would be read, end would stand at the terminator and the text would
    // pass as 0.
    if (text.empty() || text[0] == ' ') return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // For "12x" end stops at the x and the text is refused; twenty nines overflow and set errno.
    // value is written only after all tests, so the caller's variable keeps its content on
    // failure.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// The same rules as parseInteger for a decimal number, with both ends of the range included.
// Exponents are read as well: "5e-1" gives 0.5. Callers pass fields of the options directly, which
// works because value is untouched on failure and the default stays.
bool parseNumber(const std::string& text, double low, double high, double& value) {
    if (text.empty() || text[0] == ' ') return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". A NaN would pass both range tests, since each comparison
    // with it is false, so isfinite has to refuse it.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Decides whether the key of --param is an index. A sign is not a digit, so "-1" is taken as a
// name, and an empty text is no number.
bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The names that may follow "--check-". The name found is stored as text in options.check, so a
// new check needs its entry here before the command line takes it.
const char* const kChecks[] = {"info",      "blocksizes", "precision",   "latency",
                               "iochanged", "chunk",      "arrangement", "all"};

} // namespace

std::string parseHostOptions(const std::vector<std::string>& args, HostOptions& options) {
    bool modeGiven = false;
    // Takes one mode option per command line. The flag is needed because options.mode starts as
    // StartUp and cannot tell whether a mode was given; it also refuses the same mode option
    // twice.
    auto setMode = [&](HostMode mode) {
        if (modeGiven) return false;
        modeGiven = true;
        options.mode = mode;
        return true;
    };
    const size_t count = args.size();
    // value() moves i on as well, so the value of an option is not looked at as an argument of its
    // own. A value that begins with '-' is taken as it stands: "--host-product --offline" names
    // the product "--offline" and leaves the offline flag alone.
    for (size_t i = 0; i < count; ++i) {
        const std::string& arg = args[i];
        // The value of an option that takes one; null when it is missing.
        auto value = [&]() -> const std::string* { return i + 1 < count ? &args[++i] : nullptr; };
        // Points into args, or is null when the value is missing. Branches test it before they
        // read it, and || stops at a null, so the order of the tests in those conditions matters.
        const std::string* text = nullptr;
        long long integer = 0;
        if (arg == "--help") {
            // Ends the walk at once: arguments after --help are not looked at and the library is
            // not asked for. A mistake before it is still reported.
            options.help = true;
            return "";
        } else if (arg == "--info") {
            if (!setMode(HostMode::Info)) return "more than one of --info, --process, --make-demo, --check-*";
        } else if (arg == "--process") {
            if (!setMode(HostMode::Process))
                return "more than one of --info, --process, --make-demo, --check-*";
            // Two statements fix the order, input first and output second; the second value is
            // fetched only when the first was there.
            const std::string* in = value();
            const std::string* out = in ? value() : nullptr;
            if (!in || !out || in->empty() || out->empty())
                return "--process needs an input and an output file";
            options.input = *in;
            options.output = *out;
        } else if (arg == "--editor") {
            if (!setMode(HostMode::Editor))
                return "more than one of --info, --process, --make-demo, --check-*, --editor";
        } else if (arg == "--idle-hz") {
            // 0 is within the range and means that no idle calls are sent.
            if (!(text = value()) || !parseInteger(*text, 0, 1000, integer))
                return "--idle-hz needs a rate from 0 to 1000";
            options.idleHz = double(integer);
        } else if (arg == "--cycles") {
            if (!(text = value()) || !parseInteger(*text, 1, 100000, integer))
                return "--cycles needs a count from 1 to 100000";
            options.cycles = int(integer);
        } else if (arg == "--make-demo") {
            if (!setMode(HostMode::MakeDemo))
                return "more than one of --info, --process, --make-demo, --check-*";
            if (!(text = value()) || text->empty()) return "--make-demo needs a file";
            options.demoFile = *text;
        } else if (arg.rfind("--check-", 0) == 0) {
            // Drops the eight characters of "--check-": "--check-latency" gives "latency". The
            // rfind from position 0 above can match only at the start of the argument, so it tests
            // for the prefix. "--check-" alone leaves an empty name, which the table does not
            // hold.
            const std::string name = arg.substr(8);
            bool known = false;
            // name is a std::string, so == compares the characters and not the pointers.
            for (const char* check : kChecks) known = known || name == check;
            if (!known) return "unknown check " + arg;
            if (!setMode(HostMode::Check))
                return "more than one of --info, --process, --make-demo, --check-*";
            options.check = name;
        } else if (arg == "--shared-data") {
            // An empty text is accepted and means the same as leaving the option out, since
            // HostLibrary::prepare copies nothing for it.
            if (!(text = value())) return "--shared-data needs a file";
            options.sharedData = *text;
        } else if (arg == "--ui-scale") {
            if (!(text = value()) || text->empty()) return "--ui-scale needs a text";
            options.uiScale = *text;
        } else if (arg == "--setting" || arg == "--maker-setting") {
            text = value();
            // The first '=' divides name and text, so the text may hold more of them: "a=b=c"
            // stores "b=c" under "a". A missing value is turned into npos and fails the next test
            // together with a text without '='.
            const size_t equals = text ? text->find('=') : std::string::npos;
            // Refuses an empty name and a '/' inside the name, while the text may hold slashes: in
            // "path=/tmp" the slash at 5 lies behind the '=' at 4 and passes, in "a/b=1" it lies
            // at 1, before the '=' at 3. Without a slash find answers npos, which is not below
            // equals. text is not null here, because a null has already left equals at npos.
            if (equals == std::string::npos || equals == 0 || text->find('/') < equals)
                return arg + " needs NAME=TEXT";
            (arg == "--setting" ? options.settings : options.makerSettings)
                .emplace_back(text->substr(0, equals), text->substr(equals + 1));
        } else if (arg == "--expect") {
            if (!(text = value())) return "--expect needs a mode";
            // The default "load" may be given explicitly; the test after the walk treats it as if
            // --expect were absent.
            if (*text != "load" && *text != "no-description" && *text != "no-sse2" &&
                *text != "duplicate-tag")
                return "--expect takes load, no-description, no-sse2 or duplicate-tag";
            options.expect = *text;
        } else if (arg == "--block") {
            // 1 << 20 is 1048576, the limit the message names, and keeps the conversion to int
            // exact.
            if (!(text = value()) || !parseInteger(*text, 1, 1 << 20, integer))
                return "--block needs a block size from 1 to 1048576";
            options.blockSize = int(integer);
        } else if (arg == "--precision") {
            if (!(text = value()) || (*text != "float" && *text != "double"))
                return "--precision takes float or double";
            options.doublePrecision = *text == "double";
        } else if (arg == "--format") {
            if (!(text = value()) || !parseWavFormat(*text, options.outputFormat))
                return "--format takes pcm16, pcm24, float or double";
        } else if (arg == "--param") {
            if (!(text = value())) return "--param needs NAME=VALUE or INDEX=VALUE";
            // The last '=' divides here, unlike in --setting, because the value is a number and
            // cannot hold one while a parameter name might: "a=b=0.5" sets the parameter "a=b" to
            // 0.5.
            const size_t equals = text->rfind('=');
            if (equals == std::string::npos || equals == 0) return "--param needs NAME=VALUE or INDEX=VALUE";
            // Exactly one of the two ways is filled in: the name stays empty for an index, and the
            // index stays at -1 for a name. processFile tells them apart by the empty name.
            ParamSetting setting;
            const std::string key = text->substr(0, equals);
            // A key of digits alone is an index, so "12=0.5" sets parameter 12 even if some
            // parameter is named "12".
            if (isDigits(key)) {
                // Only a rough limit, which also catches digits that overflow. Whether the effect
                // has a parameter of that index can be tested only once it exists, which
                // processFile does.
                if (!parseInteger(key, 0, 1 << 20, integer)) return "--param: bad index " + key;
                setting.index = int(integer);
            } else {
                setting.name = key;
            }
            // An empty text after the '=' is refused by parseNumber, so "Name=" does not silently
            // set 0.
            if (!parseNumber(text->substr(equals + 1), 0.0, 1.0, setting.value))
                return "--param " + key + ": the value is a normalized value from 0 to 1";
            // The order of the command line is kept and repeats are not merged; processFile
            // applies them one after the other, so the last value for a parameter stands.
            options.params.push_back(setting);
        } else if (arg == "--program") {
            if (!(text = value()) || text->empty()) return "--program needs an index or a name";
            // Kept as text, because a name can be looked up only in the effect; processFile
            // decides between index and name.
            options.program = *text;
        } else if (arg == "--load-chunk") {
            if (!(text = value()) || text->empty()) return "--load-chunk needs a file";
            options.loadChunk = *text;
        } else if (arg == "--save-chunk") {
            if (!(text = value()) || text->empty()) return "--save-chunk needs a file";
            options.saveChunk = *text;
        } else if (arg == "--chunk") {
            if (!(text = value()) || (*text != "preset" && *text != "bank"))
                return "--chunk takes preset or bank";
            // One flag for both directions: it tells the kind of the chunk that is loaded and of
            // the one that is saved.
            options.bankChunk = *text == "bank";
        } else if (arg == "--host-product") {
            // Only a missing value is refused. An empty text is a valid choice, which the help
            // gives as no product name; the vendor below works alike.
            if (!(text = value())) return "--host-product needs a text";
            options.hostProduct = *text;
        } else if (arg == "--host-vendor") {
            if (!(text = value())) return "--host-vendor needs a text";
            options.hostVendor = *text;
        } else if (arg == "--host-version") {
            // The upper limit makes the conversion to int32_t exact, and 0 is allowed as a
            // version.
            if (!(text = value()) || !parseInteger(*text, 0, INT32_MAX, integer))
                return "--host-version needs a version number";
            options.hostVersion = int32_t(integer);
        } else if (arg == "--arrange") {
            options.arrange = true;
        } else if (arg == "--offline") {
            options.offline = true;
        } else if (arg == "--tempo") {
            if (!(text = value()) || !parseNumber(*text, 1.0, 999.0, options.tempo))
                return "--tempo needs beats per minute from 1 to 999";
        } else if (arg == "--seed") {
            // parseInteger works in long long, so seeds run from 0 to INT64_MAX, half the range of
            // the uint64_t they are stored in.
            if (!(text = value()) || !parseInteger(*text, 0, INT64_MAX, integer))
                return "--seed needs a whole number";
            options.seed = uint64_t(integer);
        } else if (arg == "--seconds") {
            if (!(text = value()) || !parseNumber(*text, 0.01, 600.0, options.seconds))
                return "--seconds needs a length from 0.01 to 600";
        } else if (arg == "--rate") {
            if (!(text = value()) || !parseNumber(*text, 8000.0, 384000.0, options.sampleRate))
                return "--rate needs a sample rate from 8000 to 384000";
        } else if (arg == "--expect-info") {
            // Only the presence of an '=' is tested here; the list is kept as one text, without a
            // look at its keys or at the other pairs.
            if (!(text = value()) || text->find('=') == std::string::npos)
                return "--expect-info needs KEY=VALUE[,KEY=VALUE...]";
            options.expectInfo = *text;
        } else if (arg == "--iochange-param") {
            if (!(text = value()) || text->empty()) return "--iochange-param needs a parameter name";
            options.ioChangeParam = *text;
        } else if (arg == "--frames") {
            // 1 << 24 is 16777216, so the length fits an int.
            if (!(text = value()) || !parseInteger(*text, 1, 1 << 24, integer))
                return "--frames needs a length from 1 to 16777216";
            options.checkFrames = int(integer);
        } else if (!arg.empty() && arg[0] != '-' && options.library.empty()) {
            // The first argument that is neither an option nor the value of one. It may stand
            // anywhere among the options; a second one finds the field filled and goes on to the
            // error below.
            options.library = arg;
        } else {
            // A lone "-" counts as an unknown option, so it cannot stand for a library.
            return arg.empty() || arg[0] != '-' ? "more than one library given" : "unknown option " + arg;
        }
    }
    // Tested after the walk, since the library may come before or after the mode option.
    // --make-demo is the one mode that works without a library; start-up, the mode in force when
    // none is given, needs one too.
    if (options.mode == HostMode::MakeDemo) {
        if (!options.library.empty()) return "--make-demo takes no library";
    } else if (options.library.empty()) {
        return "no library given";
    }
    // The field starts as "load", so any other text shows that --expect asked for a probe build's
    // result.
    if (options.mode != HostMode::StartUp && options.expect != "load")
        return "--expect belongs to the start-up checks";
    // Only the mode is looked at and not the name of the check, so --check-all, which the help
    // describes as running the info check too, can carry the list.
    if (options.mode != HostMode::Check && !options.expectInfo.empty())
        return "--expect-info belongs to --check-info";
    return "";
}

// Answers a string literal, which lives as long as the program and must not be freed. The defaults
// and ranges in it are typed by hand: a change to HostOptions or to the limits in
// parseHostOptions, such as the block size of 512 or the 8192 frames, has to be made here as well.
const char* hostHelpText() {
    // A raw string: line breaks and blanks are printed as they stand, so continued lines carry no
    // indentation of the code. The text must not contain a closing parenthesis directly followed
    // by a double quote, which would end it.
    return R"(usage: orlan-host [OPTIONS] LIBRARY           start-up checks
       orlan-host --info [OPTIONS] LIBRARY    what the effect declares
       orlan-host --process IN OUT [OPTIONS] LIBRARY
       orlan-host --make-demo FILE [--seed N] [--seconds S] [--rate HZ]
       orlan-host --check-NAME [OPTIONS] LIBRARY
       orlan-host --editor [--idle-hz N] [--cycles N] [OPTIONS] LIBRARY

A VST 2.4 host for the plug-in library LIBRARY (OrlanCompressor.so). The library is copied into a
fresh folder under /tmp and loaded there with dlopen; the per-user and all-users settings folders
point to empty folders beside it, so real settings are never read or written. Exit code 0: done,
every check passed; 1: a check failed or the effect could not be made; 2: a usage or file error;
77: what needs an X display (--editor, the filter mode of --check-iochanged) found none.

Start-up checks (no mode option): calls VSTPluginMain as a host that answers version 0 (no effect
may be made) and as a VST 2.4 host, checks what the start-up did, unloads the library, and checks
that the library never called the host's own exported adler32.
  --shared-data FILE   put FILE beside the library as "SharedData.xml" (for a probe build)
  --ui-scale TEXT      store the per-user item "ui-scale" with TEXT first
  --expect MODE        load (default), no-description, no-sse2 or duplicate-tag (probe builds)
In every mode that loads the library:
  --setting NAME=TEXT  store the per-user item NAME of the plug-in's own store with TEXT first
                       (e.g. lp-oversampling-enable=1, integration-time=300); repeatable
  --maker-setting NAME=TEXT  the same in the maker-level store (e.g. force-2ch=1,
                       vst-func-sync=1, oversampling-level=2)

--info prints what the effect declares: magic, flags (hex), numParams, numPrograms, numInputs,
numOutputs, uniqueID, version, the VST version, initialDelay after a resume at 44100 Hz, its names,
category and vendor version, the parameter names with their display texts, and the program names.

--process IN OUT runs the sound file IN (any format libsndfile reads) through the effect and
writes the WAV file OUT. The host acts as a real one: effOpen, sample rate, block size, process
precision, then the state (--load-chunk, --program, --param in this order), a resume, processing in
blocks, suspend and effClose. The host passes as many buffers as the effect declares inputs and
outputs: inputs beyond the file's channels get silence, outputs beyond them are dropped. With
--arrange it first asks for a speaker arrangement of the file's channels (effSetSpeakerArrangement)
and, when the effect takes it, passes that many buffers. After the resume the host first runs one block of
silence, which carries the state into the effect's processing. Whenever the effect reports that
its I/O changed (audioMasterIOChanged), the host suspends and resumes it after that block and
re-reads initialDelay, as hosts do; the notices are counted and reported. OUT is delay-compensated: the host processes initialDelay samples of silence
beyond the end and drops the first initialDelay samples of output. It prints the latency, the
input and output levels (peak and RMS in dBFS; a full-scale sine has an RMS of -3.0 dBFS) and the
gain reduction: the gain from input to output in 10 ms windows whose input is above -60 dBFS, and
how far each window's gain lies below the largest one (the maximum and the mean).
  --block N            host block size (default 512; the effect cuts blocks into chunks of 512)
  --precision P        float (processReplacing, default) or double (processDoubleReplacing)
  --param NAME=V       set a parameter by its name (effGetParamName) or INDEX=V by its index to
                       the normalized value V (0 to 1) with setParameter; repeatable
  --program P          select the program P, an index or a name (effSetProgram)
  --load-chunk FILE    restore a state chunk (effSetChunk) before the program and parameters
  --save-chunk FILE    save the state chunk (effGetChunk) after processing
  --chunk KIND         preset (default) or bank: the kind of chunk loaded and saved
  --format F           OUT's samples: float (default), double, pcm24 or pcm16
  --arrange            ask for a speaker arrangement of the file's channels

The host as the effect sees it (every mode that makes an effect):
  --host-version N     the answer to audioMasterVersion (default 2400)
  --host-product TEXT  the answer to audioMasterGetProductString (default "orlan-host"; "" none)
  --host-vendor TEXT   the answer to audioMasterGetVendorString (default "Tarmilo"; "" none)
  --offline            report the offline process level (audioMasterGetCurrentProcessLevel)
  --tempo BPM          the tempo in the VstTimeInfo of audioMasterGetTime (default 120)
The host answers audioMasterGetTime with a VstTimeInfo (sample position, rate, tempo, 4/4,
playing), audioMasterGetSampleRate and GetBlockSize with its settings, and counts automation,
edit gestures, display updates and IOChanged notices.

--editor opens the effect's editor as a Linux host does, on the X display of DISPLAY: a top-level
window of the size effEditGetRect gives, effEditOpen with its id, effEditIdle at the idle rate, a
tone through the effect so that the meters move, then effEditClose. It checks that a mapped child
window of the editor's size appears and is drawn, that a pointer drag made with XTest on the
threshold knob raises the threshold the host reads back (getParameter) as one edit gesture
(audioMasterBeginEdit, audioMasterEndEdit), that Presets, Routing and Setup each open a top level
inside the screen, transient for the host's window, that none of them stays viewable while the host
unmaps its window without effEditClose and that they come back when it maps it again, and that
closing leaves no child window and none of those top levels. Over all the
cycles the process's open descriptors and the display's windows must be back to where they
started, and the library must not own the clipboard. It prints the time from effEditOpen to the
first frame, the idle calls it sent and the resident memory growth; with more than one cycle also
each later open's wall and thread CPU time (smallest, median, largest), and the share of a core the
idle calls take in the last open, where the main window is alone.
  --idle-hz N          effEditIdle calls per second (default 30); 0 sends none: the host then
                       calls effGetProgram every 20 ms, which pumps the editor as well
  --cycles N           open and close N times (default 1); the knob drag is checked in the first
  --seconds S          how long the first open runs after the drag, and the last of several,
                       meters moving (default 4), for the user-interface thread's CPU time

--make-demo FILE writes a synthesised drum loop (kick, snare, hi-hats with noise from a fixed seed;
120 beats per minute) as a 32-bit float stereo WAV file, peaking at -1 dBFS.
  --seed N             the noise generator's seed (default 1)
  --seconds S          the length (default 4)
  --rate HZ            the sample rate (default 44100)

Checks (exit code 0 when every check passes):
  --check-info         the declared values; --expect-info KEY=VALUE,... compares them with the
                       keys of --info (flags, numParams, numPrograms, numInputs, numOutputs,
                       uniqueID, version, vstVersion, ...); the magic is always checked
  --check-blocksizes   double-precision output is identical for host blocks of 1, 7, 512, 513,
                       1000 and 4096 samples
  --check-precision    the float and double entry points agree to float precision
  --check-latency      an impulse comes out at initialDelay
  --check-iochanged    changing the parameter --iochange-param (default Oversmp) while playing
                       sends exactly one IOChanged when it changes the latency and none when it
                       keeps it, and the next resume reports the initialDelay that an effect made
                       with the new value reports. Then the filter mode (a per-user setting that
                       only the editor switches) is switched in the editor's Setup dialog with XTest
                       clicks on the X display of DISPLAY while the host plays, 8 times and 4 times
                       a quick pair there and back: linear phase delays more than minimum phase,
                       every switch brings its mode's initialDelay, each block tells every change of
                       the initialDelay with exactly one IOChanged (the record already holding it)
                       and sends none otherwise, and the next resume reports the mode in force's
                       initialDelay. Without a display that part is not checked: exit code 77 when
                       the rest passed
  --check-chunk        a preset chunk and a bank chunk restored into a second instance give the
                       same parameters (display texts; normalized values, but for stepped
                       parameters set between their steps), the same chunk back and identical
                       audio; damaged chunks and the other kind are refused, the 16-byte host
                       header alone is taken and changes nothing. Identical audio needs the
                       anti-denormal noise off (--maker-setting denorm-enable=0): its seeds follow
                       the work each instance did
  --check-arrangement  the speaker arrangements 2/2, 1/2, 1/1, 4/4 and 2/4 (in/out): each one the
                       effect takes shows in its record, with one I/O change notice, and is played
                       with exactly that many buffers, each array of channel pointers ending at a
                       guard page
  --check-all          all of the above
  --frames N           the length of the checks' test signal (default 8192)
--param and the host and setting options apply to every effect of a check (the parameters are set
and carried into the effect with a block of silence before the check's own work).
The host first makes one effect, which starts the library; each effect of a check is then made in
a child process of its own, so that every instance starts from the same process-wide state (the
seeds of the effect's noise generators among it) and a crash shows as a failed check.
)";
}

// Copies only what the effect can ask the host about itself. The sample rate and block size are
// not among it: processFile hands them to HostEffect::create separately, since there the rate
// comes from the sound file and not from --rate.
HostSettings hostSettingsOf(const HostOptions& options) {
    HostSettings settings;
    settings.version = options.hostVersion;
    settings.product = options.hostProduct;
    settings.vendor = options.hostVendor;
    settings.offline = options.offline;
    settings.tempo = options.tempo;
    return settings;
}

} // namespace orlanhost
