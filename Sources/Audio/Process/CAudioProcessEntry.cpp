/*
 * Tears down a child's record, deleting its process before its name goes.
 */
#include "Audio/Process/CAudioProcessEntry.h"

#include "Audio/Process/CAudioProcessBase.h"

namespace tml {

CAudioProcessEntry::~CAudioProcessEntry() {
    connections.clear();
    delete process;
    process = nullptr;
}

} // namespace tml
