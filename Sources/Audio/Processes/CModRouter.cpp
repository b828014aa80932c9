/*
 * Maps input channels to output channels from a routing table and sends each block along the
 * resulting routes. update collects the sources of each emitted channel, sorts the routes into a
 * single-source and a multi-source list, and declares the outputs to match. process then walks
 * both lists for every block, sharing the slot of a lone source and calling emitAverage for
 * several. The lists are linked through the routes array itself, so they hold only until the next
 * update.
 */
#include "Audio/Processes/CModRouter.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/ModuleValues.h"

namespace tml {

CErrorList* CModRouter::init() {
    isOutput = definition && definition->getAttrBool(CString("is-output"));
    return nullptr;
}

void CModRouter::regParams() {
    regParam(0, &routing, &routingMask);
    regParam(1, &grouping, &groupingMask);
}

CModRouter::Route* CModRouter::routeFor(int32_t channel) {
    for (int32_t i = 0; i < routeCount; ++i)
        if (routes[i].channel == channel) return &routes[i];
    // Both callers in update keep channel numbers below kChannelLimit, 16, so the 32 entries
    // suffice.
    if (routeCount >= kMaxRoutes) return nullptr;
    Route& route = routes[routeCount++];
    route.channel = channel;
    route.group = 0;
    route.sourceCount = 0;
    route.scale = 1.0;
    route.next = nullptr;
    return &route;
}

void CModRouter::addSource(int32_t channel, CAudioBlock* const* source) {
    Route* route = routeFor(channel);
    // Sources past the limit are dropped. A new route always gets its first source here, so
    // sourceCount is at least 1 when update divides by it.
    if (route && route->sourceCount < kMaxSources) route->sources[route->sourceCount++] = source;
}

void CModRouter::update() {
    sumKernel = &KOLMA_add4;
    routeCount = 0;
    singleSourceRoutes = nullptr;
    multiSourceRoutes = nullptr;

    CAudioProcessPort* port = findPort(0);
    const double* row =
        routing && routing->isDefined() && routing->groupCount() > 0 ? routing->row(0) : nullptr;
    if (port && row) {
        const int32_t elements = routing->elementCount(0);
        // Elements lie elementSize values apart in the row: with a size of 2, element 3 is read
        // from row[6]. A size of zero counts as 1.
        const int32_t stride = routing->format().elementSize > 0 ? routing->format().elementSize : 1;
        if (!isOutput) {
            for (int k = 0; k < port->channelCount; ++k) {
                const int32_t m = port->channels[k].channel();
                if (m < 0 || m >= elements) continue;
                // Table values count from 1: a 3 targets channel 2, while a 0 becomes -1 and is
                // dropped.
                const int32_t target = roundedIndex(row[m * stride]) - 1;
                if (target < 0 || target >= kChannelLimit) continue;
                // The address of the cell is kept, not the block in it, so process finds the
                // current block through it each time.
                addSource(target, &port->channelBlocks[k]);
            }
        } else {
            for (int32_t i = 0; i < elements && i < kChannelLimit; ++i) {
                const int32_t source = roundedIndex(row[i * stride]) - 1;
                if (source < 0) continue;
                // The search stops at the first match, so an output router's routes have one
                // source each and are never averaged.
                for (int k = 0; k < port->channelCount; ++k)
                    if (port->channels[k].channel() == source) {
                        addSource(i, &port->channelBlocks[k]);
                        break;
                    }
            }
        }
    }

    Route** singleTail = &singleSourceRoutes;
    Route** multiTail = &multiSourceRoutes;
    for (int32_t i = 0; i < routeCount; ++i) {
        Route& route = routes[i];
        route.scale = 1.0 / route.sourceCount;
        route.group = grouping ? roundedIndex(grouping->getElementValue(route.channel, 0.0)) : 0;
        route.next = nullptr;
        // A reference to the chosen tail, so that advancing it below moves the right list's end
        // and keeps the routes in table order.
        Route**& tail = route.sourceCount == 1 ? singleTail : multiTail;
        *tail = &route;
        tail = &route.next;
    }

    startOutputs(sampleRate);
    if (routeCount == 0) {
        // Declares the channel that process fills with zeros when there are no routes.
        addOutputChannel(0, 0, inputLatency);
    } else {
        for (int32_t i = 0; i < routeCount; ++i)
            addOutputChannel(routes[i].channel, routes[i].group, inputLatency);
    }
}

// Five sources run as follows: three are held, the fourth triggers a sum of all four, and that sum
// is held with the fifth for the final add, scaled by 0.2. With exactly four, only the sum is left
// and is multiplied by 0.25.
void CModRouter::emitAverage(const Route& route) {
    const int32_t bytes = blockSamples * int32_t(sizeof(double));
    KOLMAHandle pending[3];
    int count = 0;
    KOLMAHandle partial = kKOLMANoHandle;
    for (int32_t i = 0; i < route.sourceCount; ++i) {
        const KOLMAHandle h = (*route.sources[i])->handle;
        if (count < 3) {
            pending[count++] = h;
            continue;
        }
        const KOLMAHandle sum = context->acquireSlot(bytes);
        emitKernel(context, *sumKernel, blockSamples, 0.0, {sum, pending[0], pending[1], pending[2], h});
        // The older partial sum is an operand of the kernel just emitted, so it is released only
        // afterwards.
        if (partial != kKOLMANoHandle) context->releaseSlot(partial);
        partial = sum;
        pending[0] = sum;
        count = 1;
    }
    const KOLMAHandle result = context->acquireSlot(bytes);
    if (count == 1)
        emitKernel(context, KOLMA_mulc, blockSamples, route.scale, {result, pending[0]});
    else if (count == 2)
        emitKernel(context, KOLMA_add2mul, blockSamples, route.scale, {result, pending[0], pending[1]});
    else
        emitKernel(context, KOLMA_add3mul, blockSamples, route.scale,
                   {result, pending[0], pending[1], pending[2]});
    if (partial != kKOLMANoHandle) context->releaseSlot(partial);
    appendOutputBlock(route.channel, result, blockSamples);
}

int CModRouter::passedBlocks(PassedBlock* list, int capacity) const {
    // Zeros and averages need blocks of their own, so neither case can be described as passing
    // blocks on.
    if (routeCount == 0 || multiSourceRoutes) return -1;
    int count = 0;
    for (const Route* route = singleSourceRoutes; route; route = route->next) {
        // A list that is too short gives -1 rather than a partial result.
        if (count == capacity) return -1;
        list[count++] = PassedBlock{route->sources[0], route->channel};
    }
    return count;
}

void CModRouter::process() {
    if (passInputOn()) return;
    while (beginBlock()) {
        if (routeCount == 0) {
            const KOLMAHandle zeros = context->acquireSlot(blockSamples * int32_t(sizeof(double)));
            emitKernel(context, KOLMA_fill0, blockSamples, 0.0, {zeros});
            appendOutputBlock(0, zeros, blockSamples);
        }
        for (const Route* route = singleSourceRoutes; route; route = route->next) {
            const KOLMAHandle h = (*route->sources[0])->handle;
            // The source keeps its own hold on the slot, so the output takes an extra one; the
            // freshly acquired slots of zeros and averages are handed over without this.
            context->retainSlot(h);
            appendOutputBlock(route->channel, h, blockSamples);
        }
        for (const Route* route = multiSourceRoutes; route; route = route->next) emitAverage(*route);
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
