// libFuzzer target: arbitrary bytes loaded as a stored spectrum ("aspc"), as a preset's data item
// reaches a spectrum view. No input may crash or allocate beyond what its bytes hold; a set that
// loads gives one power per level between -180 and +20 dB, writes out into bytes that read back to the
// same levels, and its spectrum draws as a curve of numbers.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CMemoryReader.h"
#include "FuzzSupport.h"
#include "UI/Controls/CSpectrumData.h"
#include "UI/Controls/CSpectrumDisplayData.h"

#include <cmath>

using namespace tml;

namespace spectrumdatafuzz {

void drawCurve(const CAudioVizDataSpectrum& record, int32_t smoothing) {
    CSpectrumDisplayData display;
    display.setChannelCount(1);
    CAudioVizDataSpectrum& channel = *display.channels[0];
    channel.setValues(record.values(), record.count());
    channel.sampleRate = record.sampleRate;
    channel.fftSize = record.fftSize;
    channel.mode = record.mode;
    display.channelFlags[0] = 1;
    display.minFreq = 20.0;
    display.maxFreq = 16000.0;
    display.pointCount = 64;
    display.minDb = -84.0;
    display.maxDb = -18.0;
    display.bottom = 100.0;
    display.smoothingIndex = smoothing;
    display.computePoints();
    for (const CPoint& p : display.points) fuzzsupport::requireAt(!std::isnan(p.y), __FILE__, __LINE__);
}

} // namespace spectrumdatafuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietLog quiet;
    setLogListener(&quiet);
    if (size > (1u << 20)) return 0;
    CMemoryBlock block;
    block.assign(data, int(size));
    CSpectrumData set;
    CErrorList* error = set.loadFromMemory(block);
    CAudioVizDataSpectrum record;
    CString group, channels;
    set.getVizData(record, group, channels);
    if (error) {
        delete error;
        fuzzsupport::requireAt(record.count() <= int32_t(size), __FILE__, __LINE__);
        return 0;
    }
    fuzzsupport::requireAt(record.count() == set.levelCount, __FILE__, __LINE__);
    for (int32_t i = 0; i < record.count(); ++i) {
        const double v = record.values()[i];
        fuzzsupport::requireAt(v >= 0.999999e-18 && v <= 100.0000001, __FILE__, __LINE__);
    }
    // What it writes reads back to the same levels.
    CMemoryWriteBuffer out;
    fuzzsupport::requireAt(set.write(out) == nullptr, __FILE__, __LINE__);
    CMemoryBlock written;
    out.getData(written, true);
    CSpectrumData again;
    CErrorList* reread = again.loadFromMemory(written);
    fuzzsupport::requireAt(reread == nullptr, __FILE__, __LINE__);
    if (again.levelCount != 0 || set.levelCount != 0)
        fuzzsupport::requireAt(again.levelCount == set.levelCount && again.packedLevels == set.packedLevels,
                               __FILE__, __LINE__);
    spectrumdatafuzz::drawCurve(record, set.mode & 15);
    return 0;
}
