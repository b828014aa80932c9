// The half-band generator: its coefficient lists, the errors of its configuration, its kernel sets,
// and the stop-band attenuation of every coefficient set the shared description ships.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CRealFFT.h"
#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

class HBFGenTest : public FilterTest {
protected:
    // The lists a generator reads from the attributes, or the message of its failure.
    std::string lists(std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CObject* object = nullptr;
        const std::string message = create(shared, "audio:fltgen-hbf", "hbf", attributes, &object);
        if (!message.empty()) return message;
        const auto* hbf = dynamic_cast<CAudioFilterHBFGen*>(object);
        std::string out;
        for (const CArray<double>* list : {&hbf->coeffsA(), &hbf->coeffsB()}) {
            out += out.empty() ? "a:" : " b:";
            for (double value : *list) {
                char text[32];
                std::snprintf(text, sizeof text, " %g", value);
                out += text;
            }
        }
        return out;
    }
};

} // namespace

TEST_F(HBFGenTest, ListsAreReadPartByPart) {
    EXPECT_EQ(lists({{"a", "0.5"}, {"b", "0.25"}}), "a: 0.5 b: 0.25");
    EXPECT_EQ(lists({{"a", "0.1,,0.2,"}, {"b", "0.3,0.4"}}), "a: 0.1 0.2 b: 0.3 0.4");
    EXPECT_EQ(lists({{"a", "0.1,x"}, {"b", "0.3, 0.4"}}), "a: 0.1 0 b: 0.3 0");
    EXPECT_EQ(lists({{"a", "-0.5,1e-3"}, {"b", "1,2"}}), "a: -0.5 0 b: 1 2");
    EXPECT_EQ(lists({{"a", "1,2,3,4,5,6,7,8"}, {"b", "1,2,3,4,5,6,7,8"}}),
              "a: 1 2 3 4 5 6 7 8 b: 1 2 3 4 5 6 7 8");
}

TEST_F(HBFGenTest, ConfigurationErrors) {
    EXPECT_EQ(lists({}), "Not enough 'a' coefficients defined.");
    EXPECT_EQ(lists({{"a", ""}, {"b", "0.5"}}), "Not enough 'a' coefficients defined.");
    EXPECT_EQ(lists({{"a", ",,"}, {"b", "0.5"}}), "Not enough 'a' coefficients defined.");
    EXPECT_EQ(lists({{"a", "0.5"}}), "Not enough 'b' coefficients defined.");
    EXPECT_EQ(lists({{"a", "0.1,0.2,0.3"}, {"b", "0.1,0.2"}}),
              "Coefficient count should match in 'a' and 'b' coefficient lists.");
    // No kernel runs more than 8 coefficients per branch: a longer list would leave the stage
    // without kernels.
    EXPECT_EQ(lists({{"a", "1,2,3,4,5,6,7,8,9"}, {"b", "1,2,3,4,5,6,7,8,9"}}),
              "Too many coefficients defined: at most 8 per list are supported.");
}

