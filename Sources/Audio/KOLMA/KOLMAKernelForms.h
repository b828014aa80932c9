#pragma once
// The forms of the vector kernels and the process-wide choice between them.
//
// Every kernel has a plain reference form: a scalar loop that evaluates its expression per sample,
// in sample order. Where it pays, a kernel also has faster forms: SSE2 (the baseline every
// processor that runs the library has), AVX2 and AVX-512 (compiled with a target attribute, used
// only when the processor has it; a kernel without an AVX-512 form runs its AVX2 form there). A
// faster form computes exactly the values of the reference form, bit for bit, for every n,
// alignment and permitted overlap: the library is built with -ffp-contract=off and without
// fast-math, the vector steps apply the same IEEE operations in the same order per lane, and a
// faster form falls back to the reference loop for buffers it cannot treat lane-wise (see
// kolmaLaneSafe). The exceptions state their bounds where they are defined: the gain computers'
// AVX2 and AVX-512 forms take the vector logarithm and exponential (KOLMAVectorMath.h) and keep
// every gain within 1e-12 of the reference form's, relative; on a processor with fused
// multiply-add, the envelope's AVX2 form (KOLMAEnvelopePairKernels.h), the RMS pairs' AVX2 and
// AVX-512 forms and the half-band filters' AVX2 form (KOLMAHalfbandKernels.cpp) rearrange their
// steps around fused multiply-adds and differ from the reference form's values by rounding only;
// the triode's AVX2 form re-associates the model's sums and takes the level's power from a
// polynomial, within 1e-11 of the stage's output scale. Through the whole effect every form stays
// within 1e-6 of full scale of the reference forms' output.
//
// One process-wide selection says which form runs. It is chosen on first use from what the
// processor offers (kolmaBestKernelForm, through __builtin_cpu_supports); tests force each form in
// turn with kolmaSelectKernelForms and compare the results.
//
// How a kernel family adds a form:
//   1. Write the reference routine, void fooReference(CKOLMATask*), as the plain loop.
//   2. Write the faster routines. Lane bodies are written once as a template over the lane type
//      (double, KOLMALanes2, KOLMALanes4) with the KOLMA_LANES_INLINE helpers below, and
//      instantiated in a plain routine for SSE2 and in a KOLMA_TARGET_AVX2 routine for AVX2, so
//      the same source is compiled for both instruction sets. A form that does not pay is left
//      out (nullptr): at -O3 the optimiser already gives plain elementwise loops two-lane SSE2
//      steps, so those have an AVX2 form only (kolmaElementwiseKernel); measure in bench/.
//   3. Give the descriptor kolmaFormDispatch<fooReference, fooSse2, fooAvx2> as its routine. A
//      missing form falls back to the next lower one; a kernel with the reference form alone
//      names its routine directly.
//   4. The family's test runs the kernel through KernelTestSupport.h's expectFormsIdentical,
//      which forces every form the processor has and compares them with the reference.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/CKOLMATask.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tml {

enum class KOLMAKernelForm : int32_t {
    reference = 0,
    sse2 = 1,
    avx2 = 2,
    // AVX-512 foundation, double-word and quad-word, and vector-length instructions.
    avx512 = 3,
};
inline constexpr int kKOLMAKernelFormCount = 4;

// The name of a form ("reference", "sse2", "avx2", "avx512").
const char* kolmaKernelFormName(KOLMAKernelForm form);
// Whether the processor can run a form.
bool kolmaKernelFormAvailable(KOLMAKernelForm form);
// The fastest form the processor can run.
KOLMAKernelForm kolmaBestKernelForm();
// Makes every kernel run the given form from now on, or the best form below it that the processor
// can run; answers the form selected. Not for the audio thread while kernels run elsewhere: the
// start-up (on first use) and tests select.
KOLMAKernelForm kolmaSelectKernelForms(KOLMAKernelForm form);

