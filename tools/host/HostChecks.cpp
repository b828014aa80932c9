/*
 * Judges a plug-in library by running its effects and printing one ok or FAILED line for each
 * expectation; the failed ones are summed into the result of runChecks. The checks make their
 * effects inside runInChild, and only what the lambda stores in its ChildResult (error, values,
 * bytes, audio) comes back, so the judging is done afterwards in the parent. The child and parent
 * halves of a check therefore share an unwritten layout: values are read by position, and bytes
 * are split at newlines or at a stored length. Errors are looked at first, because the rest of a
 * result is filled in only when the child got that far.
 */
#include "HostChecks.h"

#include "HostChild.h"
#include "HostDrums.h"
#include "HostEditor.h"
#include "HostEffect.h"
#include "HostInfo.h"
#include "HostLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tml;

namespace orlanhost {

namespace {

// Effects are created and the test signal is generated at this one rate, so a delay in samples
// means the same on both sides.
constexpr double kRate = 44100.0;

// Prints a line for each expectation and counts those that fail. The call hands the condition
// back, so a check can return or go on to the next case when later steps need what has just
// failed.
struct Checker {
    int failures = 0;
    bool operator()(bool ok, const std::string& what) {
        std::printf("  %-66s %s\n", what.c_str(), ok ? "ok" : "FAILED");
        if (!ok) ++failures;
        return ok;
    }
    // Information only: it leaves the failure count alone, so a note that explains a fault needs a
    // check beside it to make the run fail.
    void note(const std::string& text) { std::printf("    %s\n", text.c_str()); }
};

// Where two signals first differ and by how much at most.
struct Difference {
    // When this is false the samples were not compared and the other fields keep their zeros, so
    // callers have to test it together with differing.
    bool sameShape = true;
    size_t differing = 0;
    size_t firstChannel = 0, firstFrame = 0;
    // Becomes infinity as soon as one difference is not a number.
    double largest = 0.0;
};

// Goes through channel 0 completely before channel 1, so the first difference is that of the
// lowest channel, not the earliest in time: with differences at channel 0 frame 900 and channel 1
// frame 3 it reports frame 900. The frame count is that of channel 0, so the channels of one Audio
// must be equally long.
Difference compare(const Audio& a, const Audio& b) {
    Difference d;
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames()) {
        d.sameShape = false;
        return d;
    }
    for (size_t c = 0; c < a.channels.size(); ++c) {
        for (size_t i = 0; i < a.frames(); ++i) {
            // In C++ 0.0 == -0.0 is true, so the sign bits are needed to tell the two zeros apart.
            // Such a pair counts as differing although its distance is 0, which is how a report
            // can say "by up to 0".
            const double x = a.channels[c][i], y = b.channels[c][i];
            // Bit-identical: NaN never matches.
            if (x == y && !(x == 0.0 && std::signbit(x) != std::signbit(y))) continue;
            // The increment gives back the old count, so the position is stored for the first
            // difference only.
            if (d.differing++ == 0) {
                d.firstChannel = c;
                d.firstFrame = i;
            }
            // std::max(largest, NaN) would return largest and hide the worst case, so a NaN
            // distance is turned into infinity first.
            d.largest = std::max(d.largest, std::isnan(x - y) ? INFINITY : std::fabs(x - y));
        }
    }
    return d;
}

// Meant for signals already known to differ; two equal ones would read as "0 samples differ".
std::string describe(const Difference& d) {
    if (!d.sameShape) return "the outputs differ in shape";
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples differ, the first at channel %zu frame %zu, by up to %.3g",
                  d.differing, d.firstChannel, d.firstFrame, d.largest);
    return text;
}

// Counts over the channels together, so one frame left unwritten on 8 channels gives 8.
size_t countNaN(const Audio& audio) {
    size_t count = 0;
    for (const auto& channel : audio.channels)
        for (const double sample : channel) count += std::isnan(sample) ? 1 : 0;
    return count;
}

// Resumes, runs one block of silence so that state changes reach the process graph, and
// suspends: what a host does between loading a state and playing.
void settle(HostEffect& effect) {
    // The 8192 frames go through in blocks of the effect's own size: at 512 that makes 16 blocks,
    // about 0.19 s at 44100 Hz. The output is dropped.
    Audio silence;
    silence.resize(size_t(effect.inputs()), 8192);
    effect.resume();
    processInBlocks(effect, silence, {effect.blockSize()});
    effect.suspend();
}

