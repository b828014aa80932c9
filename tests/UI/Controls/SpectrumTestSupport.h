#pragma once
// Helpers of the spectrum view and container tests: the UI parameter tests' instance and editor
// objects with the container's parameters ("SpectrumShared.xml") and "Spectrum.xml" below "ui": a
// visualisation exchange, a colour swatch, a freeze button, spectrum views and containers.
// Synthetic spectrum records are handed to the exchange as the interface client would; the render
// clock is the test's.
#include "UI/VizExchangeTestSupport.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CMemoryWriteBuffer.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"

#include <vector>

namespace tml::spectrumtest {

using namespace tml::uiparamtest;

class SpectrumTestBase : public vizexchangetest::VizExchangeTestBase {
protected:
    const char* sharedDescription() const override { return "Test/UI/SpectrumShared.xml"; }
    const char* editorDescription() const override { return "Test/UI/Spectrum.xml"; }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        for (const char* name : {"spectrum-slots", "spectrum-colors", "spectrum-underlay",
                                 "spectrum-static-color", "spectrum-static-data", "spectrum-static-enable",
                                 "spectrum-static-name", "spectrum-static-shift"})
            names.push_back(name);
        return names;
    }
    // Hands one spectrum record (every bin at power) of the stream to the exchange's listeners.
    void send(const char* vizName, int32_t channel, double power = 1e-4, int32_t group = 0,
              int32_t exportSlot = -1, int32_t bins = 1025) {
        CAudioVizDataSpectrum item;
        item.channel = channel;
        item.group = group;
        item.exportSlot = exportSlot;
        item.time = 1.0;
        item.sampleRate = 48000.0;
        item.fftSize = 2048;
        item.setCount(bins);
        for (int32_t i = 0; i < bins; ++i) item.values()[i] = power;
        exchange->dispatchVizItem(CString(vizName), item);
    }
    static std::vector<int> flags(const CSpectrum* view) {
        std::vector<int> out;
        for (uint8_t flag : view->displayData.channelFlags) out.push_back(flag);
        return out;
    }
    CErrorList* freeze(CObject* target, const char* source, bool state, int32_t index = 0) {
        CAttrMap arguments;
        arguments.setString("source", CString(source));
        arguments.setBool("state", state);
        arguments.setInt("index", index);
        return target->runEvent(CString("freeze"), arguments);
    }
};

} // namespace tml::spectrumtest