namespace kolma_detail {
// The selected form; -1 until the first selection.
extern std::atomic<int32_t> gSelectedForm;
KOLMAKernelForm selectBestOnFirstUse();
} // namespace kolma_detail

// Whether the processor has fused multiply-add (read once when the library loads). The faster forms
// whose steps are rearranged around it (the envelope's, the RMS pairs') run their exact steps
// without it.
bool kolmaHasFusedMultiplyAdd();

// The form the kernels run now.
inline KOLMAKernelForm kolmaSelectedKernelForm() {
    const int32_t form = kolma_detail::gSelectedForm.load(std::memory_order_relaxed);
    return form < 0 ? kolma_detail::selectBestOnFirstUse() : KOLMAKernelForm(form);
}

// The routine of a kernel with several forms: runs the selected one (a missing form, nullptr,
// falls back to the next lower one).
template <KOLMAKernelRoutine Reference, KOLMAKernelRoutine Sse2, KOLMAKernelRoutine Avx2 = nullptr,
          KOLMAKernelRoutine Avx512 = nullptr>
void kolmaFormDispatch(CKOLMATask* task) {
    switch (kolmaSelectedKernelForm()) {
    case KOLMAKernelForm::avx512:
        if constexpr (Avx512 != nullptr) {
            Avx512(task);
            return;
        }
        [[fallthrough]];
    case KOLMAKernelForm::avx2:
        if constexpr (Avx2 != nullptr) {
            Avx2(task);
            return;
        }
        [[fallthrough]];
    case KOLMAKernelForm::sse2:
        if constexpr (Sse2 != nullptr) {
            Sse2(task);
            return;
        }
        [[fallthrough]];
    default:
        Reference(task);
    }
}

// ---- Lane helpers for the faster forms --------------------------------------------------------

#define KOLMA_LANES_INLINE inline __attribute__((always_inline))
#define KOLMA_TARGET_AVX2 __attribute__((target("avx2")))
#define KOLMA_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define KOLMA_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512vl")))
#define KOLMA_TARGET_AVX512_FMA __attribute__((target("avx2,fma,avx512f,avx512dq,avx512vl")))

// Two, four and eight doubles as GCC vector types: +, -, *, / and comparisons act lane-wise with the
// scalar IEEE operations, so a lane computes what the scalar loop computes. Loads and stores are
// unaligned. The always-inline helpers take the instruction set of the routine they are inlined
// into, so the four-lane type becomes single AVX instructions inside a KOLMA_TARGET_AVX2 routine.
typedef double KOLMALanes2 __attribute__((vector_size(16)));
typedef double KOLMALanes4 __attribute__((vector_size(32)));
typedef double KOLMALanes8 __attribute__((vector_size(64)));

template <class V> inline constexpr int kKOLMALaneCount = sizeof(V) / sizeof(double);
template <> inline constexpr int kKOLMALaneCount<double> = 1;

