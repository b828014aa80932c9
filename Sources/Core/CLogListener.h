#pragma once
#include "Core/CString.h"

namespace tml {

// Receives every line written to the log sink.
class CLogListener {
public:
    virtual ~CLogListener() = default;
    virtual void onLogLine(const CString& line) = 0;
};

} // namespace tml