// An effect made in the current (child) process for a check, with the parameters of --param set
// and settled; the error names what failed.
std::unique_ptr<HostEffect> makeEffect(PluginMain entry, const HostOptions& options, int blockSize, bool dbl,
                                       ChildResult& result) {
    // Every failure below leaves its reason in result.error and gives null, so a caller can simply
    // return and the parent finds the message.
    auto effect = HostEffect::create(entry, hostSettingsOf(options), kRate, blockSize);
    if (!effect) {
        result.error = "the library gives no effect";
        return nullptr;
    }
    // Tested before the effect is asked for anything else, because a record without the magic
    // gives no reason to trust its other fields.
    if (effect->effect()->magic != kEffectMagic) {
        result.error = "the effect record has no magic";
        return nullptr;
    }
    // The precision is chosen while the effect is still suspended, before settle below resumes it
    // for the first time.
    if (!effect->setDoublePrecision(dbl)) {
        result.error = std::string("the effect refuses ") + (dbl ? "64" : "32") + "-bit processing";
        return nullptr;
    }
    for (const ParamSetting& setting : options.params) {
        // A setting with an empty name is addressed by its index. A name that is not found gives a
        // negative index, which the range test below catches together with indexes that are too
        // large.
        const int index = setting.name.empty() ? setting.index : effect->findParam(setting.name);
        if (index < 0 || index >= effect->paramCount()) {
            result.error =
                "no parameter " + (setting.name.empty() ? std::to_string(setting.index) : setting.name);
            return nullptr;
        }
        effect->setParam(index, float(setting.value));
    }
    // Without settings this is skipped, so an effect with its default values starts its check
    // without having processed a block.
    if (!options.params.empty()) settle(*effect);
    return effect;
}

// Runs in through a resumed effect in the block pattern and suspends it; unwritten output samples
// (left NaN) are an error.
Audio run(HostEffect& effect, const Audio& in, const std::vector<int>& pattern, ChildResult& result) {
    effect.resume();
    Audio out = processInBlocks(effect, in, pattern);
    effect.suspend();
    // The audio is returned even with the error set; the parent reads the error first and then
    // does not judge the samples.
    if (const size_t nan = countNaN(out))
        result.error = std::to_string(nan) + " output samples left unwritten or not a number";
    return out;
}

// The limit of -100 dB is an amplitude of 0.00001 of full scale. The comparisons need this test
// beside them, since two silent outputs are identical as well.
bool notSilent(const Audio& audio) {
    return measureLevels(audio).peakDb > -100.0;
}

// The child flattens the description into key=value lines, and the parent splits them again and
// judges the list. This needs keys without '=' and keys and values without newlines; a value may
// contain '=', because only the first one splits.
int checkInfo(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("info\n");
    ChildResult result = runInChild([&](ChildResult& own) {
        auto effect = makeEffect(entry, options, 512, false, own);
        if (!effect) return;
        for (const auto& [key, value] : describeEffect(*effect)) {
            const std::string line = key + "=" + value;
            own.bytes.insert(own.bytes.end(), line.begin(), line.end());
            own.bytes.push_back('\n');
        }
    });
    if (!check(result.error.empty(),
               "the effect is made" + (result.error.empty() ? "" : ": " + result.error)))
        return check.failures;
    InfoList info;
    const std::string text(result.bytes.begin(), result.bytes.end());
    // The child ends each line with a newline, so the search for one succeeds for as long as start
    // is inside the text.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start), equals = text.find('=', start);
        // For "magic=VstP" at the start of the text, equals is 5 and end is 10: the key is the 5
        // characters from 0, the value the 10 - 5 - 1 = 4 characters from 6.
        info.emplace_back(text.substr(start, equals - start), text.substr(equals + 1, end - equals - 1));
        start = end + 1;
    }
    // An empty list from compareInfo means that the expectation holds.
    check(compareInfo(info, "magic=VstP").empty(), "magic 'VstP'");
    bool allUTF8 = true;
    for (const auto& [key, value] : info) {
        if (isUTF8(value)) continue;
        allUTF8 = false;
        std::string bytes;
        for (const char c : value) {
            char hexByte[4];
            // The cast to uint8_t comes first because a negative char would widen to a number like
            // ffffffe9. With it the byte prints as " e9", which with the closing zero fills the 4
            // characters of hexByte.
            std::snprintf(hexByte, sizeof hexByte, " %02x", unsigned(uint8_t(c)));
            bytes += hexByte;
        }
        check.note(key + " is not UTF-8:" + bytes);
    }
    check(allUTF8, "every name, parameter text and program name is UTF-8");
    const auto differences = compareInfo(info, options.expectInfo);
    for (const auto& difference : differences) check.note(difference);
    check(differences.empty(), "declared: " + options.expectInfo);
    return check.failures;
}

