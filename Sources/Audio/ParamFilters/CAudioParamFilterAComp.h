#pragma once
// The compressor mapping: one linear gain derived from the compressor's threshold (dB), ratio (as
// the ratio converter stores it), knee (dB), attack and release (seconds), in this source order.
// The gain is the level a fast attack lets through on average: the static curve (a circular knee
// between no change below the threshold and the ratio's slope above it) is probed at four levels,
// and the root mean square of the probe gains, weighted by how fast the attack is, is compensated.
#include "Audio/CAudioParamFilter.h"

namespace tml {

class CAudioParamFilterAComp : public CAudioParamFilter {
public:
    TML_POOL_OBJECT

    int32_t getSrcParamCount() const override { return 5; }
    int32_t getDstParamCount() const override { return 1; }
    int32_t compute(const SourceValues* sources, int32_t group, int32_t element,
                    double* output) const override;

    // The gain of one set of settings.
    static double gainOf(double threshold, double ratio, double knee, double attack, double release);
};

} // namespace tml
