// Parameter filters: their definitions, the checks of their names, the compressor mapping and the
// multiplier, and how a source change reaches the destinations (groups, resize, batch and time).
#include "ParamTestSupport.h"

#include "Audio/CAudioParamFilterDef.h"
#include "Audio/ParamFilters/CAudioParamFilterAComp.h"
#include "Audio/ParamFilters/CAudioParamFilterMult.h"

#include <cmath>
#include <memory>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Drives parameter filters from their definitions to the values they write. A definition splits
// its source and destination lists and creates the filter; init then checks the name counts, and
// attach computes the destinations for the first time. After that a change applied to a source
// parameter makes the filter recompute the destination, which the tests read from its rows or from
// the lines a recording bridge collects. Parameters must be defined in the collector before the
// filter is attached, or there are no values to compute from.
class ParamFilterTest : public ParamTestBase {
protected:
    // A filter definition below the root with the attributes given; its init's message.
    std::string makeDef(const char* tag,
                        std::initializer_list<std::pair<const char*, const char*>> attributes,
                        CAudioParamFilterDef** def) {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString(tag), CString("filter"), false), nullptr);
        for (const auto& [name, value] : attributes)
            EXPECT_EQ(object->setAttribute(CString(name), CString(value), false), nullptr);
        *def = dynamic_cast<CAudioParamFilterDef*>(object);
        // The message is returned so that refused definitions can be tested too. The definition
        // pointer is already set by then and can be used whatever init says.
        return takeMessage(object->init());
    }

    // A filter made, initialised and attached from a definition.
    std::unique_ptr<CAudioParamFilter> makeFilter(const char* tag, const char* src, const char* dst,
                                                  const char* division = "") {
        CAudioParamFilterDef* def = nullptr;
        EXPECT_EQ(makeDef(tag, {{"src", src}, {"dst", dst}, {"is-division", division}}, &def), "");
        // The caller owns the created filter, so it goes straight into a unique_ptr; destroying it
        // is also what cuts it off from its sources.
        std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
        EXPECT_EQ(takeMessage(filter->init(def, collector, def->sourceNames(), def->destinationNames())), "");
        // Until this call the filter has only its parameter names; attaching fills the destination
        // from the current source values.
        filter->attach(0.0);
        return filter;
    }

    // The five compressor settings with groups 0 and 1, and the gain they give.
    void defineCompressor() {
        // The first row serves as group 0 and as the template for elements that other groups lack;
        // the second row is group 1. The destination starts with one row only, and attaching adds
        // the other.
        define(makeInfo("threshold", 1, {{-15}, {0}}));
        define(makeInfo("ratio", 1, {{1 / 1.75}, {1}}));
        define(makeInfo("knee", 1, {{6}, {6}}));
        define(makeInfo("attack", 1, {{0.02}, {0.005}}));
        define(makeInfo("release", 1, {{0.15}, {0.15}}));
        define(makeInfo("compgain", 1, {{0}}));
    }
    CAudioParam* param(const char* name) { return collector->getParam(CString(name)); }
};

std::vector<std::string> names(const COwnedArray<CString>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(utf8(*list[i]));
    return out;
}

} // namespace

TEST_F(ParamFilterTest, DefinitionsSplitTheirListsAndRefuseEmptyOnes) {
    CAudioParamFilterDef* def = nullptr;
    ASSERT_EQ(makeDef("audio:param-filter-acomp", {{"src", ",threshold,,ratio,"}, {"dst", " a b ,c"}}, &def),
              "");
    // Empty parts between commas are dropped, but blanks belong to the name, so " a b " keeps its
    // outer ones.
    EXPECT_EQ(names(def->sourceNames()), (std::vector<std::string>{"threshold", "ratio"}));
    EXPECT_EQ(names(def->destinationNames()), (std::vector<std::string>{" a b ", "c"}));
    std::unique_ptr<CAudioParamFilter> acomp(def->createFilter());
    EXPECT_NE(dynamic_cast<CAudioParamFilterAComp*>(acomp.get()), nullptr);
    EXPECT_FALSE(acomp->isAttached());

    ASSERT_EQ(makeDef("audio:param-filter-mult", {{"src", "a,b"}, {"dst", "c"}}, &def), "");
    std::unique_ptr<CAudioParamFilter> mult(def->createFilter());
    EXPECT_NE(dynamic_cast<CAudioParamFilterMult*>(mult.get()), nullptr);

    // A list of nothing but commas leaves no names and counts as empty.
    EXPECT_EQ(makeDef("audio:param-filter-mult", {{"src", ",,"}, {"dst", "c"}}, &def),
              "No source parameters defined.");
    EXPECT_EQ(makeDef("audio:param-filter-mult", {{"src", "a,b"}}, &def),
              "No destination parameters defined.");
}

