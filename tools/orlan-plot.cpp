// Draws what the compressor did to a sound file as a PNG picture for people to look at: the input
// and the output waveform (the peak envelope of each pixel column, both channels) above the gain
// reduction in dB over the same time axis, with a caption in the skin's font (the settings used)
// and the threshold marked on the waveforms. The main job (tools/run) writes
// build/demo/drums-compressed.png beside the compressed WAV file. It links the framework for the
// skin's font (embedded as the plug-in embeds it) and its PNG writer; orlan-host itself carries
// neither, since it keeps its own zlib functions apart from the library's.
//
//   orlan-plot [--threshold DB] [--caption TEXT] [--delay FRAMES] IN.wav OUT.wav PICTURE.png
//
// The picture is 1000 x 440 pixels; the written file is read back and must decode to that size. The output is
// compared with the input delayed by FRAMES (the effect's latency, default 0). Exits 0 when the picture is
// written, 2 on a usage or file error.
#include "host/HostAudio.h"
#include "host/HostWav.h"
#include "png-check.h"

#include "Core/CErrorList.h"
#include "Core/CResourceMap.h"
#include "Core/CResourceReader.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Platform/PngFile.h"
#include "UI/CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tml;
using orlanhost::Audio;

constexpr int32_t kWidth = 1000, kHeight = 440, kLeft = 56, kRight = 12;
constexpr int32_t kPlotWidth = kWidth - kLeft - kRight;

CColor solid(uint32_t rgb) {
    CColor color;
    color.assignSolid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    return color;
}

class Picture {
public:
    bool make(std::string& error) {
        CResourceMap::fillFromLinkedTable();
        CResourceReader reader;
        CErrorList* problem = reader.open(CString("../../../Gfx/Fonts/small.fnt"));
        if (!problem) problem = m_font.read(reader);
        if (problem) {
            CErrorList::logAndDelete(problem);
            error = "cannot read the skin's font";
            return false;
        }
        if (CErrorList* failed = m_bitmap.resize(kWidth, kHeight)) {
            CErrorList::logAndDelete(failed);
            error = "cannot make the picture";
            return false;
        }
        fill(CIntRect{0, 0, kWidth, kHeight}, 0x15171B);
        return true;
    }

    void fill(const CIntRect& rect, uint32_t rgb) { m_bitmap.fillRect(rect, solid(rgb), 128, 1.0); }

    // Text with its baseline at y; answers the pen's end.
    int32_t text(const std::string& line, int32_t x, int32_t y, uint32_t rgb) {
        const CColor color = solid(rgb);
        const CIntRect clip{0, 0, kWidth, kHeight};
        double pen = x;
        for (const unsigned char c : line) {
            const CImage* glyph = m_font.image(int32_t(c));
            if (!glyph || glyph->layers().count() == 0) {
                pen += 4;
                continue;
            }
            const CImageLayer& layer = *glyph->layers()[0];
            m_bitmap.drawImageLayer(layer, int32_t(std::lround(pen)), y, clip, color, 1.0, false);
            pen += layer.advance();
        }
        return int32_t(std::lround(pen));
    }

    // The peak envelope of each channel of audio (frames offset on) in rows top to top + height,
    // each channel a band of its own around its centre line, with the threshold's amplitude marked.
    void waveform(const Audio& audio, size_t offset, int32_t top, int32_t height, uint32_t rgb,
                  double threshold) {
        const size_t channels = std::min<size_t>(audio.channels.size(), 2);
        if (channels == 0) return;
        const int32_t band = height / int32_t(channels);
        const size_t frames = audio.frames() > offset ? audio.frames() - offset : 0;
        for (size_t c = 0; c < channels; ++c) {
            const int32_t centre = top + int32_t(c) * band + band / 2;
            const int32_t half = band / 2 - 2;
            fill(CIntRect{kLeft, top + int32_t(c) * band, kPlotWidth, band - 1}, 0x1E2127);
            for (int32_t x = 0; x < kPlotWidth; ++x) {
                const size_t from = offset + frames * size_t(x) / size_t(kPlotWidth);
                const size_t to = offset + frames * size_t(x + 1) / size_t(kPlotWidth);
                double peak = 0.0;
                for (size_t n = from; n < to; ++n) peak = std::max(peak, std::fabs(audio.channels[c][n]));
                const int32_t h = std::max(1, int32_t(std::lround(std::min(peak, 1.0) * half)));
                fill(CIntRect{kLeft + x, centre - h, 1, 2 * h}, rgb);
            }
            if (std::isfinite(threshold)) {
                const int32_t h = int32_t(std::lround(std::pow(10.0, threshold / 20.0) * half));
                for (int32_t x = 0; x < kPlotWidth; x += 6) {
                    fill(CIntRect{kLeft + x, centre - h, 3, 1}, 0xE0B050);
                    fill(CIntRect{kLeft + x, centre + h, 3, 1}, 0xE0B050);
                }
            }
            fill(CIntRect{kLeft, centre, kPlotWidth, 1}, 0x3A3F48);
        }
    }

