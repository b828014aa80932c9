#include "HostChecks.h"

#include "HostChild.h"
#include "HostDrums.h"
#include "HostEffect.h"
#include "HostInfo.h"
#include "HostLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tml;

namespace orlanhost {

namespace {

constexpr double kRate = 44100.0;

struct Checker {
    int failures = 0;
    bool operator()(bool ok, const std::string& what) {
        std::printf("  %-66s %s\n", what.c_str(), ok ? "ok" : "FAILED");
        if (!ok) ++failures;
        return ok;
    }
    void note(const std::string& text) { std::printf("    %s\n", text.c_str()); }
};

// Where two signals first differ and by how much at most.
struct Difference {
    bool sameShape = true;
    size_t differing = 0;
    size_t firstChannel = 0, firstFrame = 0;
    double largest = 0.0;
};

Difference compare(const Audio& a, const Audio& b) {
    Difference d;
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames()) {
        d.sameShape = false;
        return d;
    }
    for (size_t c = 0; c < a.channels.size(); ++c) {
        for (size_t i = 0; i < a.frames(); ++i) {
            const double x = a.channels[c][i], y = b.channels[c][i];
            // Bit-identical: NaN never matches.
            if (x == y && !(x == 0.0 && std::signbit(x) != std::signbit(y))) continue;
            if (d.differing++ == 0) {
                d.firstChannel = c;
                d.firstFrame = i;
            }
            d.largest = std::max(d.largest, std::isnan(x - y) ? INFINITY : std::fabs(x - y));
        }
    }
    return d;
}

std::string describe(const Difference& d) {
    if (!d.sameShape) return "the outputs differ in shape";
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples differ, the first at channel %zu frame %zu, by up to %.3g",
                  d.differing, d.firstChannel, d.firstFrame, d.largest);
    return text;
}

size_t countNaN(const Audio& audio) {
    size_t count = 0;
    for (const auto& channel : audio.channels)
        for (const double sample : channel) count += std::isnan(sample) ? 1 : 0;
    return count;
}

// An effect made in the current (child) process for a check; the error names what failed.
std::unique_ptr<HostEffect> makeEffect(PluginMain entry, const HostOptions& options, int blockSize, bool dbl,
                                       ChildResult& result) {
    HostSettings settings;
    settings.version = options.hostVersion;
    settings.product = options.hostProduct;
    settings.vendor = options.hostVendor;
    settings.offline = options.offline;
    settings.tempo = options.tempo;
    auto effect = HostEffect::create(entry, settings, kRate, blockSize);
    if (!effect) {
        result.error = "the library gives no effect";
        return nullptr;
    }
    if (effect->effect()->magic != kEffectMagic) {
        result.error = "the effect record has no magic";
        return nullptr;
    }
    if (!effect->setDoublePrecision(dbl)) {
        result.error = std::string("the effect refuses ") + (dbl ? "64" : "32") + "-bit processing";
        return nullptr;
    }
    return effect;
}

// Resumes, runs one block of silence so that state changes reach the process graph, and
// suspends: what a host does between loading a state and playing.
void settle(HostEffect& effect) {
    Audio silence;
    silence.resize(size_t(effect.inputs()), 8192);
    effect.resume();
    processInBlocks(effect, silence, {effect.blockSize()});
    effect.suspend();
}

// Runs in through a resumed effect in the block pattern and suspends it; unwritten output samples
// (left NaN) are an error.
Audio run(HostEffect& effect, const Audio& in, const std::vector<int>& pattern, ChildResult& result) {
    effect.resume();
    Audio out = processInBlocks(effect, in, pattern);
    effect.suspend();
    if (const size_t nan = countNaN(out))
        result.error = std::to_string(nan) + " output samples left unwritten or not a number";
    return out;
}

bool notSilent(const Audio& audio) {
    return measureLevels(audio).peakDb > -100.0;
}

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
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start), equals = text.find('=', start);
        info.emplace_back(text.substr(start, equals - start), text.substr(equals + 1, end - equals - 1));
        start = end + 1;
    }
    check(compareInfo(info, "magic=VstP").empty(), "magic 'VstP'");
    const auto differences = compareInfo(info, options.expectInfo);
    for (const auto& difference : differences) check.note(difference);
    check(differences.empty(), "declared: " + options.expectInfo);
    return check.failures;
}

int checkBlockSizes(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("block sizes (double precision, %d frames)\n", options.checkFrames);
    const Audio in = checkSignal(size_t(options.checkFrames), 8);
    const std::vector<std::vector<int>> patterns = {{512}, {1}, {7}, {513}, {1000}, {512, 488}, {4096}};
    Audio reference;
    for (const auto& pattern : patterns) {
        std::string name;
        for (const int frames : pattern) {
            if (!name.empty()) name += '+';
            name += std::to_string(frames);
        }
        const int largest = *std::max_element(pattern.begin(), pattern.end());
        ChildResult result = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, largest, true, own);
            if (effect) own.audio = run(*effect, in, pattern, own);
        });
        if (!check(result.error.empty(),
                   "blocks of " + name + (result.error.empty() ? "" : ": " + result.error)))
            continue;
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

