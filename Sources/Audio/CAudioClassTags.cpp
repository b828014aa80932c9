#include "Audio/CAudioClassTags.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/CKOLMAContextObject.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/ParamFilters/CAudioParamFilterACompDef.h"
#include "Audio/ParamFilters/CAudioParamFilterMultDef.h"
#include "Audio/Process/CAudioProcessDef.h"
#include "Core/CObject.h"
#include "Core/ObjectClass.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kRows[] = {
    classRow<CAudioEnv>("audio:audio-env"),
    classRow<CAudioCCTable>("audio:cctable"),
    classRow<CAudioParamConverterBW>("audio:cvt-bw"),
    classRow<CAudioParamConverterEnum>("audio:cvt-enum"),
    classRow<CAudioParamConverterFreq>("audio:cvt-freq"),
    classRow<CAudioParamConverterGain>("audio:cvt-gain"),
    classRow<CAudioParamConverterPercent>("audio:cvt-percent"),
    classRow<CAudioParamConverterRatio>("audio:cvt-ratio"),
    classRow<CAudioParamConverterReal>("audio:cvt-real"),
    classRow<CAudioParamConverterText>("audio:cvt-text"),
    classRow<CAudioParamConverterTime>("audio:cvt-time"),
    classRow<CAudioExtParam>("audio:ext-param"),
    classRow<CAudioExtParamList>("audio:ext-param-list"),
    classRow<CKOLMAContextObject>("audio:kolma-context"),
    classRow<CAudioParamDef>("audio:param"),
    classRow<CAudioParamAllocDef>("audio:param-alloc"),
    classRow<CAudioParamCollector>("audio:param-collector"),
    classRow<CAudioParamFilterACompDef>("audio:param-filter-acomp"),
    classRow<CAudioParamFilterMultDef>("audio:param-filter-mult"),
    classRow<CAudioParamRemapDef>("audio:param-remap"),
    classRow<CAudioParamScopeDef>("audio:param-scope"),
    classRow<CAudioProcessDef>("audio:process-def"),
    CClassTagTable::kEndRow,
};

} // namespace

const CClassTagEntry* CAudioClassTags::rows() {
    return kRows;
}

} // namespace tml
