#include "Audio/ParamFilters/CAudioParamFilterAComp.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace tml {

namespace {

constexpr double kDbPerNeper = 8.685889638065037;   // 20 / ln 10
constexpr double kNeperPerDb = 0.11512925464970228; // ln 10 / 20

} // namespace

double CAudioParamFilterAComp::gainOf(double threshold, double ratio, double knee, double attack,
                                      double release) {
    const bool inverted = ratio > 1.0;
    const double r = inverted ? 1.0 / ratio : ratio;
    // dB of gain change per dB above the threshold.
    const double s = r > 0.9999 ? 0.9999 - 1.0 : r > 0.002 ? r - 1.0 : -1.0;
    // The knee: a circular arc tangent to y = 0 at k and to y = s * x at h, centred at height c.
    const double k = -knee / 2.0;
    const double phi = std::atan(-s);
    const double theta = (std::numbers::pi - phi) / 2.0;
    const double c = k * std::tan(theta);
    const double h = k - c * std::sin(2.0 * theta);

    double sum = 0.0;
    for (const double level : {0.05, 0.25, 0.75, 0.95}) {
        const double x = kDbPerNeper * std::log(level) - threshold;
        double y;
        if (k >= x)
            y = 0.0;
        else if (x >= h)
            y = s * x;
        else
            y = std::sqrt(c * c - (x - k) * (x - k)) + c;
        const double g = std::exp(y * kNeperPerDb);
        sum += g * g;
    }
    const double q = std::sqrt(sum * 0.25);

    double p = 1.0 - std::sqrt(std::min(1.0, attack / 0.05));
    if (attack > release) p = p * release / attack;
    const double gain = p / q + 1.0 - p;
    return inverted ? 1.0 / gain : gain;
}

int32_t CAudioParamFilterAComp::compute(const SourceValues* sources, int32_t /*group*/, int32_t element,
                                        double* output) const {
    output[0] = gainOf(sources[0].at(element), sources[1].at(element), sources[2].at(element),
                       sources[3].at(element), sources[4].at(element));
    return 1;
}

} // namespace tml
