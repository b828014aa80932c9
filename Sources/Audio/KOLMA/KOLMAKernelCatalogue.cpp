/*
 * Keeps one fixed table of pointers to kernel descriptors and answers lookups in it, by name or by
 * position. The descriptors belong to the kernel families' own sources; the table only points at
 * them, so a caller gets the same object the family header declares, not a copy. Count and
 * positional access both derive from the table, so a new kernel needs its family's include and one
 * row here, and nothing else in these lookups changes. The table is constant and no lookup writes
 * anything, so there is no set-up call and no required order of calls.
 */
#include "Audio/KOLMA/KOLMAKernelCatalogue.h"

// One include per kernel family.
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMABiquadKernels.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/KOLMA/KOLMAMidSideKernels.h"
#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "Audio/KOLMA/KOLMAOscillatorKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"
#include "Audio/KOLMA/KOLMASpectrumKernels.h"
#include "Audio/KOLMA/KOLMATransformKernels.h"
#include "Audio/KOLMA/KOLMATriodeKernels.h"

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
    &KOLMA_alphacomp,
    &KOLMA_alphacompe,
    &KOLMA_alphacompd,
    &KOLMA_alphacompde,
    &KOLMA_alphacompi,
    &KOLMA_alphaenv,
    &KOLMA_alphaenvinv,
    &KOLMA_alphaenvinv2,
    &KOLMA_alphaenvi,
    &KOLMA_alphaenvu,
    &KOLMA_alphaenvc,
    &KOLMA_alphaenvs,
    &KOLMA_alphaenvl,

    // Biquad filters.
    &KOLMA_fltbiqi,
    &KOLMA_fltbiqu,
    &KOLMA_fltbiqcommon,
    &KOLMA_fltbiqlp,
    &KOLMA_fltbiqhp,
    &KOLMA_fltbiqbp,
    &KOLMA_fltbiqnotch,

    // Half-band filters.
    &KOLMA_flthbf2i,
    &KOLMA_flthbf2,
    &KOLMA_flthbf4i,
    &KOLMA_flthbf4,
    &KOLMA_flthbf6i,
    &KOLMA_flthbf6,
    &KOLMA_flthbf8i,
    &KOLMA_flthbf8,
    &KOLMA_flthbf10i,
    &KOLMA_flthbf10,
    &KOLMA_flthbf12i,
    &KOLMA_flthbf12,
    &KOLMA_flthbf14i,
    &KOLMA_flthbf14,
    &KOLMA_flthbf16i,
    &KOLMA_flthbf16,

    // Meters and RMS.
    &KOLMA_meter,
    &KOLMA_metersub,
    &KOLMA_meterc,
    &KOLMA_metersubc,
    &KOLMA_meterd,
    &KOLMA_metersubd,
    &KOLMA_meteri,
    &KOLMA_rms,
    &KOLMA_rms2,
    &KOLMA_rmsi,
    &KOLMA_rmsc,

    // Real DFT, convolution and spectrum.
    &KOLMA_convacquire,
    &KOLMA_convmult,
    &KOLMA_convmultadd,
    &KOLMA_rdftf,
    &KOLMA_rdfti,
    &KOLMA_specavg,
    &KOLMA_specadd,
    &KOLMA_specmax,
    &KOLMA_specrtmax,

    // Triode.
    &KOLMA_triode2,
    &KOLMA_triode2b,
    &KOLMA_triode2i,
    &KOLMA_triode2c,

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

// Taken from the array's size, so it follows the rows by itself: three 8-byte pointers would give
// 24 / 8 = 3.
constexpr int kCatalogueCount = int(sizeof(kCatalogue) / sizeof(kCatalogue[0]));

} // namespace

// Scans the rows from the top and compares whole names, case included. If two descriptors carried
// the same name, the earlier row would win and the later one could be reached only by index.
const CKOLMAKernelDesc* kolmaFindKernel(const char* name) {
    // strcmp must not be given a null pointer, so a null name is answered as not found. For the
    // same reason each row's descriptor needs a non-null name.
    if (!name) return nullptr;
    for (const CKOLMAKernelDesc* desc : kCatalogue)
        if (std::strcmp(desc->name, name) == 0) return desc;
    return nullptr;
}

int kolmaKernelCount() {
    return kCatalogueCount;
}

// Valid indices run from 0 to kolmaKernelCount() - 1; a negative index or the count itself gives
// null. An index is just the row's place in the table: 0 is KOLMA_copy, and inserting a row shifts
// every later one, so the name is the steadier key.
const CKOLMAKernelDesc* kolmaKernelAt(int index) {
    return index >= 0 && index < kCatalogueCount ? kCatalogue[index] : nullptr;
}

} // namespace tml