TEST_F(ParamFilterTest, FiltersCheckTheNumbersOfTheirParameters) {
    struct Case {
        const char* src;
        const char* dst;
        const char* message;
    };
    // The compressor filter needs at least five sources and one destination. Either list may hold
    // up to nine names, so nine pass, ten are refused and a sixth source is accepted.
    const Case cases[] = {
        {"a,b,c,d", "g", "Not enough source parameters 4 defined in the param filter (required 5)."},
        {"a,b,c,d,e,f,g,h,i,j", "g", "Too many source parameters 10 defined in the param filter."},
        {"a,b,c,d,e", ",", "Not enough destination parameters 0 defined in the param filter (required 1)."},
        {"a,b,c,d,e", "a,b,c,d,e,f,g,h,i,j",
         "Too many destination parameters 10 defined in the param filter."},
        {"a,b,c,d,e,f", "g", ""},
        {"a,b,c,d,e,f,g,h,i", "a,b,c,d,e,f,g,h,i", ""},
    };
    // Its own names do not matter here: init is handed the lists of each case, and the definition
    // only creates a fresh filter per case.
    CAudioParamFilterDef* def = nullptr;
    ASSERT_EQ(makeDef("audio:param-filter-acomp", {{"src", "x"}, {"dst", "y"}}, &def), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        COwnedArray<CString> src;
        COwnedArray<CString> dst;
        CString(c.src).split(src, ',', true);
        CString(c.dst).split(dst, ',', true);
        std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
        EXPECT_EQ(takeMessage(filter->init(def, collector, src, dst)), c.message);
        // The number of sources is compared only for the cases that init accepts.
        if (!*c.message) {
            EXPECT_EQ(filter->sources().count(), src.count());
        }
    }
}

TEST_F(ParamFilterTest, TheCompressorMappingGivesTheCompensationGain) {
    // The tolerance is half a unit of the sixth decimal. Turning a ratio into its reciprocal turns
    // the gain into its reciprocal as well, which the product below checks far more tightly.
    EXPECT_NEAR(CAudioParamFilterAComp::gainOf(-15, 1 / 1.75, 6, 0.02, 0.15), 1.119726, 5e-7);
    EXPECT_NEAR(CAudioParamFilterAComp::gainOf(-15, 1.75, 6, 0.02, 0.15), 0.893075, 5e-7);
    EXPECT_NEAR(CAudioParamFilterAComp::gainOf(-15, 1.75, 6, 0.02, 0.15) *
                    CAudioParamFilterAComp::gainOf(-15, 1 / 1.75, 6, 0.02, 0.15),
                1.0, 1e-12);
    EXPECT_NEAR(CAudioParamFilterAComp::gainOf(0, 1, 6, 0.005, 0.15), 1.0000011, 5e-8);
    // An attack of 0.05 s or more gives weight 0: no compensation.
    for (double attack : {0.05, 0.2, 3.0})
        for (double ratio : {0.001, 0.25, 4.0, 20.0})
            EXPECT_EQ(CAudioParamFilterAComp::gainOf(-30, ratio, 12, attack, 0.01), 1.0)
                << attack << " " << ratio;
    // A release shorter than the attack scales the weight down.
    const double full = CAudioParamFilterAComp::gainOf(-30, 0.25, 0, 0.01, 1.0);
    // The release is now half the attack of 0.01. The compensation gets weaker but does not
    // vanish, so the gain stays between 1 and the full value.
    const double scaled = CAudioParamFilterAComp::gainOf(-30, 0.25, 0, 0.01, 0.005);
    EXPECT_GT(full, scaled);
    EXPECT_GT(scaled, 1.0);
}