int checkPrecision(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("float and double precision (%d frames)\n", options.checkFrames);
    // Both paths get the same samples: the signal rounded to float.
    Audio in = checkSignal(size_t(options.checkFrames), 8);
    for (auto& channel : in.channels)
        for (double& sample : channel) sample = double(float(sample));
    ChildResult results[2];
    for (const bool dbl : {false, true}) {
        results[dbl] = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, dbl, own);
            if (effect) own.audio = run(*effect, in, {512}, own);
        });
        check(results[dbl].error.empty(), std::string(dbl ? "processDoubleReplacing" : "processReplacing") +
                                              (results[dbl].error.empty() ? "" : ": " + results[dbl].error));
    }
    if (!results[0].error.empty() || !results[1].error.empty()) return check.failures;
    const Audio &f = results[0].audio, &d = results[1].audio;
    if (!check(f.channels.size() == d.channels.size() && f.frames() == d.frames(),
               "the outputs have one shape"))
        return check.failures;
    // Float precision: the float output is the double output rounded to float, within one unit
    // in the last place of a float.
    size_t outside = 0;
    double largest = 0.0;
    for (size_t c = 0; c < f.channels.size(); ++c) {
        for (size_t i = 0; i < f.frames(); ++i) {
            const double x = f.channels[c][i], y = d.channels[c][i];
            const double error = std::fabs(x - y);
            largest = std::max(largest, error);
            if (!(error <= std::fabs(y) * 0x1.0p-23 + 0x1.0p-149)) ++outside;
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "largest difference %.3g; %zu samples beyond one float step", largest,
                  outside);
    check.note(text);
    check(notSilent(d), "the output carries the signal");
    check(outside == 0, "the float output is the double output to float precision");
    return check.failures;
}

