#pragma once
#include "Core/CInputStream.h"

namespace tml {

// An input stream with a position that can be read and set.
class CPosInputStream : public CInputStream {
public:
    [[nodiscard]] virtual CErrorList* getPosition(int64_t& out) = 0;
    [[nodiscard]] virtual CErrorList* setPosition(int64_t position) = 0;
    [[nodiscard]] virtual CErrorList* getSize(int64_t& out) = 0;
};

} // namespace tml