TEST_F(HBFGenTest, OneStageOfTheListsWithTheKernelSetOfItsLength) {
    CKOLMAContext* context = kernelContext();
    const auto& single = make<CAudioFilterHBFGen>("audio:fltgen-hbf", {{"a", "0.5"}, {"b", "0.25"}});
    // Neither the rate nor the values matter.
    const Stages stages = generate(single, 0.0, Values({}), context);
    ASSERT_EQ(stages->stages.count(), 1);
    EXPECT_EQ(arrayOf(stages->stages[0]->b), (std::vector<double>{0.5}));
    EXPECT_EQ(arrayOf(stages->stages[0]->a), (std::vector<double>{0.25}));
    EXPECT_EQ(stages->latency, 0);
    const CKOLMAFilterKernelSet* set = stages->stages[0]->kernelSet;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->stateSize, 160);
    EXPECT_STREQ(set->initKernel->name, "KOLMA_flthbf2i");
    EXPECT_EQ(set->updateKernel, set->initKernel);
    EXPECT_STREQ(set->processKernel->name, "KOLMA_flthbf2");

    for (int K = 1; K <= 8; ++K) {
        SCOPED_TRACE(K);
        const CKOLMAFilterKernelSet* kset = CAudioFilterHBFGen::halfbandKernelSet(context, K);
        ASSERT_NE(kset, nullptr);
        EXPECT_EQ(kset->stateSize, 80 * (K + 1));
        EXPECT_EQ(kset->initKernel->name, "KOLMA_flthbf" + std::to_string(2 * K) + "i");
        EXPECT_EQ(kset->updateKernel, kset->initKernel);
        EXPECT_EQ(kset->processKernel->name, "KOLMA_flthbf" + std::to_string(2 * K));
    }
    EXPECT_EQ(CAudioFilterHBFGen::halfbandKernelSet(context, 9), nullptr);
    EXPECT_EQ(CAudioFilterHBFGen::halfbandKernelSet(nullptr, 1), nullptr);

    // Generators of the same length share one set.
    const Stages steep = generate(gen("hbf106t20"), 48000.0, Values({}), context);
    const Stages soft = generate(gen("hbf225t4"), 96000.0, Values::fgb(1000.0, 1.0, 1.0), context);
    EXPECT_EQ(steep->stages[0]->kernelSet, soft->stages[0]->kernelSet);
    bool created = true;
    EXPECT_EQ(CKOLMAFilterWorkspace::getKernelSet(context, 4, created), steep->stages[0]->kernelSet);
    EXPECT_FALSE(created);
    // Without a context: the same lists, no set.
    const Stages alone = generate(gen("hbf106t20"), 48000.0, Values({}));
    EXPECT_EQ(alone->stages[0]->kernelSet, nullptr);
    EXPECT_EQ(coefficientsOf(*alone), coefficientsOf(*steep));
    EXPECT_EQ(arrayOf(alone->stages[0]->b),
              (std::vector<double>{0.035832788431062100, 0.272040143396457710, 0.572057197235700250,
                                   0.827124761997323770}));
}

TEST_F(HBFGenTest, EveryShippedSetReachesItsStopBandAttenuation) {
    // Named by attenuation and transition: "t20" sets have a transition band of 0.05·Fs around
    // Fs/4, "t4" sets one of 0.25·Fs; their selector labels read "-212/0.05" ... "-62/0.25".
    const struct {
        const char* name;
        double attenuation;
        double transition;
    } sets[] = {
        {"hbf212t20", 212, 0.05}, {"hbf186t20", 186, 0.05}, {"hbf159t20", 159, 0.05},
        {"hbf133t20", 133, 0.05}, {"hbf106t20", 106, 0.05}, {"hbf80t20", 80, 0.05},
        {"hbf53t20", 53, 0.05},   {"hbf225t4", 225, 0.25},  {"hbf171t4", 171, 0.25},
        {"hbf116t4", 116, 0.25},  {"hbf62t4", 62, 0.25},
    };
    constexpr int kOrder = 16;
    constexpr int kSize = 1 << kOrder;
    constexpr int kLength = 16384;
    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        const Stages stages = generate(gen(set.name), 48000.0, Values({}), kernelContext());
        ASSERT_EQ(stages->stages.count(), 1);
        // The impulse response as the kernels compute it, in blocks; it has died away long before
        // its end, so its transform is the filter's response.
        const std::vector<double> h =
            runStage(kernelContext(), *stages->stages[0], impulse(kLength), 48000.0);
        ASSERT_EQ(h.size(), size_t(kLength));
        for (int i = kLength - 256; i < kLength; ++i) ASSERT_LT(std::fabs(h[size_t(i)]), 1e-18) << i;
        std::vector<double> spectrum(kSize, 0.0);
        std::copy(h.begin(), h.end(), spectrum.begin());
        CRealFFT fft(kOrder);
        fft.transform(1, spectrum.data());
        auto gainAt = [&](int bin) {
            if (bin == 0) return std::fabs(spectrum[0]);
            if (bin == kSize / 2) return std::fabs(spectrum[1]);
            return std::hypot(spectrum[size_t(2 * bin)], spectrum[size_t(2 * bin + 1)]);
        };
        // A low-pass of unit gain...
        EXPECT_NEAR(gainAt(0), 1.0, 1e-9);
        // ... whose stop band, from Fs/4 + transition/2 to Fs/2, lies at or below its attenuation
        // (and within a decibel of it).
        double peak = 0.0;
        for (int bin = int(std::ceil((0.25 + set.transition / 2) * kSize)); bin <= kSize / 2; ++bin)
            peak = std::max(peak, gainAt(bin));
        const double peakdB = 20.0 * std::log10(peak);
        EXPECT_LE(peakdB, -set.attenuation);
        EXPECT_GT(peakdB, -set.attenuation - 1.0);
    }
}
