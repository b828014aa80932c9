#pragma once
// The targets of a buffer slot's completion notice: both bytes are set to 1 after the next call
// that uses the slot. Kept by whoever requests the notice, in the record the targets belong to,
// until the notice fires or is withdrawn (the slot refers to it meanwhile).
#include <cstdint>

namespace tml {

struct CKOLMANotice {
    uint8_t* target1 = nullptr;
    uint8_t* target2 = nullptr;
};

} // namespace tml
