#pragma once
#include "Core/COutputStream.h"

namespace tml {

// An output stream with a position that can be read and set.
class CPosOutputStream : public COutputStream {
public:
    [[nodiscard]] virtual CErrorList* getPosition(int64_t& out) = 0;
    [[nodiscard]] virtual CErrorList* setPosition(int64_t position) = 0;
    [[nodiscard]] virtual CErrorList* getSize(int64_t& out) = 0;
};

} // namespace tml
