#pragma once
// A view that shows visualisation data: it registers with the visualisation exchange
// ("ui.viz-exchange", CVizExchange::addListener) under a visualisation name.
#include "Audio/CAudioVizData.h"
#include "Core/CString.h"

namespace tml {

class CVizListener {
public:
    virtual ~CVizListener() = default;
    // No data came during the inactive timeout, or the audio side cleared its data.
    virtual void onVizTimeout() = 0;
    // An item that arrived under the name; lent for the call only.
    virtual void onVizData(const CString& vizName, const CAudioVizData& item) = 0;
};

} // namespace tml
