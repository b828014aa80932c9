// The stateful kernels of the audio path on guarded buffers: no call writes outside its operands
// (the meter's ring included), and a call of n <= 0 samples changes nothing.
#include "Audio/KOLMA/KOLMABiquadKernels.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/KOLMA/KOLMATriodeKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tml {
namespace {

using namespace kolmatest;

using Prepare = std::function<void(CKOLMAContext&, std::vector<GuardedBuffer*>&)>;

// One kernel to check, with what it takes to build its operands: sizesFor reads stateDoubles for
// the length of operand 1, and the test hands prepare to runKernelCase.
struct BoundsCase {
    const CKOLMAKernelDesc* desc;
    // Doubles of the state operand (operand 1).
    int stateDoubles;
    // Gets the whole operand list, not only the state, because the meters' initialiser needs the
    // ring in operand 0 as well.
    Prepare prepare;
};

// Views operand 1 as the kernel's state record. T must match the kernel, and the buffer must hold
// at least sizeof(T) bytes, since nothing here checks either.
template <class T> T& stateOf(std::vector<GuardedBuffer*>& operands) {
    return *reinterpret_cast<T*>(operands[1]->data());
}

// Runs an initialiser on a state buffer with a buffer of values as operand 1 (or none).
void initWith(CKOLMAContext& context, const CKOLMAKernelDesc& init, GuardedBuffer& state, double constant,
              const std::vector<double>& values) {
    // An empty list means the initialiser takes the state alone, so no second operand is passed.
    if (values.empty()) {
        runKernel(context, init, 0, constant, {&state});
        return;
    }
    // The buffer is exactly as long as the list, and is needed only while the initialiser runs.
    GuardedBuffer coefs(context, int(values.size()), 0, "coefficients");
    coefs.fill(values);
    runKernel(context, init, 0, constant, {&state, &coefs});
}

Prepare compState() {
    return [](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        auto& c = stateOf<CKOLMACompState>(ops);
        c.threshold = -20, c.ratioFactor = 0.25, c.kneeWidth = 6;
        initWith(context, KOLMA_alphacompi, *ops[1], 0, {});
    };
}

// Writes the settings into the record first, then runs the initialiser over it with 48000 as its
// constant. The flag is captured by value because the returned function runs after envState has
// returned.
Prepare envState(bool inverted) {
    return [inverted](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        auto& e = stateOf<CKOLMAEnvState>(ops);
        e.attackTime = 0.01, e.releaseTime = 0.1, e.attackMode = 1, e.releaseMode = 2,
        e.isInverted = inverted;
        e.minRate = 0.2, e.punch = 0.5, e.isRelative = 1;
        initWith(context, KOLMA_alphaenvi, *ops[1], 48000, {});
    };
}

Prepare biquadState() {
    return [](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        initWith(context, KOLMA_fltbiqi, *ops[1], 48000, {0.2, 0.4, 0.2, -0.5, 0.3});
        // A fade that ends within the longest call, with a queued set behind it.
        stateOf<CKOLMABiquadState>(ops).fadeLength = 16;
        // The order matters: the first update comes after fadeLength is set and starts the fade,
        // and the second arrives before any sample has run, so its set has to wait. With a fade of
        // 16, calls of 1 to 7 samples stop inside it, while 40 and 513 run past its end.
        initWith(context, KOLMA_fltbiqu, *ops[1], 0, {0.3, 0.6, 0.3, -0.2, 0.1});
        initWith(context, KOLMA_fltbiqu, *ops[1], 0, {0.1, 0.2, 0.1, -0.9, 0.4});
    };
}

Prepare halfbandState(int count) {
    return [count](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        std::vector<double> coefs;
        // Gives count distinct values from 0.1 up to just below 0.9; a count of 4 gives 0.1, 0.3,
        // 0.5 and 0.7.
        for (int j = 0; j < count; ++j) coefs.push_back(0.1 + 0.8 * j / count);
        initWith(context, *kolmaHalfbandInitKernel(count), *ops[1], 0, coefs);
    };
}

// The ringLength of 4 must agree with the size sizesFor gives operand 0; change both together.
Prepare meterState(bool relative) {
    return [relative](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        auto& m = stateOf<CKOLMAMeterState>(ops);
        m.startValue = 0.5, m.ringLength = 4, m.subBlockLength = 3, m.integrationTime = 0.01;
        m.releaseTime = 0.05, m.referenceTime = 0.1, m.isRelative = relative;
        // Called directly rather than through initWith, because here the ring comes first and the
        // state second.
        runKernel(context, KOLMA_meteri, 0, 48000, {ops[0], ops[1]});
    };
}

Prepare rmsState() {
    return [](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        stateOf<CKOLMARmsState>(ops).cutoff = 100;
        initWith(context, KOLMA_rmsi, *ops[1], 48000, {});
    };
}

Prepare triodeState() {
    return [](CKOLMAContext& context, std::vector<GuardedBuffer*>& ops) {
        auto& t = stateOf<CKOLMATriodeState>(ops);
        t.cathodeStart = 0.8, t.plateStart = 0.4, t.couplingStart = 0.4, t.cathodeFreq = 1000,
        t.cathodeGain = 1;
        t.plateFreq = 22000, t.couplingFreq = 5, t.feedback = 1, t.supply = 200, t.gridBias = 7;
        t.isOutputInverted = 0, t.outputGain = 1;
        t.levelEnv.attackMode = t.levelEnv.releaseMode = t.sagEnv.attackMode = t.sagEnv.releaseMode = 1;
        initWith(context, KOLMA_triode2i, *ops[1], 48000, {});
    };
}

// The state operand holds the whole record, which is a whole number of doubles.
constexpr int kTriodeStateDoubles = int(sizeof(CKOLMATriodeState) / sizeof(double));
// The division above truncates, so a remainder would make the state buffer shorter than the
// record.
static_assert(sizeof(CKOLMATriodeState) % sizeof(double) == 0);

// The state sizes are in doubles, not bytes, and have to follow the record each prepare function
// writes.
std::vector<BoundsCase> cases() {
    std::vector<BoundsCase> all = {
        {&KOLMA_alphacomp, 9, compState()},
        {&KOLMA_alphacompe, 9, compState()},
        {&KOLMA_alphacompd, 9, compState()},
        {&KOLMA_alphacompde, 9, compState()},
        {&KOLMA_alphaenv, 28, envState(false)},
        {&KOLMA_alphaenvinv, 28, envState(true)},
        {&KOLMA_alphaenvinv2, 28, envState(true)},
        {&KOLMA_fltbiqcommon, 25, biquadState()},
        {&KOLMA_fltbiqlp, 25, biquadState()},
        {&KOLMA_fltbiqhp, 25, biquadState()},
        {&KOLMA_fltbiqbp, 25, biquadState()},
        {&KOLMA_fltbiqnotch, 25, biquadState()},
        {&KOLMA_meter, 20, meterState(false)},
        {&KOLMA_metersub, 20, meterState(false)},
        {&KOLMA_meterc, 20, meterState(true)},
        {&KOLMA_metersubc, 20, meterState(true)},
        {&KOLMA_meterd, 20, meterState(true)},
        {&KOLMA_metersubd, 20, meterState(true)},
        {&KOLMA_rms, 4, rmsState()},
        {&KOLMA_rms2, 4, rmsState()},
        {&KOLMA_triode2, kTriodeStateDoubles, triodeState()},
        {&KOLMA_triode2b, kTriodeStateDoubles, triodeState()},
    };
    // Adds the even counts from 2 to 16, eight cases; the state size comes in bytes, hence the
    // division by 8.
    for (int count = 2; count <= 16; count += 2)
        all.push_back({kolmaHalfbandKernel(count), kolmaHalfbandStateBytes(count) / 8, halfbandState(count)});
    return all;
}

// Operand sizes: the meters' operand 0 is their ring of 4 entries and operand 2 of the "sub" forms
// their two readings; every other operand but the state holds n samples.
std::vector<int> sizesFor(const BoundsCase& c, int n) {
    // rfind with position 0 can match only at the start, so this is a prefix test. A
    // "KOLMA_metersub" name passes both tests and gets the ring as well as the two readings.
    const bool meter = std::string(c.desc->name).rfind("KOLMA_meter", 0) == 0;
    const bool readings = std::string(c.desc->name).rfind("KOLMA_metersub", 0) == 0;
    std::vector<int> sizes;
    for (int k = 0; k < c.desc->operandCount; ++k) {
        // The state is tested first, so its size holds for meters too. For n of 0 or -1 the sample
        // operands still get one element, which leaves something to compare.
        if (k == 1)
            sizes.push_back(c.stateDoubles);
        else if (meter && k == 0)
            sizes.push_back(4);
        else if (readings && k == 2)
            sizes.push_back(2);
        else
            sizes.push_back(n > 0 ? n : 1);
    }
    return sizes;
}

// Stands in for a kernel, so that a run yields the operands just as filling and preparing left
// them.
void doNothing(CKOLMATask*) {}

TEST(KOLMADspKernelBounds, WritesStayInsideTheOperandsAndNoSamplesChangeNothing) {
    for (const BoundsCase& bc : cases()) {
        SCOPED_TRACE(bc.desc->name);
        // Short, odd and long counts, so that calls end at different points of a kernel's loop.
        for (int n : {1, 2, 3, 7, 40, 513}) {
            KernelCase c;
            c.desc = bc.desc;
            c.samples = n;
            c.constant = 1.5;
            c.sizes = sizesFor(bc, n);
            c.misalign = {1, 2, 3, 0, 1};
            c.prepare = bc.prepare;
            runKernelCase(c); // checks the guard zones
        }
        for (int n : {0, -1}) {
            KernelCase c;
            c.desc = bc.desc;
            c.samples = n;
            c.sizes = sizesFor(bc, n);
            c.prepare = bc.prepare;
            // Keeps the kernel's operand count so that both runs build the same buffers. It must
            // outlive the run below, as the copied case points to it.
            const CKOLMAKernelDesc untouched{doNothing, bc.desc->operandCount, 0, "untouched"};
            KernelCase before = c;
            before.desc = &untouched;
            // The baseline runs prepare too; otherwise the initialiser's own writes to the state
            // or ring would count as changes.
            const auto expected = runKernelCase(before);
            const auto actual = runKernelCase(c);
            // Compares bits rather than values, so even a zero that changed sign is caught; -1
            // means no difference.
            for (size_t k = 0; k < actual.size(); ++k)
                EXPECT_EQ(firstBitDifference(expected[k], actual[k]), -1) << "n=" << n << " operand " << k;
        }
    }
}

} // namespace
} // namespace tml
