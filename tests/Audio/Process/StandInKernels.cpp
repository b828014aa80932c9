// Stand-ins for the arithmetic kernels the process graph issues, as the kernel library defines them,
// until the library's own are linked.
#include "Audio/Process/ProcessKernels.h"

#include <cmath>

namespace tml {
namespace {

// Operand 0 is the destination in these routines and sources follow it, except that the crossfade
// keeps its running state in operand 1.
double* op(CKOLMATask* t, int i) {
    return t->operand(i);
}

void copyRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = op(t, 1)[i];
}
void add2Routine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = op(t, 1)[i] + op(t, 2)[i];
}
// Accumulates in place, so operand 0 must already hold valid samples.
void add2iRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = op(t, 0)[i] + op(t, 1)[i];
}
// The sum groups from the left; regrouping doubles could change the last bits.
void add3Routine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = (op(t, 1)[i] + op(t, 2)[i]) + op(t, 3)[i];
}
void add4Routine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i)
        op(t, 0)[i] = ((op(t, 1)[i] + op(t, 2)[i]) + op(t, 3)[i]) + op(t, 4)[i];
}
// Scales operand 1 only: 2 and 3 with constant 0.5 give 4, where add2mul gives 2.5.
void add2mul1cRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = op(t, 1)[i] * t->constant + op(t, 2)[i];
}
void add2mulRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = (op(t, 1)[i] + op(t, 2)[i]) * t->constant;
}
void add3mulRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i)
        op(t, 0)[i] = ((op(t, 1)[i] + op(t, 2)[i]) + op(t, 3)[i]) * t->constant;
}
void mulcRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = op(t, 1)[i] * t->constant;
}
void fill0Routine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = 0.0;
}
void fillcRoutine(CKOLMATask* t) {
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = t->constant;
}
void filldRoutine(CKOLMATask* t) {
    // Taken when the task runs, and before the loop can overwrite it if both operands share
    // memory.
    const double value = op(t, 1)[0];
    for (int i = 0; i < t->samples; ++i) op(t, 0)[i] = value;
}
// Prepares the three values xfade steps from: half the sine at the start phase, the one a step
// earlier, and the recurrence factor. Here the sample count is the fade's length, not the number
// of values written, and must not be zero.
void xfadeiRoutine(CKOLMATask* t) {
    double* s = op(t, 0);
    // Constant 0 starts at sine 1, all operand 3, and fades to operand 2; 0.5 starts at -1 and
    // fades the other way.
    const double b = (2.0 * t->constant + 0.5) * M_PI;
    const double w = M_PI / t->samples;
    s[0] = std::sin(b) * 0.5;
    s[1] = std::sin(b - w) * 0.5;
    s[2] = 2.0 * std::cos(w);
}
void xfadeRoutine(CKOLMATask* t) {
    double* s = op(t, 1);
    for (int i = 0; i < t->samples; ++i) {
        const double w = s[0];
        op(t, 0)[i] = (0.5 - w) * op(t, 2)[i] + (w + 0.5) * op(t, 3)[i];
        // Uses sin(a + w) = 2 cos(w) sin(a) - sin(a - w). For a fade of 4 from constant 0.5: 1.414
        // * -0.5 + 0.354 = -0.354.
        const double next = s[2] * s[0] - s[1];
        s[1] = s[0];
        s[0] = next;
    }
}

} // namespace

const CKOLMAKernelDesc KOLMA_copy{copyRoutine, 2, 1, "KOLMA_copy"};
const CKOLMAKernelDesc KOLMA_add2{add2Routine, 3, 1, "KOLMA_add2"};
const CKOLMAKernelDesc KOLMA_add2i{add2iRoutine, 2, 1, "KOLMA_add2i"};
const CKOLMAKernelDesc KOLMA_add3{add3Routine, 4, 1, "KOLMA_add3"};
const CKOLMAKernelDesc KOLMA_add4{add4Routine, 5, 1, "KOLMA_add4"};
const CKOLMAKernelDesc KOLMA_add2mul1c{add2mul1cRoutine, 3, 1, "KOLMA_add2mul1c"};
const CKOLMAKernelDesc KOLMA_add2mul{add2mulRoutine, 3, 1, "KOLMA_add2mul"};
const CKOLMAKernelDesc KOLMA_add3mul{add3mulRoutine, 4, 1, "KOLMA_add3mul"};
const CKOLMAKernelDesc KOLMA_mulc{mulcRoutine, 2, 1, "KOLMA_mulc"};
const CKOLMAKernelDesc KOLMA_fill0{fill0Routine, 1, 1, "KOLMA_fill0"};
const CKOLMAKernelDesc KOLMA_fillc{fillcRoutine, 1, 1, "KOLMA_fillc"};
const CKOLMAKernelDesc KOLMA_filld{filldRoutine, 2, 1, "KOLMA_filld"};
const CKOLMAKernelDesc KOLMA_xfadei{xfadeiRoutine, 1, 1, "KOLMA_xfadei"};
// Alone here in writing two operands, output and state, so its last number differs.
const CKOLMAKernelDesc KOLMA_xfade{xfadeRoutine, 4, 3, "KOLMA_xfade"};

} // namespace tml
