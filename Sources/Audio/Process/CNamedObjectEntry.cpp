/*
 * Frees the child process while the entry's name still exists.
 */
#include "Audio/Process/CNamedObjectEntry.h"

#include "Audio/Process/CAudioProcessBase.h"

namespace tml {

CNamedObjectEntry::~CNamedObjectEntry() {
    delete process;
    process = nullptr;
}

} // namespace tml
