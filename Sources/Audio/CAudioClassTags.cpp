/*
 * Binds the tag strings of the audio classes to their C++ types in one constant table and hands
 * that table out by pointer. Each row is made by classRow from a class and its tag, so the headers
 * included above the table supply the types that the rows name. The table is private to this
 * source file, and rows() is the only way to it from elsewhere. No state changes here and no order
 * of calls is needed. A new audio class needs its header, unless one already included declares it,
 * and a row at the place its tag sorts to.
 */
#include "Audio/CAudioClassTags.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CKOLMAContextObject.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterPreset.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterTensaGen.h"
#include "Audio/ParamFilters/CAudioParamFilterACompDef.h"
#include "Audio/ParamFilters/CAudioParamFilterMultDef.h"
#include "Audio/Process/CAudioProcessBypassStateDef.h"
#include "Audio/Process/CAudioProcessDef.h"
#include "Audio/Process/CAudioProcessLinkDef.h"
#include "Audio/Processes/CModAlphaCompDef.h"
#include "Audio/Processes/CModAlphaEnvDef.h"
#include "Audio/Processes/CModBypassDef.h"
#include "Audio/Processes/CModDecimatorDef.h"
#include "Audio/Processes/CModDenormDef.h"
#include "Audio/Processes/CModFilterFIRDef.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Audio/Processes/CModGainDef.h"
#include "Audio/Processes/CModInterpolatorDef.h"
#include "Audio/Processes/CModLatencyUniformerDef.h"
#include "Audio/Processes/CModLevelerDef.h"
#include "Audio/Processes/CModMSCoderDef.h"
#include "Audio/Processes/CModMeterDef.h"
#include "Audio/Processes/CModMultDef.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"
#include "Audio/Processes/CModProcessSwitchDef.h"
#include "Audio/Processes/CModRMSDef.h"
#include "Audio/Processes/CModResamplerDef.h"
#include "Audio/Processes/CModRouterDef.h"
#include "Audio/Processes/CModSidechainDef.h"
#include "Audio/Processes/CModSidechainMuteDef.h"
#include "Audio/Processes/CModSpectrumDef.h"
#include "Audio/Processes/CModTriode2Def.h"
#include "Core/CObject.h"
#include "Core/ObjectClass.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
const CClassTagEntry kAudioRows[] = {
    classRow<CAudioEnv>("audio:audio-env"),
    classRow<CAudioCCTable>("audio:cctable"),
    classRow<CAudioParamConverterBW>("audio:cvt-bw"),
    classRow<CAudioParamConverterEnum>("audio:cvt-enum"),
    classRow<CAudioParamConverterFreq>("audio:cvt-freq"),
    classRow<CAudioParamConverterGain>("audio:cvt-gain"),
    classRow<CAudioParamConverterPercent>("audio:cvt-percent"),
    classRow<CAudioParamConverterPreset>("audio:cvt-preset"),
    classRow<CAudioParamConverterRatio>("audio:cvt-ratio"),
    classRow<CAudioParamConverterReal>("audio:cvt-real"),
    classRow<CAudioParamConverterText>("audio:cvt-text"),
    classRow<CAudioParamConverterTime>("audio:cvt-time"),
    classRow<CAudioExtParam>("audio:ext-param"),
    classRow<CAudioExtParamList>("audio:ext-param-list"),
    classRow<CAudioFilterGenArray>("audio:fltgen-array"),
    classRow<CAudioFilterGenArrayItem>("audio:fltgen-array-item"),
    classRow<CAudioFilterBypassGen>("audio:fltgen-bypass"),
    classRow<CAudioFilterFIRLPGen>("audio:fltgen-firlp"),
    classRow<CAudioFilterHBFGen>("audio:fltgen-hbf"),
    classRow<CAudioFilterRBJGen>("audio:fltgen-rbj"),
    classRow<CAudioFilterSerialGen>("audio:fltgen-serial"),
    classRow<CAudioFilterSerialGenItem>("audio:fltgen-serial-item"),
    classRow<CAudioFilterTensaGen>("audio:fltgen-tensa"),
    classRow<CKOLMAContextObject>("audio:kolma-context"),
    classRow<CModAlphaCompDef>("audio:modAlphaComp"),
    classRow<CModAlphaEnvDef>("audio:modAlphaEnv"),
    classRow<CModBypassDef>("audio:modBypass"),
    classRow<CModDecimatorDef>("audio:modDecimator"),
    classRow<CModDenormDef>("audio:modDenorm"),
    classRow<CModFilterFIRDef>("audio:modFilterFIR"),
    classRow<CModFilterIIRDef>("audio:modFilterIIR"),
    classRow<CModGainDef>("audio:modGain"),
    classRow<CModInterpolatorDef>("audio:modInterpolator"),
    classRow<CModLatencyUniformerDef>("audio:modLatencyUniformer"),
    classRow<CModLevelerDef>("audio:modLeveler"),
    classRow<CModMSCoderDef>("audio:modMSCoder"),
    classRow<CModMeterDef>("audio:modMeter"),
    classRow<CModMultDef>("audio:modMult"),
    classRow<CModNodeDef>("audio:modNode"),
    classRow<CModOutputDef>("audio:modOutput"),
    classRow<CModProcessSwitchDef>("audio:modProcessSwitch"),
    classRow<CModRMSDef>("audio:modRMS"),
    classRow<CModResamplerDef>("audio:modResampler"),
    classRow<CModRouterDef>("audio:modRouter"),
    classRow<CModSidechainDef>("audio:modSidechain"),
    classRow<CModSidechainMuteDef>("audio:modSidechainMute"),
    classRow<CModSpectrumDef>("audio:modSpectrum"),
    classRow<CModTriode2Def>("audio:modTriode2"),
    classRow<CAudioParamDef>("audio:param"),
    classRow<CAudioParamAllocDef>("audio:param-alloc"),
    classRow<CAudioParamCollector>("audio:param-collector"),
    classRow<CAudioParamFilterACompDef>("audio:param-filter-acomp"),
    classRow<CAudioParamFilterMultDef>("audio:param-filter-mult"),
    classRow<CAudioParamRegistry>("audio:param-registry"),
    classRow<CAudioParamRemapDef>("audio:param-remap"),
    classRow<CAudioParamScopeDef>("audio:param-scope"),
    classRow<CAudioProcessBypassStateDef>("audio:process-bypass-state"),
    classRow<CAudioProcessDef>("audio:process-def"),
    classRow<CAudioProcessLinkDef>("audio:process-link"),
    classRow<CAudioVizCollector>("audio:viz-collector"),
    CClassTagTable::kEndRow,
};

} // namespace

// Gives the start of the table and nothing about its length, so a reader has to walk row by row
// until it meets CClassTagTable::kEndRow; that row must therefore stay last, and no class may be
// added behind it. The walk meets the tags in byte order, where capitals sort before small letters
// and a tag sorts before its own extensions: "audio:modMSCoder" precedes "audio:modMeter" because
// 'S' (0x53) is below 'e' (0x65), and "audio:param" precedes "audio:param-alloc". A new
// "audio:modMixer" would go between "audio:modMeter" and "audio:modMult", since 'e' < 'i' < 'u'.
const CClassTagEntry* CAudioClassTags::rows() {
    // The array decays to a pointer to its first row, the one for "audio:audio-env"; nothing is
    // copied or allocated, and every call yields the same address. The array has static storage
    // duration, so the pointer does not dangle once this call returns, and the caller must not
    // free it. The rows are const, so callers can share them without a lock as long as they only
    // read. The element count is lost in the decay, which is why the end is marked by a row in the
    // data and not by a size passed beside the pointer.
    return kAudioRows;
}

} // namespace tml
