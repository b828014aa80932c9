// The hot vector kernels, issued through a kernel context as modules issue them, in each form the
// processor has, beside a plain loop that computes the same values. Items are samples (the
// kernel's n), so items per second is samples per second.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMAMidSideKernels.h"
#include "Audio/KOLMA/KOLMAOscillatorKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tml;

// Each row feeds both benchmarks. The position of an entry in perSample is the operand number,
// used as the index into op and as the operand index in the task, so its order must match the
// indices the plain loop uses.
struct HotKernel {
    const char* name;
    const CKOLMAKernelDesc* desc;
    // Doubles per operand for n samples: a multiple of n, or a fixed count when negative.
    std::vector<int> perSample;
    // The same computation as a plain loop over arrays.
    void (*plain)(double* const* op, int n);
    // The kernel's forms, bit f for KOLMAKernelForm f.
    int forms;
};

// Bit masks over KOLMAKernelForm: 7 is binary 111 and admits forms 0 to 2, 5 is 101 and leaves out
// form 1, 1 admits form 0 alone.
constexpr int kAllForms = 7, kReferenceAndAvx2 = 5, kReferenceOnly = 1;

void plainCopy(double* const* op, int n) {
    for (int i = 0; i < n; ++i) op[0][i] = op[1][i];
}
void plainAdd2(double* const* op, int n) {
    for (int i = 0; i < n; ++i) op[0][i] = op[1][i] + op[2][i];
}
void plainMulc(double* const* op, int n) {
    const double c = 0.7071;
    for (int i = 0; i < n; ++i) op[0][i] = op[1][i] * c;
}
void plainMul2(double* const* op, int n) {
    for (int i = 0; i < n; ++i) op[0][i] = op[1][i] * op[2][i];
}
// op[1] is a state of three doubles: current, previous and twice the cosine of the step. The
// recurrence yields the next sine value without calling sin for every sample. The two gains sum to
// 1: at current = 0.5 the output is op[3] alone, at -0.5 it is op[2] alone.
void plainXfade(double* const* op, int n) {
    double* s = op[1];
    double current = s[0], previous = s[1];
    const double twoCos = s[2];
    for (int i = 0; i < n; ++i) {
        op[0][i] = (0.5 - current) * op[2][i] + (current + 0.5) * op[3][i];
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    // Writing the state back lets the next call go on where this one stopped.
    s[0] = current;
    s[1] = previous;
}
// Gives half the sum in op[0] and half the difference in op[1]. With op[2] = 1 and op[3] = 0.5,
// side is 0.25 and op[0] is 0.75; plainMsdec turns these back into 1 and 0.5.
void plainMsenc(double* const* op, int n) {
    for (int i = 0; i < n; ++i) {
        const double side = (op[3][i] - op[2][i]) * -0.5;
        op[1][i] = side;
        op[0][i] = op[3][i] + side;
    }
}
void plainMsdec(double* const* op, int n) {
    for (int i = 0; i < n; ++i) {
        const double m = op[2][i], s = op[3][i];
        op[0][i] = m + s;
        op[1][i] = m - s;
    }
}
// n counts the outputs, so the source must hold 2n doubles.
void plainDecim2(double* const* op, int n) {
    for (int i = 0; i < n; ++i) op[0][i] = op[1][2 * i];
}
// n counts the inputs and 2n doubles are written. The factor 2 makes up for the zeros, keeping the
// mean: 3, 5 becomes 6, 0, 10, 0, and both average 4.
void plainInterp2(double* const* op, int n) {
    for (int i = 0; i < n; ++i) {
        op[0][2 * i] = 2.0 * op[1][i];
        op[0][2 * i + 1] = 0.0;
    }
}

// Must stay above kKernelBenchesRegistered, which walks it during static initialization, and must
// live as long as the program, since the registered benchmarks keep pointers to its rows.
const HotKernel kHotKernels[] = {
    {"copy", &KOLMA_copy, {1, 1}, plainCopy, kAllForms},
    {"add2", &KOLMA_add2, {1, 1, 1}, plainAdd2, kReferenceAndAvx2},
    {"mulc", &KOLMA_mulc, {1, 1}, plainMulc, kReferenceAndAvx2},
    {"mul2", &KOLMA_mul2, {1, 1, 1}, plainMul2, kReferenceAndAvx2},
    {"xfade", &KOLMA_xfade, {1, -3, 1, 1}, plainXfade, kReferenceOnly},
    {"msenc", &KOLMA_msenc, {1, 1, 1, 1}, plainMsenc, kReferenceAndAvx2},
    {"msdec", &KOLMA_msdec, {1, 1, 1, 1}, plainMsdec, kReferenceAndAvx2},
    {"decim2", &KOLMA_decim2, {1, 2}, plainDecim2, kReferenceAndAvx2},
    {"interp2", &KOLMA_interp2, {2, 1}, plainInterp2, kReferenceAndAvx2},
};

// With n = 512, an entry of 2 gives 1024 doubles, while -3 gives 3 whatever n is.
int doublesFor(int perSample, int n) {
    return perSample < 0 ? -perSample : perSample * n;
}

void fillSignal(double* p, int count, int seed) {
    for (int i = 0; i < count; ++i) p[i] = std::sin(0.001 * (i + 1) * (seed + 1));
}

// Starts at the crest, 0.5, with the value one step before it as previous. The step is pi / n, so
// n samples take current from 0.5 down to -0.5.
void initXfade(double* s, int n) {
    const double w = 3.141592653589793 / n;
    s[0] = std::sin(1.5707963267948966) * 0.5;
    s[1] = std::sin(1.5707963267948966 - w) * 0.5;
    s[2] = 2.0 * std::cos(w);
}

void benchKernel(benchmark::State& state, const HotKernel* kernel, KOLMAKernelForm form) {
    const int n = int(state.range(0));
    // The selection is put back at the end, so the form chosen here does not carry over into
    // whatever runs next.
    const KOLMAKernelForm previous = kolmaSelectedKernelForm();
    kolmaSelectKernelForms(form);
    CKOLMAContext* context = CKOLMAContext::create();
    std::vector<KOLMAHandle> handles;
    for (size_t k = 0; k < kernel->perSample.size(); ++k) {
        const int count = doublesFor(kernel->perSample[k], n);
        handles.push_back(context->acquireSlot(int32_t(count * sizeof(double))));
        fillSignal(context->slotSamples(handles.back()), count, int(k));
    }
    // Has to follow the fill, which wrote a signal over the three state doubles as well.
    if (kernel->desc == &KOLMA_xfade) initXfade(context->slotSamples(handles[1]), 1 << 20);
    for (auto _ : state) {
        // A task is made and filled in for every iteration, so the measured time includes issuing
        // it, not just the kernel's loop.
        CKOLMATask* task = context->newTask(kernel->desc);
        task->samples = n;
        task->constant = 0.7071;
        for (size_t k = 0; k < handles.size(); ++k) task->setOperand(int(k), handles[k]);
        context->runTask(task);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    delete context;
    kolmaSelectKernelForms(previous);
}

void benchPlain(benchmark::State& state, const HotKernel* kernel) {
    const int n = int(state.range(0));
    std::vector<std::vector<double>> buffers;
    std::vector<double*> op;
    for (size_t k = 0; k < kernel->perSample.size(); ++k) {
        // Same sizes and seeds as in benchKernel, so both start from equal inputs.
        buffers.emplace_back(size_t(doublesFor(kernel->perSample[k], n)));
        fillSignal(buffers.back().data(), int(buffers.back().size()), int(k));
    }
    for (auto& b : buffers) op.push_back(b.data());
    // The fade is 2^20 samples long, so at n = 512 it takes 2048 iterations to cross from one
    // input to the other.
    if (kernel->desc == &KOLMA_xfade) initXfade(op[1], 1 << 20);
    for (auto _ : state) {
        kernel->plain(op.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const bool kKernelBenchesRegistered = [] {
    for (const HotKernel& kernel : kHotKernels) {
        benchmark::RegisterBenchmark((std::string("BM_KOLMA_") + kernel.name + "/plain").c_str(), benchPlain,
                                     &kernel)
            ->Arg(512)
            ->Arg(4096);
        for (int f = 0; f < kKOLMAKernelFormCount; ++f) {
            const KOLMAKernelForm form = KOLMAKernelForm(f);
            // A form needs both the processor's support and its bit in the row: with forms = 5, f
            // = 1 is skipped because 5 & 2 is 0.
            if (!kolmaKernelFormAvailable(form) || !(kernel.forms & (1 << f))) continue;
            benchmark::RegisterBenchmark(
                (std::string("BM_KOLMA_") + kernel.name + "/" + kolmaKernelFormName(form)).c_str(),
                benchKernel, &kernel, form)
                ->Arg(512)
                ->Arg(4096);
        }
    }
    return true;
}();

} // namespace