template <class V> KOLMA_LANES_INLINE V kolmaLoad(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V> KOLMA_LANES_INLINE void kolmaStore(double* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
// Every lane c, bit for bit (no arithmetic: a -0.0 or a NaN's payload is kept).
template <class V> KOLMA_LANES_INLINE V kolmaSplat(double c) {
    if constexpr (kKOLMALaneCount<V> == 1)
        return c;
    else if constexpr (kKOLMALaneCount<V> == 2)
        return V{c, c};
    else
        return V{c, c, c, c};
}
// a if a > b, else b; lane-wise.
template <class V> KOLMA_LANES_INLINE V kolmaMax(V a, V b) {
    return a > b ? a : b;
}
// a if a < b, else b; lane-wise.
template <class V> KOLMA_LANES_INLINE V kolmaMin(V a, V b) {
    return a < b ? a : b;
}

// The square root of every lane: IEEE square roots, correctly rounded, so a lane has the scalar
// std::sqrt's value. One or two lanes (SSE2).
template <class V> KOLMA_LANES_INLINE V kolmaSqrt(V v) {
    static_assert(kKOLMALaneCount<V> <= 2);
    if constexpr (kKOLMALaneCount<V> == 1)
        return std::sqrt(v);
    else
        return __builtin_ia32_sqrtpd(v);
}
// Whether a vector step may treat output and input lane-wise: the output is the input buffer
// itself (each lane reads sample i before it writes sample i) or the two do not overlap. Other
// overlaps keep the reference loop's sample order.
inline bool kolmaLaneSafe(const double* out, const double* in, int32_t n) {
    const uintptr_t o = reinterpret_cast<uintptr_t>(out), i = reinterpret_cast<uintptr_t>(in);
    const uintptr_t bytes = uintptr_t(n) * sizeof(double);
    return o == i || o + bytes <= i || i + bytes <= o;
}

// ---- Elementwise kernels ----------------------------------------------------------------------

// The loop of an elementwise kernel: out[i] = Op::apply(c, in1[i], in2[i], ...) for i = 0 to n - 1,
// with Op a struct whose static template apply<T>(T c, T... inputs) is written once for double and
// the lane types. With lanes, whole vectors are taken while they fit and every input is lane-safe
// for the output; the rest, and every sample when an input overlaps the output otherwise, runs the
// scalar expression in sample order.
template <class V, class Op, class... In>
KOLMA_LANES_INLINE void kolmaElementwiseLoop(double* out, int32_t n, double c, const In*... in) {
    int32_t i = 0;
    if constexpr (kKOLMALaneCount<V> != 1) {
        constexpr int32_t lanes = kKOLMALaneCount<V>;
        if ((kolmaLaneSafe(out, in, n) && ...)) {
            const V cv = kolmaSplat<V>(c);
            for (; i + lanes <= n; i += lanes) kolmaStore(out + i, Op::apply(cv, kolmaLoad<V>(in + i)...));
        }
    }
    for (; i < n; ++i) out[i] = Op::template apply<double>(c, in[i]...);
}

// The forms of an elementwise kernel whose output is operand 0 and whose inputs are the operands
// listed (operand 0 among them for the in-place members). The constant is the task's, or with
// ConstantFromOperand1 the first element of operand 1, read once before the loop.
template <class V, class Op, bool ConstantFromOperand1, int... In>
KOLMA_LANES_INLINE void kolmaElementwise(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    const double c = ConstantFromOperand1 ? task->operand(1)[0] : task->constant;
    kolmaElementwiseLoop<V, Op>(task->operand(0), n, c, static_cast<const double*>(task->operand(In))...);
}
template <class Op, bool ConstantFromOperand1, int... In> void kolmaElementwiseReference(CKOLMATask* task) {
    kolmaElementwise<double, Op, ConstantFromOperand1, In...>(task);
}
// An SSE2 form, for a kernel whose measurements show that it pays over the reference loop.
template <class Op, bool ConstantFromOperand1, int... In> void kolmaElementwiseSse2(CKOLMATask* task) {
    kolmaElementwise<KOLMALanes2, Op, ConstantFromOperand1, In...>(task);
}
template <class Op, bool ConstantFromOperand1, int... In>
KOLMA_TARGET_AVX2 void kolmaElementwiseAvx2(CKOLMATask* task) {
    kolmaElementwise<KOLMALanes4, Op, ConstantFromOperand1, In...>(task);
}
// The dispatching routine of an elementwise kernel: the reference loop and the AVX2 form. An SSE2
// form does not pay here: the optimiser already turns the reference loop into two-lane SSE2 steps
// (bench/KOLMAKernelBench.cpp measures it), so the SSE2 selection runs the reference loop.
template <class Op, bool ConstantFromOperand1, int... In> void kolmaElementwiseKernel(CKOLMATask* task) {
    kolmaFormDispatch<kolmaElementwiseReference<Op, ConstantFromOperand1, In...>, nullptr,
                      kolmaElementwiseAvx2<Op, ConstantFromOperand1, In...>>(task);
}

} // namespace tml