// Runs one signal through a fresh effect for each pattern and compares the outputs bit for bit, so
// any state that depends on where a block ends shows up.
int checkBlockSizes(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("block sizes (double precision, %d frames)\n", options.checkFrames);
    const Audio in = checkSignal(size_t(options.checkFrames), 8);
    // {512} has to stay first: its output becomes the reference that the messages name. The others
    // are chosen around it: single samples, an odd size, one more than 512, and 1000 both as one
    // block and as 512 and 488.
    const std::vector<std::vector<int>> patterns = {{512}, {1}, {7}, {513}, {1000}, {512, 488}, {4096}};
    Audio reference;
    for (const auto& pattern : patterns) {
        std::string name;
        // The pattern {512, 488} gets the name "512+488".
        for (const int frames : pattern) {
            if (!name.empty()) name += '+';
            name += std::to_string(frames);
        }
        // The effect is created for the longest block it will be given, so {512, 488} makes one
        // for 512 and no block exceeds the announced size.
        const int largest = *std::max_element(pattern.begin(), pattern.end());
        ChildResult result = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, largest, true, own);
            if (effect) own.audio = run(*effect, in, pattern, own);
        });
        if (!check(result.error.empty(),
                   "blocks of " + name + (result.error.empty() ? "" : ": " + result.error)))
            continue;
        // An empty reference marks the first result. Silence is tested only here, because a later
        // output that is identical to a sounding one sounds too.
        if (reference.channels.empty()) {
            reference = result.audio;
            check(notSilent(reference), "  the output carries the signal");
            continue;
        }
        const Difference d = compare(reference, result.audio);
        if (d.differing || !d.sameShape) check.note(describe(d));
        check(d.sameShape && d.differing == 0, "  identical to blocks of 512");
    }
    return check.failures;
}

// Runs the same input through the float and the double path, each in a child of its own, and
// compares the outputs sample by sample. Unlike the block sizes this is a comparison within a
// tolerance, as the float path has to round.
int checkPrecision(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("float and double precision (%d frames)\n", options.checkFrames);
    // Both paths get the same samples: the signal rounded to float.
    Audio in = checkSignal(size_t(options.checkFrames), 8);
    for (auto& channel : in.channels)
        for (double& sample : channel) sample = double(float(sample));
    // Indexed by the bool dbl: 0 holds the float run, 1 the double run.
    ChildResult results[2];
    for (const bool dbl : {false, true}) {
        results[dbl] = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, dbl, own);
            if (effect) own.audio = run(*effect, in, {512}, own);
        });
        check(results[dbl].error.empty(), std::string(dbl ? "processDoubleReplacing" : "processReplacing") +
                                              (results[dbl].error.empty() ? "" : ": " + results[dbl].error));
    }
    // Tested after the loop rather than inside it, so that an error in the float run does not keep
    // the double run from being reported.
    if (!results[0].error.empty() || !results[1].error.empty()) return check.failures;
    const Audio &f = results[0].audio, &d = results[1].audio;
    // The loops below take their limits from f and index d with them, so unequal shapes must not
    // get past this point.
    if (!check(f.channels.size() == d.channels.size() && f.frames() == d.frames(),
               "the outputs have one shape"))
        return check.failures;
    // Float precision: the float output is the double output rounded to float, within one unit
    // in the last place of a float, or 2^-30 (-180 dBFS) where the signal is that quiet.
    size_t outside = 0;
    double largest = 0.0;
    for (size_t c = 0; c < f.channels.size(); ++c) {
        for (size_t i = 0; i < f.frames(); ++i) {
            const double x = f.channels[c][i], y = d.channels[c][i];
            const double error = std::fabs(x - y);
            largest = std::max(largest, error);
            // For y = 0.5 the limit is 0.5 * 2^-23, about 6.0e-8; below |y| = 2^-7 (0.0078) the
            // fixed 2^-30, about 9.3e-10, takes over. Written as a negated <= so that a NaN error,
            // as from two equal infinities, counts as outside.
            if (!(error <= std::max(std::fabs(y) * 0x1.0p-23, 0x1.0p-30))) ++outside;
        }
    }
    char text[96];
    // The largest difference is absolute while the limit grows with the sample, so a loud sample
    // can set the first number without adding to the second.
    std::snprintf(text, sizeof text, "largest difference %.3g; %zu samples beyond one float step", largest,
                  outside);
    check.note(text);
    check(notSilent(d), "the output carries the signal");
    check(outside == 0, "the float output is the double output to float precision");
    return check.failures;
}

