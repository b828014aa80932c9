#pragma once
// The catalogue of the kernel library: every kernel descriptor, findable by its name
// ("KOLMA_copy", ...). Modules normally name the descriptors directly (tml::KOLMA_copy); the
// catalogue serves diagnostics, descriptions that name kernels, and the tests that walk every
// kernel.
//
// Conventions of the library:
//   - A kernel's descriptor is a const CKOLMAKernelDesc named exactly as the kernel
//     (tml::KOLMA_add2mul1c), declared in its family's header KOLMA<Family>Kernels.h and defined
//     with its routines in the matching .cpp; the family's state records (CKOLMASineState, ...)
//     are structs in the same header, with static_asserts on their layout.
//   - Every kernel has a reference form and, where it pays, SSE2 and AVX2 forms that give the same
//     bits, or stay within a stated bound (KOLMAKernelForms.h).
//   - Each family adds its rows to the list in KOLMAKernelCatalogue.cpp, one line per kernel.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

// The descriptor of a kernel by name, or null.
const CKOLMAKernelDesc* kolmaFindKernel(const char* name);
// The number of kernels in the catalogue, and the kernel at an index (0 to count - 1), in the
// catalogue's order.
int kolmaKernelCount();
const CKOLMAKernelDesc* kolmaKernelAt(int index);

} // namespace tml
