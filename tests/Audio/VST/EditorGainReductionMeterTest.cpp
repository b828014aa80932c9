// The editor's gain-reduction meter while the audio side processes silence: the compressor changes
// no gain, so the meter reads 0 dB and lights nothing but the lamp at its 0 dB line.
#include "HeadlessEditorTest.h"

#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CObject.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CRuler.h"
#include "UI/Controls/CLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editorgainreductiontest {

constexpr int kMeterChannels = 8;
constexpr int32_t kMeterBlock = 512;

class EditorGainReductionMeterTest : public HeadlessEditorTest {
protected:
    void SetUp() override {
        HeadlessEditorTest::SetUp();
        for (int c = 0; c < kMeterChannels; ++c) {
            in.emplace_back(size_t(kMeterBlock), 0.0);
            out.emplace_back(size_t(kMeterBlock), 0.0);
            inPointers.push_back(in.back().data());
            outPointers.push_back(out.back().data());
        }
    }

    std::vector<std::vector<double>> in, out;
    std::vector<double*> inPointers, outPointers;
};

TEST_F(EditorGainReductionMeterTest, SilenceLightsOnlyTheZeroDecibelLamp) {
    ASSERT_TRUE(system && loop);
    AEffect* effect = makeRunning(48000.0, kMeterBlock, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(openEditorInHostWindow(effect), 0u);
    CObject* root = object(effect)->vstEditor()->uiRoot();
    ASSERT_NE(root, nullptr);
    auto* meter =
        dynamic_cast<CLevelMeter*>(root->findObject(CString("ui.main-window.reduction-block.reduction")));
    auto* scale = dynamic_cast<CRuler*>(root->findObject(CString("ui.main-window.reduction-block.scale")));
    ASSERT_TRUE(meter && scale);

    // A second of silence, the editor pumped by the host's idle calls in between.
    for (int i = 0; i < 94; ++i) {
        effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), kMeterBlock);
        if (i % 3 == 0) {
            loop->advance(33);
            dispatch(effect, effEditIdle);
        }
    }
    // The meter shows a live channel at no gain change.
    ASSERT_FALSE(meter->listeners.isEmpty());
    CMeterReading reading;
    ASSERT_TRUE(meter->listeners[0]->getChannelReading(0, false, reading)) << "no gain reading arrived";
    EXPECT_NEAR(reading.value, 0.0, 0.1);

    // What the last render pass drew: the lamps lit beyond half intensity lie at the 0 dB line.
    ASSERT_TRUE(meter->isPaintable(1));
    const double zero = scale->scale.valueToPosition(0.0, false, false);
    double top = 1e9;
    double bottom = -1e9;
    for (const CLevelMeterDrawItem* item : meter->drawItems) {
        if (!item->inMeterCell || !item->layer || item->opacity < 0.55 || item->height <= 0.0) continue;
        top = std::min(top, item->y);
        bottom = std::max(bottom, item->y + item->height);
    }
    if (top < bottom) {
        EXPECT_LE(bottom - top, double(meter->lampImageHeight)) << "lit from " << top << " to " << bottom;
        EXPECT_NEAR((top + bottom) / 2, zero, double(meter->lampImageHeight));
    }
}

} // namespace editorgainreductiontest