// Sends a single sample of 0.5 into all inputs at frame 0 and looks for the loudest sample of each
// output, which has to lie at the delay that the effect reports.
int checkLatency(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("latency\n");
    ChildResult result = runInChild([&](ChildResult& own) {
        auto effect = makeEffect(entry, options, 512, true, own);
        if (!effect) return;
        effect->resume();
        // Asked after resume, since that is the point where an effect takes on a changed latency.
        const int delay = effect->initialDelay();
        Audio impulse;
        // Leaves at least 4096 frames after the expected peak: a delay of 3000 needs 7096 frames
        // even if checkFrames is smaller. Without this a long delay could push the impulse out of
        // the buffer.
        impulse.resize(size_t(effect->inputs()), size_t(std::max(options.checkFrames, delay + 4096)));
        for (auto& channel : impulse.channels) channel[0] = 0.5;
        own.audio = processInBlocks(*effect, impulse, {512});
        effect->suspend();
        own.values = {double(delay)};
        if (countNaN(own.audio)) own.error = "output samples left unwritten or not a number";
    });
    if (!check(result.error.empty(),
               "the impulse is processed" + (result.error.empty() ? "" : ": " + result.error)))
        return check.failures;
    const int delay = int(result.values.at(0));
    check.note("initialDelay " + std::to_string(delay) + " samples");
    check(delay >= 0, "initialDelay is not negative");
    // Output channels that carry the impulse at all; the others are noted.
    size_t sounding = 0, onTime = 0;
    std::string silent;
    for (size_t c = 0; c < result.audio.channels.size(); ++c) {
        const auto& channel = result.audio.channels[c];
        // The comparison by magnitude lets a negative peak win, so -0.4 beats 0.3. Of several
        // equal peaks max_element gives the first.
        const size_t peak =
            size_t(std::max_element(channel.begin(), channel.end(),
                                    [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                   channel.begin());
        // Below the limit that notSilent uses too, the position of the loudest sample says nothing
        // about the delay, so the channel is listed and left out of the count.
        if (amplitudeToDb(std::fabs(channel[peak])) < -100.0) {
            silent += (silent.empty() ? "" : " ") + std::to_string(c);
            continue;
        }
        ++sounding;
        // A negative delay has already failed above; converted to size_t it is a huge number that
        // matches no peak.
        if (peak == size_t(delay))
            ++onTime;
        else
            check.note("channel " + std::to_string(c) + " peaks at " + std::to_string(peak));
    }
    if (!silent.empty()) check.note("output channels without the impulse: " + silent);
    check(sounding > 0, "the impulse comes out");
    // Without the first condition 0 == 0 would pass when no channel carries the impulse.
    check(sounding > 0 && onTime == sounding,
          "the impulse peaks at initialDelay on every channel that carries it");
    return check.failures;
}

// A parameter change that alters the latency is told to the host by exactly one IOChanged, one
// that keeps it by none; the next resume reports the latency that an effect made with the new
// value reports from the start.
int checkIoChanged(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("I/O change (%s)\n", options.ioChangeParam.c_str());
    // The 14 blocks are the 2 + 8 + 4 that the child processes below; more blocks there need a
    // longer signal here.
    const Audio in = checkSignal(size_t(512 * 14), 8);
    ChildResult result = runInChild([&](ChildResult& own) {
        auto effect = makeEffect(entry, options, 512, true, own);
        if (!effect) return;
        const int index = effect->findParam(options.ioChangeParam);
        if (index < 0) {
            own.error = "no parameter " + options.ioChangeParam;
            return;
        }
        Audio out;
        out.resize(size_t(effect->outputs()), in.frames());
        effect->resume();
        const double before = effect->initialDelay();
        size_t offset = 0;
        // The offset lives outside the lambda, so each call goes on in the signal where the last
        // one stopped, also across the suspend and resume.
        auto blocks = [&](int count) {
            for (int k = 0; k < count; ++k, offset += 512) effect->process(in, offset, 512, out);
        };
        blocks(2);
        // The count before the change, read after two blocks so that a notice without any cause
        // would already be in it.
        const double quiet = effect->record().ioChanged;
        // Jumps to the far end of the range: 0.3 goes to 1 and 0.5 goes to 0. The value thus moves
        // by at least half the range, whatever it was.
        const float old = effect->getParam(index), changed = old < 0.5f ? 1.0f : 0.0f;
        effect->setParam(index, changed);
        // Eight blocks, 4096 frames, give the effect time to notice the change and tell the host
        // before the count is read.
        blocks(8);
        const double afterChange = effect->record().ioChanged;
        // The pair makes the effect take on the new latency, which the next line but one reads.
        effect->suspend();
        effect->resume();
        const double after = effect->initialDelay();
        // More blocks after the resume, so that a late or repeated notice would raise the count.
        blocks(4);
        const double finally = effect->record().ioChanged;
        effect->suspend();
        // The parent reads these by position: 0 the delay before, 1 to 2 the notices before and
        // after the change, 3 the delay after the resume, 4 the notices at the end, 5 and 6 the
        // old and the new value.
        own.values = {before, quiet, afterChange, after, finally, old, changed};
        const std::string display = effect->paramDisplay(index);
        own.bytes.assign(display.begin(), display.end());
    });
    if (!check(result.error.empty(), "the effect runs" + (result.error.empty() ? "" : ": " + result.error)))
        return check.failures;
    const auto& v = result.values;
    // A fresh effect with the new value.
    HostOptions fresh = options;
    // Added at the end because makeEffect applies the settings in order, so this one wins over an
    // earlier setting of the same parameter. The index -1 is not used, as the setting has a name.
    fresh.params.push_back({options.ioChangeParam, -1, v[6]});
    ChildResult reference = runInChild([&](ChildResult& own) {
        auto effect = makeEffect(entry, fresh, 512, true, own);
        if (!effect) return;
        effect->resume();
        own.values = {double(effect->initialDelay())};
        effect->suspend();
    });
    if (!check(reference.error.empty(),
               "an effect made with the new value" + (reference.error.empty() ? "" : ": " + reference.error)))
        return check.failures;
    // Whether a notice is due is decided by the two delays the effect reported itself, so the
    // check works for parameters that keep the latency as well.
    const bool latencyChanged = v[3] != v[0];
    char text[200];
    std::snprintf(text, sizeof text, "%s %.3f -> %.3f (%s); initialDelay %d -> %d; %d IOChanged",
                  options.ioChangeParam.c_str(), v[5], v[6],
                  std::string(result.bytes.begin(), result.bytes.end()).c_str(), int(v[0]), int(v[3]),
                  int(v[2] - v[1]));
    check.note(text);
    check(v[1] == 0, "no IOChanged before the change");
    if (latencyChanged)
        check(v[2] - v[1] == 1, "the latency changed: exactly one IOChanged");
    else
        check(v[2] - v[1] == 0, "the latency stayed: no IOChanged");
    check(v[3] == reference.values.at(0),
          "the next resume reports the latency of an effect made with the value (" +
              std::to_string(int(reference.values.at(0))) + ")");
    check(v[4] == v[2], "no further IOChanged after the resume");
    return check.failures;
}

// The filter mode (0 minimum phase, 1 linear phase) the per-user setting gives at the start.
int storedFilterMode(const HostOptions& options) {
    // The last setting with the name decides, so "1" followed by "0" gives 0. Any text other than
    // "1" or "true", or no such setting, means minimum phase.
    int mode = 0;
    for (const auto& [name, text] : options.settings)
        if (name == "lp-oversampling-enable") mode = text == "1" || text == "true" ? 1 : 0;
    return mode;
}

// The filter mode, a per-user setting that only the editor switches (the Setup dialog's
// Oversampling row), switched there with XTest clicks while the effect plays: the latency moves
// with it, every change of the delay is told by exactly one IOChanged (none for a quick pair of
// clicks that is back before a block), and the next resume reports the delay of the mode in
// force. Without an X display the part is not checked, which the exit code tells.
int checkFilterModeSwitches(PluginMain entry, const HostOptions& options, bool& incomplete) {
    Checker check;
    std::printf("I/O change (the filter mode, switched in the editor's Setup dialog)\n");
    // Eight switches and four quick pairs: the mode ends where it began, and so does the setting.
    constexpr int kSwitches = 12;
    // What the child did, in the first of its values.
    constexpr double kRan = 0.0, kNoEditor = 1.0, kNoDisplayToSwitch = 2.0;
    const int startMode = storedFilterMode(options);
    ChildResult result = runInChild([&](ChildResult& own) {
        auto effect = makeEffect(entry, options, 512, true, own);
        if (!effect) return;
        // An effect without an editor cannot be switched; the parent notes this and counts no
        // failure.
        if (!(effect->effect()->flags & effFlagsHasEditor)) {
            own.values = {kNoEditor};
            return;
        }
        effect->resume();
        const FilterModeSwitches run = switchFilterModes(*effect, options, startMode, kSwitches);
        // Reported through values with the error left empty, because a missing display says
        // nothing against the effect. Other outcomes go on to run.error below.
        if (run.exitCode == kNoDisplay) {
            own.values = {kNoDisplayToSwitch};
            return;
        }
        own.error = run.error;
        // Read by position in the parent. The delays of minimum and linear phase lie next to each
        // other at 2 and 3, so that v[2 + mode] is the delay of a mode.
        own.values = {kRan,
                      double(run.switches),
                      double(run.delays[0]),
                      double(run.delays[1]),
                      double(run.blocks),
                      double(run.changes),
                      double(run.mismatches),
                      double(run.unsettled),
                      double(run.endMode),
                      double(run.resumedDelay),
                      double(run.noticesAfterResume)};
        own.bytes.assign(run.firstMismatch.begin(), run.firstMismatch.end());
    });
    if (!check(result.error.empty(), "the filter mode is switched in the editor" +
                                         (result.error.empty() ? "" : ": " + result.error)))
        return check.failures;
    const auto& v = result.values;
    // No editor means there is nothing to check, so incomplete stays as it is, unlike in the case
    // of the missing display below.
    if (v.empty() || v[0] == kNoEditor) {
        check.note("the effect has no editor: no filter mode to switch");
        return check.failures;
    }
    if (v[0] == kNoDisplayToSwitch) {
        check.note("no X display: the filter mode, which only the editor switches, is not checked");
        // Only ever set, not cleared, so the caller has to start with false.
        incomplete = true;
        return check.failures;
    }
    const int endMode = int(v[8]);
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d switches from %s phase, %d blocks: initialDelay %d in minimum and %d in linear phase, "
                  "%d IOChanged",
                  int(v[1]), startMode ? "linear" : "minimum", int(v[4]), int(v[2]), int(v[3]), int(v[5]));
    check.note(text);
    check(v[3] > v[2], "linear phase delays the output more than minimum phase");
    check(v[7] == 0, "every switch brings its mode's initialDelay");
    check(v[6] == 0, "one IOChanged for each change of the initialDelay, none otherwise");
    if (v[6] != 0) check.note(std::string(result.bytes.begin(), result.bytes.end()));
    // With endMode 1 this compares with v[3], the linear delay, with 0 against v[2], the minimum
    // one.
    check(v[9] == v[2 + endMode], "the next resume reports the initialDelay of the mode in force");
    check(v[10] == 0, "no further IOChanged after the resume");
    return check.failures;
}

// The parameters' normalized values and display texts, as the host reads them.
void readParams(HostEffect& effect, ChildResult& own) {
    // Appends one value and one line of text per parameter, in index order, behind what is already
    // in the result. checkChunk relies on that: it puts the chunk and its size there first.
    std::string texts;
    for (int i = 0; i < effect.paramCount(); ++i) {
        own.values.push_back(effect.getParam(i));
        texts += effect.paramDisplay(i) + '\n';
    }
    own.bytes.insert(own.bytes.end(), texts.begin(), texts.end());
}

// Splits the bytes from the given position at newlines. Each newline opens a new string, so
// "a\nb\n" gives "a", "b" and an empty rest, which the final pop_back removes. Empty texts in
// between are kept, so entry i stays the text of parameter i.
std::vector<std::string> lines(const std::vector<uint8_t>& bytes, size_t from) {
    std::vector<std::string> result(1);
    for (size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            result.emplace_back();
        else
            result.back() += char(bytes[i]);
    }
    result.pop_back();
    return result;
}

// A chunk restored into a second instance gives the first instance's parameters (the same display
// texts; the same normalized values, or the value the effect itself gives a stepped parameter), the
// same chunk back and identical audio; damaged chunks are refused.
int checkChunk(PluginMain entry, const HostOptions& options) {
    Checker check;
    const Audio in = checkSignal(size_t(options.checkFrames), 8);
    for (const bool bank : {false, true}) {
        std::printf("%s chunk\n", bank ? "bank" : "preset");
        // The first instance: every parameter but the one that changes the latency moved by 0.1.
        // Its result: the chunk, then the parameters' texts; the values; the audio.
        ChildResult first = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            for (int i = 0; i < effect->paramCount(); ++i) {
                // The parameter that changes the latency keeps its value, so this check does not
                // depend on what checkIoChanged tests.
                if (effect->paramName(i) == options.ioChangeParam) continue;
                const float value = effect->getParam(i);
                // Keeps the moved value in range: 0.3 becomes 0.4 and 0.9 becomes 0.8. The values
                // moved up stay below 0.95, those moved down at 0.75 or above.
                effect->setParam(i, value < 0.85f ? value + 0.1f : value - 0.1f);
            }
            // Lets the moved parameters take effect before the chunk and the values are read.
            settle(*effect);
            // This assignment replaces bytes, so it must come before readParams, which appends.
            // The chunk's length goes to values[0] because the chunk can contain newlines and has
            // no end mark.
            own.bytes = effect->getChunk(bank);
            own.values.push_back(double(own.bytes.size()));
            readParams(*effect, own);
            own.audio = run(*effect, in, {512}, own);
        });
        if (!check(first.error.empty(),
                   "the first instance" + (first.error.empty() ? "" : ": " + first.error)))
            continue;
        const size_t chunkSize = size_t(first.values.at(0));
        const std::vector<uint8_t> chunk(first.bytes.begin(),
                                         first.bytes.begin() + std::ptrdiff_t(chunkSize));
        // The damaged copies below change the last byte and take parts of the chunk, so an empty
        // one ends this kind here.
        if (!check(!chunk.empty(), "effGetChunk gives a chunk (" + std::to_string(chunk.size()) + " bytes)"))
            continue;
        // The second instance restores the chunk; its result is laid out the same way.
        ChildResult second = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            if (!effect->setChunk(chunk, bank)) {
                own.error = "effSetChunk refuses the chunk";
                return;
            }
            // As in the first instance, so that both reach their chunk, their values and their
            // audio by the same steps.
            settle(*effect);
            own.bytes = effect->getChunk(bank);
            own.values.push_back(double(own.bytes.size()));
            readParams(*effect, own);
            own.audio = run(*effect, in, {512}, own);
        });
        if (!check(second.error.empty(),
                   "the second instance restores it" + (second.error.empty() ? "" : ": " + second.error)))
            continue;
        const size_t secondSize = size_t(second.values.at(0));
        const std::vector<uint8_t> again(second.bytes.begin(),
                                         second.bytes.begin() + std::ptrdiff_t(secondSize));
        const auto firstTexts = lines(first.bytes, chunkSize), secondTexts = lines(second.bytes, secondSize);
        size_t unequal = 0, stepped = 0;
        // Starts at 1 because values[0] is the chunk size; values[5] belongs to parameter 4 and to
        // text 4. The shorter length limits the loop, and unequal lengths fail in the check after
        // it.
        for (size_t i = 1; i < std::min(first.values.size(), second.values.size()); ++i) {
            const std::string& a = firstTexts.at(i - 1);
            const std::string& b = secondTexts.at(i - 1);
            const double x = first.values[i], y = second.values[i];
            if (a == b && x == y) continue;
            // The same text with another value is accepted: a step set to 0.43 may come back as
            // 0.5 if both show the same text. A different text counts as unequal even if the
            // values agree.
            if (a == b) {
                ++stepped;
                continue;
            }
            check.note("parameter " + std::to_string(i - 1) + ": " + a + " (" + std::to_string(x) + ") and " +
                       b + " (" + std::to_string(y) + ")");
            ++unequal;
        }
        if (stepped)
            check.note(std::to_string(stepped) +
                       " stepped parameters show the same text with the value the " +
                       "restore gives the step");
        check(first.values.size() == second.values.size() && unequal == 0, "equal parameters");
        // Byte for byte, so the tolerance for stepped parameters does not extend to the chunk.
        check(again == chunk, "the second instance's chunk is the first one's");
        check(notSilent(first.audio), "the first instance's output carries the signal");
        const Difference d = compare(first.audio, second.audio);
        if (d.differing || !d.sameShape) check.note(describe(d));
        check(d.sameShape && d.differing == 0, "identical audio");

        // Damaged chunks and the other kind are refused; the host header alone does nothing.
        ChildResult damaged = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            std::vector<uint8_t> half(chunk.begin(), chunk.begin() + std::ptrdiff_t(chunk.size() / 2));
            std::vector<uint8_t> flipped = chunk;
            // An XOR with a value other than zero is sure to change the byte, whatever it was.
            flipped.back() ^= 0x5A;
            const size_t header = std::min<size_t>(16, chunk.size());
            std::vector<uint8_t> headerAlone(chunk.begin(), chunk.begin() + std::ptrdiff_t(header));
            std::vector<uint8_t> headerAndOne(chunk.begin(), chunk.begin() + std::ptrdiff_t(header + 1));
            // Taken before the first attempt, so the comparison below covers all five calls and
            // not only the last.
            const std::vector<float> before = [&] {
                std::vector<float> values;
                for (int i = 0; i < effect->paramCount(); ++i) values.push_back(effect->getParam(i));
                return values;
            }();
            // The five results are stored as 0 or 1 in the order of the calls, which is the order
            // the parent reads them in. All of them go to the same effect, one after another.
            own.values.push_back(effect->setChunk(half, bank));
            own.values.push_back(effect->setChunk(flipped, bank));
            own.values.push_back(effect->setChunk(headerAndOne, bank));
            // The chunk is intact here; only the kind it is declared as is wrong.
            own.values.push_back(effect->setChunk(chunk, !bank));
            own.values.push_back(effect->setChunk(headerAlone, bank));
            bool unchanged = true;
            for (int i = 0; i < effect->paramCount(); ++i)
                unchanged = unchanged && effect->getParam(i) == before[size_t(i)];
            own.values.push_back(unchanged);
            // This audio is not compared with anything. The run is there for its error, which
            // would show that a refused chunk had left the effect unable to fill its output.
            own.audio = run(*effect, in, {512}, own);
        });
        if (check(damaged.error.empty(), "damaged chunks: the effect still runs" +
                                             (damaged.error.empty() ? "" : ": " + damaged.error))) {
            const auto& v = damaged.values;
            check(v.at(0) == 0, "a chunk cut in half is refused");
            check(v.at(1) == 0, "a chunk with a changed last byte is refused");
            check(v.at(2) == 0, "the host header and one byte are refused");
            check(v.at(3) == 0,
                  std::string("the chunk given as a ") + (bank ? "preset" : "bank") + " is refused");
            check(v.at(4) == 1, "the host header alone is taken");
            check(v.at(5) == 1, "  and changes no parameter");
        }
    }
    return check.failures;
}

