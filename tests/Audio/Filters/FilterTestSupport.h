#pragma once
// Helpers of the filter-design tests: the shared root holds the generators and generator arrays of
// the compiled fixture "Filters.xml"; named values as the filter modules pass them; stage lists,
// the responses of their stages, and stages run through their kernels.
#include "../AudioTestSupport.h"

#include "Audio/CAudioClassTags.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterStageList.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Core/CResourceMap.h"
#include "Core/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tml::filtertest {

using audiotest::takeMessage;
using audiotest::utf8;

// Values by name, in the order given, with the index that maps each name to its position.
struct Values {
    Values(std::initializer_list<std::pair<const char*, double>> named) {
        for (const auto& [name, value] : named) {
            index.findOrInsert(CString(name))->value() = int32_t(values.size());
            values.push_back(value);
        }
    }
    // "freq", "gain" and "bw" at 0, 1 and 2, as the IIR filter module passes them.
    static Values fgb(double freq, double gain, double bw) {
        return {{"freq", freq}, {"gain", gain}, {"bw", bw}};
    }

    std::vector<double> values;
    CAudioFilterGen::ValueIndex index;
};

using Stages = std::unique_ptr<CAudioFilterStageList>;

// The stages a generator appends to a fresh list.
inline Stages generate(const CAudioFilterGen& generator, double sampleRate, const Values& values,
                       CKOLMAContext* context = nullptr) {
    Stages stages = std::make_unique<CAudioFilterStageList>();
    generator.generate(*stages, sampleRate, values.values.data(), int32_t(values.values.size()), values.index,
                       context, nullptr);
    return stages;
}

inline std::vector<double> arrayOf(const CArray<double>& array) {
    return std::vector<double>(array.begin(), array.end());
}

// Every coefficient of every stage, b then a, stage after stage.
inline std::vector<double> coefficientsOf(const CAudioFilterStageList& stages) {
    std::vector<double> out;
    for (int i = 0; i < stages.stages.count(); ++i) {
        for (double b : stages.stages[i]->b) out.push_back(b);
        for (double a : stages.stages[i]->a) out.push_back(a);
    }
    return out;
}

// The response of a biquad stage at frequency f.
inline std::complex<double> biquadResponse(const CAudioFilterStage& stage, double f, double sampleRate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return (stage.b[0] + stage.b[1] * z1 + stage.b[2] * z2) / (1.0 + stage.a[0] * z1 + stage.a[1] * z2);
}
inline double biquadGain(const CAudioFilterStage& stage, double f, double sampleRate) {
    return std::abs(biquadResponse(stage, f, sampleRate));
}

// The response of FIR taps at frequency f (in cycles per sample).
inline std::complex<double> tapResponse(const CArray<double>& taps, double f) {
    std::complex<double> sum = 0.0;
    for (int j = 0; j < taps.count(); ++j) sum += taps[j] * std::polar(1.0, -2.0 * M_PI * f * j);
    return sum;
}

// Runs a stage through the kernels of its set, as a filter module does: the coefficients b then a
// in one buffer, a state of the set's size, the initialiser once (with the sample rate), then the
// process kernel over the input in blocks of at most blockSize samples. The output samples.
inline std::vector<double> runStage(CKOLMAContext* context, const CAudioFilterStage& stage,
                                    const std::vector<double>& input, double sampleRate,
                                    int blockSize = 512) {
    const CKOLMAFilterKernelSet* set = stage.kernelSet;
    EXPECT_NE(set, nullptr);
    if (!set) return {};
    const int32_t count = stage.b.count() + stage.a.count();
    const KOLMAHandle coefficients = context->acquireSlot(count * int32_t(sizeof(double)));
    double* k = context->slotSamples(coefficients);
    for (double b : stage.b) *k++ = b;
    for (double a : stage.a) *k++ = a;
    const KOLMAHandle state = context->acquireSlot(set->stateSize);
    const int32_t n = int32_t(input.size());
    const KOLMAHandle in = context->acquireSlot(n * int32_t(sizeof(double)));
    const KOLMAHandle out = context->acquireSlot(n * int32_t(sizeof(double)));
    std::copy(input.begin(), input.end(), context->slotSamples(in));

    CKOLMATask* init = context->newTask(set->initKernel);
    init->constant = sampleRate;
    init->setOperand(0, state);
    init->setOperand(1, coefficients);
    context->runTask(init);
    for (int32_t done = 0; done < n; done += blockSize) {
        const int32_t samples = std::min(blockSize, n - done);
        CKOLMATask* run = context->newTask(set->processKernel);
        run->samples = samples;
        run->setOperand(0, kolmaAdvance(out, done));
        run->setOperand(1, state);
        run->setOperand(2, kolmaAdvance(in, done));
        context->runTask(run);
    }
    const double* y = context->slotSamples(out);
    std::vector<double> output(y, y + n);
    for (KOLMAHandle h : {coefficients, state, in, out}) context->releaseSlot(h);
    return output;
}

// A unit impulse followed by zeros.
inline std::vector<double> impulse(int n) {
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    x[0] = 1.0;
    return x;
}

class FilterTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override { setUp({}); }

    // Registers the audio rows and the extra rows, and loads the fixture into the shared root.
    void setUp(std::initializer_list<const CClassTagEntry*> extraRows) {
        CResourceMap::fillFromLinkedTable();
        std::vector<const CClassTagEntry*> tables{CAudioClassTags::rows()};
        tables.insert(tables.end(), extraRows.begin(), extraRows.end());
        setUpTrees(tables);
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Audio/Filters.xml"), true)), "");
    }
    void TearDown() override {
        delete context;
        context = nullptr;
        TreeTestBase::TearDown();
    }

    // An object of the shared tree as a T, failing the test when it is missing.
    template <typename T = CAudioFilterGen> const T& find(const std::string& path) const {
        const T* object = dynamic_cast<const T*>(shared->findObject(CString(path.c_str())));
        EXPECT_NE(object, nullptr) << path;
        if (!object) throw std::runtime_error(path);
        return *object;
    }
    // A generator of "audio.flt".
    const CAudioFilterGen& gen(const char* name) const {
        return find<CAudioFilterGen>("audio.flt." + std::string(name));
    }
    // A generator made below the shared root; fails the test when it cannot be made.
    template <typename T = CAudioFilterGen>
    T& make(const char* tag, std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CObject* object = nullptr;
        EXPECT_EQ(create(shared, tag, "made", attributes, &object), "");
        T* typed = dynamic_cast<T*>(object);
        if (!typed) throw std::runtime_error(tag);
        return *typed;
    }

    // A kernel context of the test's own, made on first use.
    CKOLMAContext* kernelContext() {
        if (!context) context = CKOLMAContext::create();
        return context;
    }

    CKOLMAContext* context = nullptr;
};

} // namespace tml::filtertest
