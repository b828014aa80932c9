#include "Audio/CAudioClassTags.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Core/CObject.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kRows[] = {
    {"audio:audio-env", &CObject::createInstance<CAudioEnv>, &CObject::describe},
    {"audio:cctable", &CObject::createInstance<CAudioCCTable>, &CObject::describe},
    {"", nullptr, nullptr},
};

} // namespace

const CClassTagEntry* CAudioClassTags::rows() {
    return kRows;
}

} // namespace tml
