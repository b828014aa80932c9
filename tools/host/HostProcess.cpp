/*
 * Runs a sound file through the effect and writes an output that lines up with the input.
 * processFile makes the effect at the file's sample rate, sets precision and channels, restores
 * the state, resumes, and then calls play twice: for one block of silence and for the file with
 * silence behind it. The delay known after the first call decides how much is cut from the front
 * of the output, and levels and gain are measured on the trimmed signal. A failure ends the run at
 * once with a message and exit code 1 or 2.
 */
#include "HostProcess.h"

#include "HostEffect.h"
#include "HostInfo.h"
#include "HostLevels.h"
#include "HostWav.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace tml;

namespace orlanhost {

namespace {

// An empty file is read successfully and gives no bytes; bad() reports only a real read error, not
// the end of the file.
bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing first brings out errors of buffered data. A file that could not be opened fails
    // here too, as the write on it has already failed.
    return bool(out.flush());
}

std::string levelsText(const Levels& levels) {
    std::string text = "peak " + dbText(levels.peakDb) + " dBFS, RMS " + dbText(levels.rmsDb) + " dBFS";
    if (levels.clipped) text += ", " + std::to_string(levels.clipped) + " samples above full scale";
    return text;
}

// Processes frames of in from offset on in host blocks; after a block in which the effect reported
// an I/O change, the host suspends and resumes it and re-reads the initial delay.
void play(HostEffect& effect, const Audio& in, Audio& out, size_t frames, int& delay) {
    for (size_t offset = 0; offset < frames;) {
        // The last block holds what is left: 1000 frames in blocks of 512 give 512 and 488.
        const int block = int(std::min(size_t(effect.blockSize()), frames - offset));
        // ioChanged counts up over the effect's whole life, so only the difference across this one
        // block tells of a new notice.
        const int changes = effect.record().ioChanged;
        effect.process(in, offset, block, out);
        // Moved on before the message below, so the frame count it prints includes the block that
        // brought the notice.
        offset += size_t(block);
        if (effect.record().ioChanged != changes) {
            effect.suspend();
            effect.resume();
            std::printf("  IOChanged after %zu frames: initialDelay %d -> %d samples\n", offset, delay,
                        effect.initialDelay());
            // Passed back to the caller, and written after the message, which still needs the old
            // value.
            delay = effect.initialDelay();
        }
    }
}

} // namespace

