/*
 * Moves sound between files and Audio through libsndfile. Audio keeps one vector per channel,
 * while libsndfile wants interleaved frames, so both directions go through one buffer of doubles.
 * A failure closes the file if it was opened, puts the path and a reason into error and returns
 * false. The reader changes audio only after the whole file has been read.
 */
#include "HostWav.h"

#include <cmath>
#include <sndfile.h>

namespace orlanhost {

bool parseWavFormat(const std::string& text, WavFormat& format) {
    if (text == "pcm16")
        format = WavFormat::Pcm16;
    else if (text == "pcm24")
        format = WavFormat::Pcm24;
    else if (text == "float")
        format = WavFormat::Float32;
    else if (text == "double")
        format = WavFormat::Double64;
    else
        return false;
    return true;
}

bool readAudioFile(const std::string& path, Audio& audio, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        error = path + ": no channel or no sample rate";
        return false;
    }
    const size_t channels = size_t(info.channels);
    std::vector<double> interleaved(size_t(info.frames) * channels);
    const sf_count_t read = sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read != info.frames) {
        error = path + ": the file ends early";
        return false;
    }
    audio.sampleRate = double(info.samplerate);
    audio.channels.assign(channels, std::vector<double>(size_t(read)));
    // With two channels, the second sample of frame 3 lies at 3 * 2 + 1 = 7.
    for (size_t i = 0; i < size_t(read); ++i)
        for (size_t c = 0; c < channels; ++c) audio.channels[c][i] = interleaved[i * channels + c];
    return true;
}

bool writeWavFile(const std::string& path, const Audio& audio, WavFormat format, std::string& error) {
    if (audio.channels.empty()) {
        error = path + ": no channel to write";
        return false;
    }
    // The copy below uses one frame count for all channels, so a shorter channel would be read
    // past its end.
    for (const auto& channel : audio.channels) {
        if (channel.size() != audio.frames()) {
            error = path + ": the channels differ in length";
            return false;
        }
    }
    SF_INFO info{};
    info.channels = int(audio.channels.size());
    info.samplerate = int(std::lround(audio.sampleRate));
    // Indexed by the value of WavFormat, so both lists must keep the same order: Pcm24 is 1 and
    // picks SF_FORMAT_PCM_24.
    const int formats[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE};
    info.format = SF_FORMAT_WAV | formats[int(format)];
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Integer samples are clipped at full scale rather than wrapped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const size_t channels = audio.channels.size(), frames = audio.frames();
    std::vector<double> interleaved(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = audio.channels[c][i];
    const sf_count_t written = sf_writef_double(file, interleaved.data(), sf_count_t(frames));
    // Closing completes the file and can fail by itself, so its result counts as well as the
    // number of frames written.
    const int closed = sf_close(file);
    if (written != sf_count_t(frames) || closed != 0) {
        error = path + ": cannot write the file";
        return false;
    }
    return true;
}

} // namespace orlanhost
