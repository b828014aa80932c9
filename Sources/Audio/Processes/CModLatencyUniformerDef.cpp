/*
 * Reads the latency table at init and makes the process whose workers look it up.
 */
#include "Audio/Processes/CModLatencyUniformerDef.h"

#include "Audio/Processes/CModLatencyUniformer.h"
#include "Core/CErrorList.h"

namespace tml {

CErrorList* CModLatencyUniformerDef::init() {
    // Cleared first, so a failing base init leaves no old entries.
    latencies.clear();
    if (CErrorList* error = CAudioProcessDefBase::init()) return TML_PASS(error, fullName());
    parseLatencies(getAttrString(CString("latencies")));
    return nullptr;
}

CAudioProcessBase* CModLatencyUniformerDef::newProcess() const {
    return new CModLatencyUniformer();
}

} // namespace tml
