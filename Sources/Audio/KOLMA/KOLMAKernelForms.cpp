/*
 * Finds which kernel forms the processor can run and keeps the process-wide choice in one atomic.
 * The first dispatch finds it negative and selects the best form; later ones read it. An explicit
 * selection overwrites it, stepping down to a form that can run.
 */
#include "Audio/KOLMA/KOLMAKernelForms.h"

namespace tml {

namespace kolma_detail {

std::atomic<int32_t> gSelectedForm{-1};

bool processorHasFusedMultiplyAdd() {
    // Runs during static initialisation, so the processor data is set up before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
// Read when the library loads: the audio thread only reads the answer.
const bool gHasFusedMultiplyAdd = processorHasFusedMultiplyAdd();

// Threads racing on first use store the same form.
KOLMAKernelForm selectBestOnFirstUse() {
    return kolmaSelectKernelForms(kolmaBestKernelForm());
}

} // namespace kolma_detail

bool kolmaHasFusedMultiplyAdd() {
    return kolma_detail::gHasFusedMultiplyAdd;
}

const char* kolmaKernelFormName(KOLMAKernelForm form) {
    switch (form) {
    case KOLMAKernelForm::reference:
        return "reference";
    case KOLMAKernelForm::sse2:
        return "sse2";
    case KOLMAKernelForm::avx2:
        return "avx2";
    case KOLMAKernelForm::avx512:
        return "avx512";
    }
    return "?";
}

bool kolmaKernelFormAvailable(KOLMAKernelForm form) {
    __builtin_cpu_init();
    switch (form) {
    case KOLMAKernelForm::reference:
        return true;
    case KOLMAKernelForm::sse2:
        return __builtin_cpu_supports("sse2");
    case KOLMAKernelForm::avx2:
        return __builtin_cpu_supports("avx2");
    case KOLMAKernelForm::avx512:
        // AVX2 is required too, because a kernel without an AVX-512 form runs its AVX2 form under
        // this selection.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }
    return false;
}

KOLMAKernelForm kolmaBestKernelForm() {
    for (int form = kKOLMAKernelFormCount - 1; form > 0; --form)
        if (kolmaKernelFormAvailable(KOLMAKernelForm(form))) return KOLMAKernelForm(form);
    return KOLMAKernelForm::reference;
}

KOLMAKernelForm kolmaSelectKernelForms(KOLMAKernelForm form) {
    int32_t selected = int32_t(form);
    if (selected < 0) selected = 0;
    // A request of 7 becomes 3 here, then steps down to 2 where AVX2 is the best available.
    if (selected >= kKOLMAKernelFormCount) selected = kKOLMAKernelFormCount - 1;
    while (selected > 0 && !kolmaKernelFormAvailable(KOLMAKernelForm(selected))) --selected;
    kolma_detail::gSelectedForm.store(selected, std::memory_order_relaxed);
    return KOLMAKernelForm(selected);
}

} // namespace tml
