#include "Audio/KOLMA/KOLMAKernelCatalogue.h"

// One include per kernel family, in the order of the rows below.
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMAOscillatorKernels.h"
// Compressor and envelope kernels.
// Biquad filter kernels.
// Half-band filter kernels.
// Meter and RMS kernels.
// Real DFT, convolution and spectrum kernels.
// Triode kernels.
#include "Audio/KOLMA/KOLMAMidSideKernels.h"
#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"

#include <cstring>

namespace tml {

namespace {

// Every kernel of the library, one row each, grouped by family.
const CKOLMAKernelDesc* const kCatalogue[] = {
    // Arithmetic.
    &KOLMA_copy,
    &KOLMA_addcid,
    &KOLMA_add2,
    &KOLMA_add2i,
    &KOLMA_add3,
    &KOLMA_add4,
    &KOLMA_add2mul1c,
    &KOLMA_max2,
    &KOLMA_max3,
    &KOLMA_max4,
    &KOLMA_min2,
    &KOLMA_min3,
    &KOLMA_min4,
    &KOLMA_mix,
    &KOLMA_add2mul,
    &KOLMA_add3mul,
    &KOLMA_mulc,
    &KOLMA_mul2,
    &KOLMA_mul2addi,
    &KOLMA_div2,
    &KOLMA_fill0,
    &KOLMA_fillc,
    &KOLMA_filld,

    // Oscillators: sine, window, cross-fade.
    &KOLMA_sinei,
    &KOLMA_sine,
    &KOLMA_windowi,
    &KOLMA_window,
    &KOLMA_xfadei,
    &KOLMA_xfade,

    // Compressor and envelope.

    // Biquad filters.

    // Half-band filters.

    // Meters and RMS.

    // Real DFT, convolution and spectrum.

    // Triode.

    // Anti-denormal and filtered noise.
    &KOLMA_denorm,
    &KOLMA_denormn,
    &KOLMA_fltnoisei,
    &KOLMA_fltnoise,

    // Mid/side.
    &KOLMA_msenc,
    &KOLMA_msdec,

    // Rate change.
    &KOLMA_interp2,
    &KOLMA_decim2,
    &KOLMA_decim2s,
};

constexpr int kCatalogueCount = int(sizeof(kCatalogue) / sizeof(kCatalogue[0]));

} // namespace

const CKOLMAKernelDesc* kolmaFindKernel(const char* name) {
    if (!name) return nullptr;
    for (const CKOLMAKernelDesc* desc : kCatalogue)
        if (std::strcmp(desc->name, name) == 0) return desc;
    return nullptr;
}

int kolmaKernelCount() {
    return kCatalogueCount;
}

const CKOLMAKernelDesc* kolmaKernelAt(int index) {
    return index >= 0 && index < kCatalogueCount ? kCatalogue[index] : nullptr;
}

} // namespace tml