    // The gain reduction per pixel column: the gain from input to output of the column's frames
    // (the root mean square of both, where the input lies above -60 dBFS) below the largest such
    // gain, in rows top to top + height from 0 dB down to -range dB.
    double reduction(const Audio& in, const Audio& out, size_t delay, int32_t top, int32_t height) {
        const size_t frames = std::min(in.frames(), out.frames() > delay ? out.frames() - delay : 0);
        std::vector<double> gains(size_t(kPlotWidth), NAN);
        double best = -INFINITY;
        for (int32_t x = 0; x < kPlotWidth; ++x) {
            const size_t from = frames * size_t(x) / size_t(kPlotWidth);
            const size_t to = frames * size_t(x + 1) / size_t(kPlotWidth);
            double sumIn = 0.0, sumOut = 0.0;
            for (size_t c = 0; c < std::min(in.channels.size(), out.channels.size()); ++c)
                for (size_t n = from; n < to; ++n) {
                    sumIn += in.channels[c][n] * in.channels[c][n];
                    sumOut += out.channels[c][n + delay] * out.channels[c][n + delay];
                }
            const size_t count =
                std::max<size_t>(1, (to - from) * std::min(in.channels.size(), out.channels.size()));
            const double rmsIn = std::sqrt(sumIn / double(count)), rmsOut = std::sqrt(sumOut / double(count));
            if (rmsIn > 0.001 && rmsOut > 0.0) {
                gains[size_t(x)] = 20.0 * std::log10(rmsOut / rmsIn);
                best = std::max(best, gains[size_t(x)]);
            }
        }
        double deepest = 0.0;
        for (double& gain : gains)
            if (std::isfinite(gain)) {
                gain -= best;
                deepest = std::min(deepest, gain);
            }
        const double range = std::max(6.0, 3.0 * std::ceil(-deepest / 3.0));
        fill(CIntRect{kLeft, top, kPlotWidth, height}, 0x1E2127);
        for (double db = 0.0; db <= range + 1e-9; db += 3.0) {
            const int32_t y = top + int32_t(std::lround(db / range * (height - 1)));
            fill(CIntRect{kLeft, y, kPlotWidth, 1}, 0x2E333B);
            char label[16];
            std::snprintf(label, sizeof label, "%g", db == 0.0 ? 0.0 : -db);
            text(label, 12, y + 4, 0x9AA3AF);
        }
        for (int32_t x = 0; x < kPlotWidth; ++x) {
            if (!std::isfinite(gains[size_t(x)])) continue;
            const int32_t h = int32_t(std::lround(-gains[size_t(x)] / range * (height - 1)));
            fill(CIntRect{kLeft + x, top, 1, std::max(1, h)}, 0x5AA9E6);
        }
        return deepest;
    }

    bool write(const std::string& path) const {
        return pngFile::write(path, kWidth, kHeight, m_bitmap.pixels(), m_bitmap.stride()) == 0;
    }

private:
    CFont m_font;
    CLinearBitmap m_bitmap;
};

int usage() {
    std::fprintf(stderr,
                 "usage: orlan-plot [--threshold DB] [--caption TEXT] [--delay FRAMES] IN.wav OUT.wav "
                 "PICTURE.png\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double threshold = NAN;
    std::string caption;
    long delay = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threshold" && i + 1 < argc) {
            char* end = nullptr;
            threshold = std::strtod(argv[++i], &end);
            if (!end || *end || !std::isfinite(threshold)) return usage();
        } else if (arg == "--caption" && i + 1 < argc) {
            caption = argv[++i];
        } else if (arg == "--delay" && i + 1 < argc) {
            char* end = nullptr;
            delay = std::strtol(argv[++i], &end, 10);
            if (!end || *end || delay < 0 || delay > (1L << 24)) return usage();
        } else if (!arg.empty() && arg[0] != '-') {
            files.push_back(arg);
        } else {
            return usage();
        }
    }
    if (files.size() != 3) return usage();
    Audio in, out;
    std::string error;
    if (!orlanhost::readAudioFile(files[0], in, error) || !orlanhost::readAudioFile(files[1], out, error)) {
        std::fprintf(stderr, "orlan-plot: %s\n", error.c_str());
        return 2;
    }
    Picture picture;
    if (!picture.make(error)) {
        std::fprintf(stderr, "orlan-plot: %s\n", error.c_str());
        return 2;
    }
    const std::string name = files[1].substr(files[1].find_last_of('/') + 1);
    picture.text(name + (caption.empty() ? "" : ":  " + caption), 12, 18, 0xE6E9EE);
    picture.text("Input", 12, 44, 0x9AA3AF);
    picture.waveform(in, 0, 30, 150, 0x7FC97F, threshold);
    picture.text("Output", 12, 200, 0x9AA3AF);
    picture.waveform(out, size_t(delay), 186, 150, 0x7FC9C0, threshold);
    picture.text("GR dB", 12, 356, 0x9AA3AF);
    const double deepest = picture.reduction(in, out, size_t(delay), 366, 68);
    if (!picture.write(files[2])) {
        std::fprintf(stderr, "orlan-plot: cannot write %s\n", files[2].c_str());
        return 2;
    }
    if (const std::string problem = orlantools::checkPng(files[2], kWidth, kHeight); !problem.empty()) {
        std::fprintf(stderr, "orlan-plot: %s: %s\n", files[2].c_str(), problem.c_str());
        return 2;
    }
    std::printf("wrote %s: %d x %d, the waveforms and a gain reduction of up to %.1f dB\n", files[2].c_str(),
                int(kWidth), int(kHeight), -deepest);
    return 0;
}
