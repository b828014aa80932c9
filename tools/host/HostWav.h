#pragma once
// Reading and writing sound files through libsndfile.
#include "HostAudio.h"

#include <string>

namespace orlanhost {

// Sample formats of a written WAV file.
enum class WavFormat { Pcm16, Pcm24, Float32, Double64 };
// "pcm16", "pcm24", "float" or "double"; false for any other text.
bool parseWavFormat(const std::string& text, WavFormat& format);

// Reads any file libsndfile reads (WAV, AIFF, FLAC, ...) as doubles, full scale 1.0. False with a
// message in error when the file cannot be read or holds no channel.
bool readAudioFile(const std::string& path, Audio& audio, std::string& error);
// Writes a WAV file of the given sample format; integer formats are rounded from full scale 1.0
// and clipped there. False with a message in error.
bool writeWavFile(const std::string& path, const Audio& audio, WavFormat format, std::string& error);

} // namespace orlanhost
