/*
 * Cuts the input into measuring periods and sends the result of each to the visualisation
 * collector. resetStats sets the period and prepares the statistics, run splits each block at the
 * period ends and calls computeStats for every piece, and submitResults delivers the results whose
 * notice has fired. Result objects move between results and spareResults, which together own them,
 * so the block step normally needs no new memory.
 */
#include "Audio/Processes/CModStatsModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Processes/CModStatsResult.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace tml {

CModStatsModule::~CModStatsModule() {
    // Moves the results still under way into the spare list, so that the loop below deletes each
    // object once.
    dropResults();
    for (CModStatsResult* result : spareResults) delete result;
}

double CModStatsModule::validFps(double fps) {
    return std::isfinite(fps) && fps > 0.0 ? fps : kDefaultFps;
}

int32_t CModStatsModule::samplesPerBlock() const {
    // At 48000 Hz and 30 results per second a period is 1600 samples.
    const double samples = roundHalfAway(inputSampleRate / validFps(fps));
    // Also catches a sample rate that is no number.
    if (!(samples >= 1.0)) return 1;
    // Compared as a double before the conversion, so a huge quotient cannot overflow int32_t.
    return samples < double(kMaxPeriod) ? int32_t(samples) : kMaxPeriod;
}

double CModStatsModule::environmentTime() const {
    return environment && environment->audioEnv ? environment->audioEnv->streamTime.load() : 0.0;
}

void CModStatsModule::restartPeriod() {
    period = std::max(kMinPeriod, samplesPerBlock());
    toNextResult = period;
    // The clock starts earlier by the module's latency, so the times refer to the delayed signal
    // that arrives here.
    time = environmentTime() - moduleLatency / inputSampleRate;
    // A block of n samples ends at most n / period + 1 periods.
    const int32_t blockSize = environment && environment->audioEnv ? environment->audioEnv->blockSize : 0;
    // One more than that bound, for a result still open or waiting. A block of 4096 with a period
    // of 1600 reserves 4.
    reserveResults(std::max(blockSize, 0) / period + 2);
}

void CModStatsModule::reserveResults(int32_t count) {
    for (int32_t held = results.count() + spareResults.count(); held < count; ++held)
        spareResults.add(new CModStatsResult());
    // Either list can hold every result, so that moving them between the lists takes no memory.
    const int32_t held = results.count() + spareResults.count();
    if (spareResults.capacity() < held) spareResults.buffer().setCapacity(held);
    if (results.capacity() < held) results.buffer().setCapacity(held);
}

CModStatsResult* CModStatsModule::addResult() {
    CModStatsResult* result = nullptr;
    if (spareResults.isEmpty()) {
        result = new CModStatsResult();
    } else {
        // Taken from the end, so no other entry has to move.
        result = spareResults[spareResults.count() - 1];
        spareResults.setCount(spareResults.count() - 1);
    }
    result->start(kernelContext, &resultsReady);
    results.add(result);
    return result;
}

void CModStatsModule::dropResults() {
    for (int i = results.count() - 1; i >= 0; --i) {
        results[i]->finish();
        spareResults.add(results[i]);
    }
    results.clear();
}

void CModStatsModule::resetStats() {
    resultsReady = 0;
    dropResults();
    // An inactive module gives up its old results but keeps its period and statistics as they
    // were.
    if (!active) return;
    restartPeriod();
    setupStats();
}

void CModStatsModule::run() {
    // Nothing is measured before the first set-up has given the module a period.
    if (!active || period < kMinPeriod) return;
    int32_t n = blockLength;
    consumed = 0;
    while (n > 0) {
        // A block that ends exactly on the period's end takes the path below, so the period closes
        // now and not with the next block.
        if (n < toNextResult) {
            subBlockLength = n;
            toNextResult -= n;
            time += n / inputSampleRate;
            computeStats(false);
            break;
        }
        // With a period of 1600, 600 samples to go and a block of 1024, the first piece is 600 and
        // closes the period. The remaining 424 go through the branch above, with consumed at 600
        // as their offset, and leave 1176 to go.
        subBlockLength = toNextResult;
        toNextResult = period;
        time += subBlockLength / inputSampleRate;
        computeStats(true);
        consumed += subBlockLength;
        n -= subBlockLength;
    }
    submitResults();
}

void CModStatsModule::submitResults() {
    if (!resultsReady) return;
    // Lowered before the scan, so a notice that fires later raises it again.
    resultsReady = 0;
    CAudioVizCollector* collector = environment ? environment->vizCollector : nullptr;
    for (int i = 0; i < results.count();) {
        CModStatsResult* result = results[i];
        if (!result->ready) {
            ++i;
            continue;
        }
        result->armed = false;
        if (const double* values = result->values(); values && collector && vizSlot) {
            if (CAudioVizData* record = makeVizData(values)) {
                record->channel = channelKey < 0 ? 0 : channelKey;
                record->band = element;
                record->time = time;
                record->group = group;
                collector->submitData(vizSlot, record);
            } else if (environment) {
                environment->counters.countDroppedVizRecord();
            }
        }
        // Reached with or without a record, so a result that could not be shown is reused as well.
        // The index stays put because removal brings the next result to i.
        result->finish();
        spareResults.add(result);
        results.removeAt(i);
    }
}

} // namespace tml
