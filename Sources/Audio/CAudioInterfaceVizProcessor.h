#pragma once
// What the audio interface client hands the visualisation messages to: the visualisation exchange
// of the user interface. The streams given stand at the message's payload.
#include "Core/CErrorList.h"
#include "Core/CPosInputStream.h"

namespace tml {

class CAudioInterfaceVizProcessor {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;
    virtual void onStartViz() = 0;
    virtual void onStopViz() = 0;
    virtual void onClearClient() = 0;
    // The "viz-data" payload.
    [[nodiscard]] virtual CErrorList* onVizData(CPosInputStream& in) = 0;
    // The "export-slot-names" payload.
    [[nodiscard]] virtual CErrorList* onExportSlotNames(CPosInputStream& in) = 0;
    virtual double getFps() const = 0;
};

} // namespace tml
