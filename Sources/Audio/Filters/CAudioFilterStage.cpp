/*
 * Returns the coefficient buffer reference a stage owns when the stage is destroyed.
 */
#include "Audio/Filters/CAudioFilterStage.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

CAudioFilterStage::~CAudioFilterStage() {
    if (bufferHandle != kKOLMANoHandle && bufferContext) bufferContext->releaseSlot(bufferHandle);
}

} // namespace tml