// Speaker arrangements: every arrangement below is tried in an effect of its own; an accepted one
// must show in the record (with an I/O change notice to the host), and the effect, resumed, runs
// with exactly the arrangement's buffers; the arranged outputs carry the signal.
int checkArrangement(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("speaker arrangements\n");
    // Eight channels cover the widest arrangement below, which has 4 inputs.
    const Audio in = checkSignal(size_t(options.checkFrames), 8);
    const std::pair<int, int> arrangements[] = {{2, 2}, {1, 2}, {1, 1}, {4, 4}, {2, 4}};
    for (const auto& arrangement : arrangements) {
        // Named copies: older compilers cannot capture structured bindings in a lambda.
        const int inputs = arrangement.first, outputs = arrangement.second;
        ChildResult result = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            const AEffect* record = effect->effect();
            // The count so far is subtracted later, so notices from making the effect are not
            // blamed on the arrangement.
            const int notices = effect->record().ioChanged;
            // Copied before setChannels, because record points to the effect's live record and its
            // counts change with the arrangement.
            const double declared[] = {double(record->numInputs), double(record->numOutputs)};
            const bool taken = effect->setChannels(inputs, outputs);
            // Position 0 tells whether the arrangement was taken, 1 and 2 are the channels
            // afterwards, 3 and 4 those before, 5 the new notices.
            own.values = {taken ? 1.0 : 0.0,
                          double(record->numInputs),
                          double(record->numOutputs),
                          declared[0],
                          declared[1],
                          double(effect->record().ioChanged - notices)};
            if (taken) own.audio = run(*effect, in, {512}, own);
        });
        const std::string name = std::to_string(inputs) + " in, " + std::to_string(outputs) + " out";
        if (!check(result.error.empty(), name + (result.error.empty() ? "" : ": " + result.error))) continue;
        const bool taken = result.values.at(0) != 0;
        check.note(name + (taken ? ": taken" : ": refused"));
        if (taken) {
            check(result.values.at(1) == inputs && result.values.at(2) == outputs,
                  "  the record declares the arranged channels");
            // One notice when the record's counts changed, none when it already declared them.
            const bool changed = result.values.at(3) != inputs || result.values.at(4) != outputs;
            // For an effect that declares 2 in and 2 out, taking {2, 2} must give no notice and
            // taking {1, 2} exactly one.
            if (changed)
                check(result.values.at(5) == 1, "  the host is told of the change once");
            else
                check(result.values.at(5) == 0, "  the host is told of no change");
            check(result.audio.channels.size() == size_t(outputs), "  as many outputs as arranged");
            check(notSilent(result.audio), "  the output carries the signal");
        } else {
            // A refusal is allowed and counts as no failure, as long as it leaves the channel
            // counts alone and sends no notice.
            check(result.values.at(1) == result.values.at(3) && result.values.at(2) == result.values.at(4) &&
                      result.values.at(5) == 0,
                  "  the record keeps its channels");
        }
    }
    return check.failures;
}

} // namespace