int checkLatency(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("latency\n");
    ChildResult result = runInChild([&](ChildResult& own) {
        auto effect = makeEffect(entry, options, 512, true, own);
        if (!effect) return;
        effect->resume();
        const int delay = effect->initialDelay();
        Audio impulse;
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
    bool all = !result.audio.channels.empty();
    for (size_t c = 0; c < result.audio.channels.size(); ++c) {
        const auto& channel = result.audio.channels[c];
        const size_t peak =
            size_t(std::max_element(channel.begin(), channel.end(),
                                    [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                   channel.begin());
        if (peak != size_t(delay) || channel[peak] == 0.0) {
            check.note("channel " + std::to_string(c) + " peaks at " + std::to_string(peak));
            all = false;
        }
    }
    check(all, "every output channel's impulse peaks at initialDelay");
    return check.failures;
}

int checkIoChanged(PluginMain entry, const HostOptions& options) {
    Checker check;
    std::printf("I/O change (%s)\n", options.ioChangeParam.c_str());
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
        auto blocks = [&](int count) {
            for (int k = 0; k < count; ++k, offset += 512) effect->process(in, offset, 512, out);
        };
        blocks(2);
        const double quiet = effect->record().ioChanged;
        const float old = effect->getParam(index), changed = old < 0.5f ? 1.0f : 0.0f;
        effect->setParam(index, changed);
        blocks(8);
        const double afterChange = effect->record().ioChanged;
        effect->suspend();
        effect->resume();
        const double after = effect->initialDelay();
        blocks(4);
        const double finally = effect->record().ioChanged;
        effect->suspend();
        own.values = {before, quiet, afterChange, after, finally, old, changed};
        const std::string display = effect->paramDisplay(index);
        own.bytes.assign(display.begin(), display.end());
    });
    if (!check(result.error.empty(), "the effect runs" + (result.error.empty() ? "" : ": " + result.error)))
        return check.failures;
    const auto& v = result.values;
    char text[160];
    std::snprintf(text, sizeof text, "%s %.3f -> %.3f (%s); initialDelay %d -> %d",
                  options.ioChangeParam.c_str(), v[5], v[6],
                  std::string(result.bytes.begin(), result.bytes.end()).c_str(), int(v[0]), int(v[3]));
    check.note(text);
    check(v[1] == 0, "no IOChanged before the change");
    check(v[2] == 1, "exactly one IOChanged after the change (" + std::to_string(int(v[2])) + ")");
    check(v[3] != v[0], "the next resume reports a new initialDelay");
    check(v[4] == v[2], "no further IOChanged after the resume");
    return check.failures;
}

int checkChunk(PluginMain entry, const HostOptions& options) {
    Checker check;
    const Audio in = checkSignal(size_t(options.checkFrames), 8);
    for (const bool bank : {false, true}) {
        std::printf("%s chunk\n", bank ? "bank" : "preset");
        // The first instance: every parameter but the one that changes the latency moved by 0.1,
        // then its chunk, its parameters and its audio.
        ChildResult first = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            for (int i = 0; i < effect->paramCount(); ++i) {
                if (effect->paramName(i) == options.ioChangeParam) continue;
                const float value = effect->getParam(i);
                effect->setParam(i, value < 0.85f ? value + 0.1f : value - 0.1f);
            }
            settle(*effect);
            own.bytes = effect->getChunk(bank);
            for (int i = 0; i < effect->paramCount(); ++i) own.values.push_back(effect->getParam(i));
            own.audio = run(*effect, in, {512}, own);
        });
        if (!check(first.error.empty(),
                   "the first instance" + (first.error.empty() ? "" : ": " + first.error)))
            continue;
        if (!check(!first.bytes.empty(),
                   "effGetChunk gives a chunk (" + std::to_string(first.bytes.size()) + " bytes)"))
            continue;
        // The second instance restores the chunk.
        ChildResult second = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            if (!effect->setChunk(first.bytes, bank)) {
                own.error = "effSetChunk refuses the chunk";
                return;
            }
            settle(*effect);
            for (int i = 0; i < effect->paramCount(); ++i) own.values.push_back(effect->getParam(i));
            own.audio = run(*effect, in, {512}, own);
        });
        if (!check(second.error.empty(),
                   "the second instance restores it" + (second.error.empty() ? "" : ": " + second.error)))
            continue;
        size_t unequal = 0;
        for (size_t i = 0; i < std::min(first.values.size(), second.values.size()); ++i)
            if (float(first.values[i]) != float(second.values[i])) {
                check.note("parameter " + std::to_string(i) + ": " + std::to_string(first.values[i]) +
                           " and " + std::to_string(second.values[i]));
                ++unequal;
            }
        check(first.values.size() == second.values.size() && unequal == 0, "equal parameters");
        check(notSilent(first.audio), "the first instance's output carries the signal");
        const Difference d = compare(first.audio, second.audio);
        if (d.differing || !d.sameShape) check.note(describe(d));
        check(d.sameShape && d.differing == 0, "identical audio");

        // Damaged chunks are refused, and the effect still runs.
        ChildResult damaged = runInChild([&](ChildResult& own) {
            auto effect = makeEffect(entry, options, 512, true, own);
            if (!effect) return;
            std::vector<uint8_t> half(first.bytes.begin(),
                                      first.bytes.begin() + std::ptrdiff_t(first.bytes.size() / 2));
            std::vector<uint8_t> flipped = first.bytes;
            flipped.back() ^= 0x5A;
            std::vector<uint8_t> header(first.bytes.begin(),
                                        first.bytes.begin() +
                                            std::min<std::ptrdiff_t>(16, std::ptrdiff_t(first.bytes.size())));
            for (const auto* chunk : {&half, &flipped, &header})
                own.values.push_back(effect->setChunk(*chunk, bank) ? 1.0 : 0.0);
            own.audio = run(*effect, in, {512}, own);
        });
        if (check(damaged.error.empty(), "damaged chunks: the effect still runs" +
                                             (damaged.error.empty() ? "" : ": " + damaged.error))) {
            check(damaged.values.at(0) == 0, "a chunk cut in half is refused");
            check(damaged.values.at(1) == 0, "a chunk with a changed last byte is refused");
            check(damaged.values.at(2) == 0, "a chunk of the header alone is refused");
        }
    }
    return check.failures;
}

} // namespace

Audio checkSignal(size_t frames, size_t channels) {
    DrumLoopSettings settings;
    settings.seed = 7;
    settings.sampleRate = kRate;
    settings.seconds = double(frames) / kRate + 0.01;
    const Audio loop = makeDrumLoop(settings);
    Audio signal;
    signal.sampleRate = kRate;
    signal.resize(channels, frames);
    for (size_t c = 0; c < channels; ++c) {
        const size_t delay = 37 * c;
        const double gain = 1.0 - 0.08 * double(c);
        for (size_t i = delay; i < frames; ++i)
            signal.channels[c][i] = gain * loop.channels[c % 2][i - delay];
    }
    return signal;
}

int runChecks(PluginMain entry, const HostOptions& options) {
    const std::string& name = options.check;
    const bool all = name == "all";
    int failures = 0;
    if (all || name == "info") failures += checkInfo(entry, options);
    if (all || name == "blocksizes") failures += checkBlockSizes(entry, options);
    if (all || name == "precision") failures += checkPrecision(entry, options);
    if (all || name == "latency") failures += checkLatency(entry, options);
    if (all || name == "iochanged") failures += checkIoChanged(entry, options);
    if (all || name == "chunk") failures += checkChunk(entry, options);
    std::printf("  %s\n", failures ? "FAILED" : "passed");
    return failures;
}

} // namespace orlanhost
