// The library starts once for the whole test program.
#include "VstTestHost.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_library =
    ::testing::AddGlobalTestEnvironment(new tml::vsttest::LibraryEnvironment);

} // namespace