TEST_F(ParamFilterTest, TheDestinationFollowsEverySourceOfEveryGroup) {
    defineCompressor();
    // The sources are listed in the order of gainOf's arguments, since the filter tells them apart
    // by position.
    auto filter = makeFilter("audio:param-filter-acomp", "threshold,ratio,knee,attack,release", "compgain");
    EXPECT_TRUE(filter->isAttached());
    // Attaching computed the template and both groups.
    CAudioParam* gain = param("compgain");
    // These are the results of calling gainOf directly with the settings of group 0 and group 1.
    EXPECT_NEAR(rowOf(gain->values, 0).at(0), 1.119726, 5e-7);
    EXPECT_NEAR(rowOf(gain->values, 1).at(0), 1.0000011, 5e-8);

    // The bridge is created after attaching, so the first computation is not among its lines.
    RecordingBridge bridge(collector, gain);
    // Moving the ratio from 1/1.75 to 1.75 flips the gain from about 1.12 to its reciprocal, about
    // 0.893.
    RealChange ratio(param("ratio"), 0, 0, {1.75});
    param("ratio")->applyChange(ratio.change, nullptr, CAudioParamChangeContext());
    EXPECT_NEAR(rowOf(gain->values, 0).at(0), 0.893075, 5e-7);
    ASSERT_EQ(bridge.lines().size(), 1u);
    // The line names group 0, first element 0 and one value. The value itself is cut off because
    // it is not a round number; the row check above covers it.
    EXPECT_EQ(bridge.lines()[0].substr(0, 8), "g0 f0 n1");

    // Inside a batch: the destination's change travels in the same batch at the same time, without
    // undo.
    CAudioParamChangeQueue batch;
    CAudioParamUndoData undo(CString("edit"), false, -1);
    CAudioParamChangeContext context;
    context.batch = &batch;
    context.undoData = &undo;
    context.time = 0.25;
    // An attack of 0.05 takes the weight to 0, so group 1 goes from 1.0000011 to exactly 1.
    RealChange attack(param("attack"), 1, 0, {0.05});
    param("attack")->applyChange(attack.change, nullptr, context);
    EXPECT_EQ(rowOf(gain->values, 1), std::vector<double>{1.0});
    std::vector<std::string> queued;
    // Walking from the head also proves the order: the source's change is queued before the one it
    // causes.
    for (auto* node = batch.head(); node; node = node->next)
        queued.push_back(utf8(*node->record->param->name) + "@" + std::to_string(node->record->time));
    EXPECT_EQ(queued, (std::vector<std::string>{"attack@0.250000", "compgain@0.250000"}));
    // Undo data holds the edit of the source only; the destination's computed change leaves no
    // entry.
    EXPECT_EQ(undo.groupCount(), 1);
    EXPECT_EQ(undo.entries.find(CString("compgain")), nullptr);
    batch.clear();

    // Destroyed: the sources no longer reach it.
    filter.reset();
    // An attached filter would bring group 1 back to about 1.0000011, so an exact 1.0 proves that
    // nothing was computed.
    RealChange back(param("attack"), 1, 0, {0.005});
    param("attack")->applyChange(back.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(rowOf(gain->values, 1), std::vector<double>{1.0});
}

TEST_F(ParamFilterTest, AResizingChangeComputesUpToTheLongestSource) {
    define(makeInfo("b", 1, {{1}, {2, 3, 4}}));
    define(makeInfo("c", 1, {{10}, {5}}));
    define(makeInfo("bc", 1, {{0}}));
    auto filter = makeFilter("audio:param-filter-mult", "b,c", "bc");
    CAudioParam* product = param("bc");
    // Group 1 of c holds one element; the others read c's template value 10.
    EXPECT_EQ(rowOf(product->values, 1), (std::vector<double>{10, 30, 40}));

    RecordingBridge bridge(collector, product);
    // The last argument makes this a resizing change. Although c supplies one value, all three
    // elements of b are recomputed: 2 * 2 = 4, and the other two fall back to c's template value
    // and stay at 30 and 40.
    RealChange whole(param("c"), 1, 0, {2}, true);
    param("c")->applyChange(whole.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(bridge.lines(), std::vector<std::string>{"g1 f0 n3 4 30 40"});
    EXPECT_EQ(rowOf(product->values, 1), (std::vector<double>{4, 30, 40}));
    // Without resize only the changed run is computed.
    RealChange one(param("b"), 1, 2, {5});
    param("b")->applyChange(one.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(bridge.lines().back(), "g1 f2 n1 50");
}

TEST_F(ParamFilterTest, TheMultiplierDividesAsFloatingPointDoes) {
    define(makeInfo("b", 1, {{3}, {0}}));
    define(makeInfo("c", 1, {{0}, {0}}));
    define(makeInfo("q", 1, {{0}}));
    auto filter = makeFilter("audio:param-filter-mult", "b,c", "q", "true");
    EXPECT_TRUE(static_cast<CAudioParamFilterMult*>(filter.get())->isDivision());
    CAudioParam* quotient = param("q");
    // Group 0 divides 3 by 0 and gives infinity; group 1 divides 0 by 0 and gives NaN. Neither is
    // caught or replaced.
    EXPECT_TRUE(std::isinf(rowOf(quotient->values, 0).at(0)));
    EXPECT_TRUE(std::isnan(rowOf(quotient->values, 1).at(0)));
    // A finite divisor brings the group back to an ordinary value: 3 / 4 = 0.75.
    RealChange c(param("c"), 0, 0, {4});
    param("c")->applyChange(c.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(rowOf(quotient->values, 0), std::vector<double>{0.75});
}

TEST_F(ParamFilterTest, NothingIsComputedWhileAParameterHasNoValues) {
    define(makeInfo("b", 1, {{3}}));
    // Called for its effect: asking for the name puts a parameter without info or values into the
    // collector.
    collector->getParam(CString("c")); // no info, no values
    define(makeInfo("p", 1, {{7}}));
    auto filter = makeFilter("audio:param-filter-mult", "b,c", "p");
    // Neither attaching nor this change may write to p, which therefore keeps its default of 7.
    RealChange b(param("b"), 0, 0, {4});
    param("b")->applyChange(b.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(rowOf(param("p")->values, 0), std::vector<double>{7});
}