// Gives each channel its own version of a stereo drum loop, so that mixed-up channels change the
// result. Channel 3 carries loop channel 1, 111 frames late with a gain of 0.76. The gain falls by
// 0.08 per channel and would turn negative from channel 13 on; the checks here ask for 8.
Audio checkSignal(size_t frames, size_t channels) {
    DrumLoopSettings settings;
    // A fixed seed, so that the input is the same from one run to the next.
    settings.seed = 7;
    settings.sampleRate = kRate;
    // The extra 0.01 s, 441 frames at this rate, keeps the loop from ending short of frames
    // through rounding, as the copy below reads up to that length.
    settings.seconds = double(frames) / kRate + 0.01;
    const Audio loop = makeDrumLoop(settings);
    Audio signal;
    signal.sampleRate = kRate;
    signal.resize(channels, frames);
    for (size_t c = 0; c < channels; ++c) {
        // The first 37 * c frames keep the zeros from resize. A signal shorter than that leaves
        // the channel silent.
        const size_t delay = 37 * c;
        const double gain = 1.0 - 0.08 * double(c);
        for (size_t i = delay; i < frames; ++i)
            signal.channels[c][i] = gain * loop.channels[c % 2][i - delay];
    }
    return signal;
}

// Runs the check named in the options, or all of them in this order, and gives the number of
// failed expectations. The incomplete pointer may be null; it is written only at the end, so the
// early return leaves the caller's value.
int runChecks(PluginMain entry, const HostOptions& options, bool* incomplete) {
    const std::string& name = options.check;
    bool notChecked = false;
    const bool all = name == "all";
    // The first effect starts the library in this process, which seeds its process-wide state (the
    // noise generators' stamp counter among it, from the clock); every child then starts from the
    // same state.
    ChildResult first;
    // The effect itself is destroyed at the end of the condition. Because it is made with the same
    // options, a wrong parameter setting also ends the run here, before a child is started.
    if (!makeEffect(entry, options, 512, false, first)) {
        std::printf("  %-66s FAILED\n", ("the first effect: " + first.error).c_str());
        return 1;
    }
    int failures = 0;
    if (all || name == "info") failures += checkInfo(entry, options);
    if (all || name == "blocksizes") failures += checkBlockSizes(entry, options);
    if (all || name == "precision") failures += checkPrecision(entry, options);
    if (all || name == "latency") failures += checkLatency(entry, options);
    if (all || name == "iochanged") {
        failures += checkIoChanged(entry, options);
        failures += checkFilterModeSwitches(entry, options, notChecked);
    }
    if (all || name == "chunk") failures += checkChunk(entry, options);
    if (all || name == "arrangement") failures += checkArrangement(entry, options);
    // A failure outranks an incomplete run, so the note about unchecked parts appears only when
    // the rest has passed.
    std::printf("  %s\n", failures ? "FAILED" : notChecked ? "passed, but not all was checked" : "passed");
    if (incomplete) *incomplete = notChecked;
    return failures;
}

} // namespace orlanhost
