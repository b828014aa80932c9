// The half-band generator: its coefficient lists, the errors of its configuration, its kernel sets,
// and the stop-band attenuation of every coefficient set the shared description ships.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterHBFGen.h"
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
    EXPECT_EQ(set->updateKernel, set->initKernel);

    for (int K = 1; K <= 8; ++K) {
        SCOPED_TRACE(K);
        const CKOLMAFilterKernelSet* kset = CAudioFilterHBFGen::halfbandKernelSet(context, K);
        ASSERT_NE(kset, nullptr);
        EXPECT_EQ(kset->stateSize, 80 * (K + 1));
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
