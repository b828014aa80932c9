// The serial generator: the chains of the shared description, how its items adjust the values
// they hand on, and the errors of an item.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Core/ObjectClass.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

constexpr double kSerialFs = 48000.0;

// Appends one stage whose b holds the values it was given and whose a holds the sample rate, the
// value count and the reserved pointer.
class TRecordingGen : public CAudioFilterGen {
public:
    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override {
        CAudioFilterStage* stage = stages.addStage();
        for (int32_t i = 0; i < valueCount; ++i) stage->b.add(values[i]);
        stage->a.add(sampleRate);
        stage->a.add(double(valueCount));
        stage->a.add(double(reinterpret_cast<intptr_t>(reserved)));
    }
};

const CClassTagEntry* recordingRows() {
    static const CClassTagEntry rows[] = {
        classRow<TRecordingGen>("test:fltgen-record"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class SerialGenTest : public FilterTest {
protected:
    void SetUp() override {
        setUp({recordingRows()});
        ASSERT_EQ(create(shared, "test:fltgen-record", "record", {}), "");
    }

    // A serial generator below the shared root with items of the given "adjust" texts, each
    // running the recording generator.
    const CAudioFilterSerialGen& serial(std::initializer_list<const char*> adjusts) {
        CObject* object = nullptr;
        EXPECT_EQ(shared->addChild(object, CString("audio:fltgen-serial"), CString("serial"), false),
                  nullptr);
        EXPECT_EQ(takeMessage(object->init()), "");
        for (const char* adjust : adjusts)
            EXPECT_EQ(create(object, "audio:fltgen-serial-item", "item",
                             {{"fltgen", "^^record"}, {"adjust", adjust}}),
                      "");
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        return *dynamic_cast<CAudioFilterSerialGen*>(object);
    }
    // The values each stage's generator received.
    static std::vector<std::vector<double>> received(const CAudioFilterStageList& stages) {
        std::vector<std::vector<double>> out;
        for (int i = 0; i < stages.stages.count(); ++i) out.push_back(arrayOf(stages.stages[i]->b));
        return out;
    }
    // The factors of an item with an "adjust" text.
    std::vector<double> factors(const char* adjust) { return arrayOf(serial({adjust}).items()[0]->adjust()); }
};

} // namespace

TEST_F(SerialGenTest, ItemsScaleTheValuesTheyHandOnAfreshEachTime) {
    const Values values = Values::fgb(1000.0, 2.0, 1.0);
    const Stages stages = generate(serial({"1.0,1.0,0.924825", "0.5", ""}), kSerialFs, values);
    EXPECT_EQ(received(*stages), (std::vector<std::vector<double>>{
                                     {1000.0, 2.0, 0.924825}, {500.0, 2.0, 1.0}, {1000.0, 2.0, 1.0}}));
    EXPECT_EQ(values.values, (std::vector<double>{1000.0, 2.0, 1.0}));
    // The sample rate, the count and the reserved pointer pass unchanged.
    EXPECT_EQ(arrayOf(stages->stages[0]->a), (std::vector<double>{kSerialFs, 3.0, 0.0}));

    // More values than the inline scratch holds.
    const Values six = {{"a", 1.0}, {"b", 2.0}, {"c", 3.0}, {"d", 4.0}, {"e", 5.0}, {"f", 6.0}};
    EXPECT_EQ(
        received(*generate(serial({"2,1,1,1,1,0.5", "3"}), kSerialFs, six)),
        (std::vector<std::vector<double>>{{2.0, 2.0, 3.0, 4.0, 5.0, 3.0}, {3.0, 2.0, 3.0, 4.0, 5.0, 6.0}}));
    EXPECT_EQ(received(*generate(serial({"2"}), kSerialFs, Values({}))),
              (std::vector<std::vector<double>>{{}}));
}

TEST_F(SerialGenTest, AdjustPartsAreCutAtCommasBeforeTheyAreRead) {
    EXPECT_EQ(factors("2,,3,"), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(factors("x,2"), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(factors("1,5"), (std::vector<double>{1.0, 5.0}));
    EXPECT_EQ(factors(" 0.5,-0.25,1e3"), (std::vector<double>{1.0, -0.25, 1.0}));
    EXPECT_EQ(factors(""), (std::vector<double>{}));
}

TEST_F(SerialGenTest, TheSharedChainsRunTheirGenerators) {
    const Values values = Values::fgb(1000.0, 2.0, 1.0);
    // The fixed peaking filter is the peaking generator with its bandwidth scaled.
    EXPECT_EQ(coefficientsOf(*generate(gen("peak_tensaB_fixed"), kSerialFs, values)),
              coefficientsOf(*generate(gen("peak_tensaB"), kSerialFs, Values::fgb(1000.0, 2.0, 0.924825))));
    // Two identical sections in series, sharing one kernel set with a context.
    for (const char* name : {"lp4_lr_bw2", "hp4_lr_bw2"}) {
        SCOPED_TRACE(name);
        const Stages stages = generate(gen(name), kSerialFs, values, kernelContext());
        ASSERT_EQ(stages->stages.count(), 2);
        const std::vector<double> single =
            coefficientsOf(*generate(gen(name[0] == 'l' ? "lp2_rbj2" : "hp2_rbj2"), kSerialFs, values));
        EXPECT_EQ(arrayOf(stages->stages[0]->b), arrayOf(stages->stages[1]->b));
        EXPECT_EQ(arrayOf(stages->stages[0]->a), arrayOf(stages->stages[1]->a));
        EXPECT_EQ(coefficientsOf(*stages), [&] {
            std::vector<double> twice = single;
            twice.insert(twice.end(), single.begin(), single.end());
            return twice;
        }());
        EXPECT_NE(stages->stages[0]->kernelSet, nullptr);
        EXPECT_EQ(stages->stages[0]->kernelSet, stages->stages[1]->kernelSet);
    }
    // An item whose generator appends nothing leaves no trace; the next one still runs.
    CObject* object = nullptr;
    ASSERT_EQ(shared->addChild(object, CString("audio:fltgen-serial"), CString("mixed"), false), nullptr);
    ASSERT_EQ(takeMessage(object->init()), "");
    ASSERT_EQ(create(object, "audio:fltgen-serial-item", "item",
                     {{"fltgen", "^^audio.flt.lp2_rbj"}, {"adjust", "100"}}),
              "");
    ASSERT_EQ(create(object, "content", "other", {}), "");
    ASSERT_EQ(create(object, "audio:fltgen-serial-item", "item", {{"fltgen", "^^audio.flt.lp2_rbj"}}), "");
    ASSERT_EQ(takeMessage(object->initChilds()), "");
    const auto& mixed = *dynamic_cast<CAudioFilterSerialGen*>(object);
    EXPECT_EQ(mixed.items().count(), 2);
    EXPECT_EQ(coefficientsOf(*generate(mixed, kSerialFs, values)),
              coefficientsOf(*generate(gen("lp2_rbj"), kSerialFs, values)));
    // Without items nothing.
    EXPECT_EQ(generate(serial({}), kSerialFs, values)->stages.count(), 0);
}

TEST_F(SerialGenTest, AnItemNeedsAGenerator) {
    CObject* object = nullptr;
    ASSERT_EQ(shared->findObject(CString("audio"))
                  ->addChild(object, CString("audio:fltgen-serial"), CString("bad"), false),
              nullptr);
    EXPECT_EQ(create(object, "audio:fltgen-serial-item", "item", {{"adjust", "2"}}),
              "Object name attribute 'fltgen' cannot be empty.");
    EXPECT_EQ(create(object, "audio:fltgen-serial-item", "item", {{"fltgen", "^^nothing"}}),
              "Name attribute 'fltgen' refers to a non-existent object '^^nothing' ('audio.nothing')");
    EXPECT_EQ(
        create(object, "audio:fltgen-serial-item", "item", {{"fltgen", "shared::audio.fltarray.std"}}),
        "Name attribute 'fltgen' refers to object 'shared::audio.fltarray.std' ('audio.fltarray.std') of "
        "incompatible type.");
}
