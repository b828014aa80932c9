/*
 * Folds the power of one packed frame into a stored spectrum in place, through a single loop
 * shared by four kernels. Each descriptor instantiates that loop with a rule type, whose single
 * form serves the two real end bins and whose pair form serves the bins between. The rules hold no
 * state: the history is the power operand itself.
 */
#include "Audio/KOLMA/KOLMASpectrumKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"

#include <cstdint>

namespace tml {

namespace {

// How a bin's stored value S takes the new power. Between the end bins the power comes as its two
// squares, which some kernels fold in one at a time.
struct Average {
    static double single(double s, double p, double a) { return s + (p - s) * a; }
    // The grouping fixes the rounding, so summing the squares first could change the last bits.
    static double pair(double s, double im2, double re2, double a) { return s + ((im2 - s) + re2) * a; }
};
struct Sum {
    static double single(double s, double p, double) { return p + s; }
    static double pair(double s, double im2, double re2, double) { return (im2 + s) + re2; }
};
struct Maximum {
    // A NaN power fails the comparison and leaves s as it was.
    static double single(double s, double p, double) { return p > s ? p : s; }
    static double pair(double s, double im2, double re2, double a) { return single(s, im2 + re2, a); }
};
struct FallingMaximum {
    // With s = 8, p = 4 and a = 0.25 the value falls to 7. A NaN power takes this second branch
    // and is stored.
    static double single(double s, double p, double a) { return p > s ? p : (p - s) * a + s; }
    static double pair(double s, double im2, double re2, double a) { return single(s, im2 + re2, a); }
};

template <typename Rule> void accumulate(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n < 2) return;
    double* power = task->operand(0);
    const double* frame = task->operand(1);
    const double a = task->constant;
    power[0] = Rule::single(power[0], frame[0] * frame[0], a);
    power[n - 1] = Rule::single(power[n - 1], frame[1] * frame[1], a);
    // For n = 5, bins 1 to 3 read elements 2 to 7.
    for (int32_t k = 1; k < n - 1; ++k) {
        const double re = frame[2 * k], im = frame[2 * k + 1];
        power[k] = Rule::pair(power[k], im * im, re * re, a);
    }
}

} // namespace

const CKOLMAKernelDesc KOLMA_specavg = {&accumulate<Average>, 2, 0b01, "KOLMA_specavg"};
const CKOLMAKernelDesc KOLMA_specadd = {&accumulate<Sum>, 2, 0b01, "KOLMA_specadd"};
const CKOLMAKernelDesc KOLMA_specmax = {&accumulate<Maximum>, 2, 0b01, "KOLMA_specmax"};
const CKOLMAKernelDesc KOLMA_specrtmax = {&accumulate<FallingMaximum>, 2, 0b01, "KOLMA_specrtmax"};

} // namespace tml
