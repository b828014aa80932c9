#include "Audio/CAudioClassTags.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CObject.h"
#include "Core/ObjectClass.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kRows[] = {
    classRow<CAudioEnv>("audio:audio-env"),
    classRow<CAudioCCTable>("audio:cctable"),
    classRow<CAudioParamCollector>("audio:param-collector"),
    CClassTagTable::kEndRow,
};

} // namespace

const CClassTagEntry* CAudioClassTags::rows() {
    return kRows;
}

} // namespace tml