int processFile(PluginMain entry, const HostOptions& options) {
    Audio input;
    std::string error;
    if (!readAudioFile(options.input, input, error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return 2;
    }
    auto effect = HostEffect::create(entry, hostSettingsOf(options), input.sampleRate, options.blockSize);
    if (!effect || effect->effect()->magic != kEffectMagic) {
        std::fprintf(stderr, "orlan-host: the library gives no effect\n");
        return 1;
    }
    const AEffect* record = effect->effect();
    std::printf("%s: %zu channels, %zu frames at %g Hz (%.2f s)\n", options.input.c_str(),
                input.channels.size(), input.frames(), input.sampleRate,
                double(input.frames()) / input.sampleRate);
    std::printf("effect '%s': %d inputs, %d outputs, %d parameters, %d programs\n",
                fourCharText(record->uniqueID).c_str(), record->numInputs, record->numOutputs,
                record->numParams, record->numPrograms);
    if (!effect->setDoublePrecision(options.doublePrecision)) {
        std::fprintf(stderr, "orlan-host: the effect refuses %s precision\n",
                     options.doublePrecision ? "double" : "float");
        return 1;
    }
    const int channels = int(input.channels.size());
    // Asks only when the file's channels differ from what the effect declares. A refusal is not an
    // error: the run goes on with the effect's own inputs and outputs.
    if (options.arrange && (channels != record->numInputs || channels != record->numOutputs)) {
        if (effect->setChannels(channels, channels))
            std::printf("speaker arrangement: %d in, %d out\n", channels, channels);
        else
            std::printf("speaker arrangement of %d channels refused: %d in, %d out (silence on the others)\n",
                        channels, effect->inputs(), effect->outputs());
    }

    // The state: a chunk, a program, then parameters.
    if (!options.loadChunk.empty()) {
        std::vector<uint8_t> chunk;
        if (!readBytes(options.loadChunk, chunk)) {
            std::fprintf(stderr, "orlan-host: cannot read %s\n", options.loadChunk.c_str());
            return 2;
        }
        // The chunk goes first because it can replace the whole state; the program and the single
        // parameters after it then stand.
        if (!effect->setChunk(chunk, options.bankChunk)) {
            std::fprintf(stderr, "orlan-host: the effect refuses the %s chunk %s\n",
                         options.bankChunk ? "bank" : "preset", options.loadChunk.c_str());
            return 1;
        }
        std::printf("loaded the %s chunk %s (%zu bytes)\n", options.bankChunk ? "bank" : "preset",
                    options.loadChunk.c_str(), chunk.size());
    }
    if (!options.program.empty()) {
        // Digits alone mean an index, so a program whose name is a number can be reached only by
        // its index.
        const bool byIndex = options.program.find_first_not_of("0123456789") == std::string::npos;
        const int index = byIndex ? std::atoi(options.program.c_str()) : effect->findProgram(options.program);
        // Stops an index beyond the last program and a negative result of the name lookup alike.
        if (index < 0 || index >= effect->programCount()) {
            std::fprintf(stderr, "orlan-host: no program %s\n", options.program.c_str());
            return 2;
        }
        effect->selectProgram(index);
        std::printf("program %d: %s\n", effect->currentProgram(), effect->programName(index).c_str());
    }
    for (const ParamSetting& setting : options.params) {
        const int index = setting.name.empty() ? setting.index : effect->findParam(setting.name);
        if (index < 0 || index >= effect->paramCount()) {
            std::fprintf(stderr, "orlan-host: no parameter %s\n",
                         setting.name.empty() ? std::to_string(setting.index).c_str() : setting.name.c_str());
            return 2;
        }
        effect->setParam(index, float(setting.value));
        // The value printed is read back from the effect, so it shows what the effect kept and not
        // what was asked for.
        std::printf("parameter %d %s = %.4f: %s %s\n", index, effect->paramName(index).c_str(),
                    double(effect->getParam(index)), effect->paramDisplay(index).c_str(),
                    effect->paramLabel(index).c_str());
    }

    // A block of silence carries the state into the process graph before playing; an I/O change
    // there is taken up as a host does.
    effect->resume();
    int delay = effect->initialDelay();
    Audio silence;
    silence.resize(input.channels.size(), size_t(options.blockSize));
    Audio scratch;
    scratch.resize(size_t(effect->outputs()), silence.frames());
    play(*effect, silence, scratch, silence.frames(), delay);
    // Kept apart from delay, which play may still change: the output is trimmed by the latency in
    // force when the file starts.
    const int startDelay = delay;
    std::printf("latency: %d samples (%.2f ms)\n", delay, 1000.0 * delay / input.sampleRate);

    // The file, then as many frames of silence as the delay, so that the output lines up.
    Audio padded = input;
    padded.resize(input.channels.size(), input.frames() + size_t(delay));
    Audio out;
    out.sampleRate = input.sampleRate;
    out.resize(size_t(effect->outputs()), padded.frames());
    play(*effect, padded, out, padded.frames(), delay);
    effect->suspend();
    if (delay != startDelay)
        std::printf("the latency changed while playing; the output is aligned to %d samples\n", startDelay);
    // Fits the effect's outputs to the file's channels: surplus outputs are dropped and lacking
    // ones become zeros. It must come before the trimming, so that new channels have the full
    // length to cut from.
    out.channels.resize(input.channels.size(), std::vector<double>(out.frames(), 0.0));
    // With 1000 input frames and a delay of 64, 1064 frames were played; cutting the first 64
    // leaves 1000, each beside its input frame.
    for (auto& channel : out.channels) channel.erase(channel.begin(), channel.begin() + startDelay);

    if (!options.saveChunk.empty()) {
        const std::vector<uint8_t> chunk = effect->getChunk(options.bankChunk);
        // An empty chunk counts as a failure, so no empty file is written for it.
        if (chunk.empty() || !writeBytes(options.saveChunk, chunk)) {
            std::fprintf(stderr, "orlan-host: cannot save the %s chunk to %s\n",
                         options.bankChunk ? "bank" : "preset", options.saveChunk.c_str());
            return 1;
        }
        std::printf("saved the %s chunk %s (%zu bytes)\n", options.bankChunk ? "bank" : "preset",
                    options.saveChunk.c_str(), chunk.size());
    }
    // Counted after the trimming, so a NaN in the frames cut off does not matter, and before the
    // writing, so such a run leaves no new output file.
    size_t unwritten = 0;
    for (const auto& channel : out.channels)
        for (const double sample : channel) unwritten += std::isnan(sample) ? 1 : 0;
    if (unwritten) {
        std::fprintf(stderr, "orlan-host: %zu output samples were left unwritten or are not numbers\n",
                     unwritten);
        return 1;
    }
    if (!writeWavFile(options.output, out, options.outputFormat, error)) {
        std::fprintf(stderr, "orlan-host: %s\n", error.c_str());
        return 2;
    }

    std::printf("input:  %s\n", levelsText(measureLevels(input)).c_str());
    std::printf("output: %s\n", levelsText(measureLevels(out)).c_str());
    // The delay is 0 because out is already trimmed. A hundredth of the rate is 10 ms: 441 frames
    // at 44100 Hz, and 110 at 11025 Hz, rounded from 110.25.
    const GainReduction reduction =
        measureGainReduction(input, out, 0, size_t(std::lround(input.sampleRate / 100.0)));
    // Without a measured window all fields are 0, which would read as a true gain of 0 dB.
    if (reduction.windows)
        std::printf("gain (10 ms windows above -60 dBFS): %s to %s dB; reduction below the largest gain: "
                    "max %s dB, mean %s dB\n",
                    dbText(reduction.minGainDb).c_str(), dbText(reduction.maxGainDb).c_str(),
                    dbText(reduction.maxReductionDb).c_str(), dbText(reduction.meanReductionDb).c_str());
    else
        std::printf("gain: the input has no window above -60 dBFS\n");
    // The counts include the block of silence played before the file.
    const HostRecord& host = effect->record();
    std::printf("host calls: %d IOChanged, %d automation, %d time requests, %d process-level requests\n",
                host.ioChanged, host.automate, host.getTime, host.processLevel);
    std::printf("wrote %s\n", options.output.c_str());
    return 0;
}

} // namespace orlanhost
