#pragma once
// The channel router at both ends of the processing chain. It moves channels between the host's
// numbering and the internal one and gives every channel it emits its channel group.
//
// Input router ("is-output" false): element m of "routing" (key 0) sends incoming channel m to
// internal channel value - 1 (0 drops it); several incoming channels sent to one internal channel
// are averaged. Output router ("is-output" true): element i of "routing" fills outgoing channel i
// from internal channel value - 1; 0, or an internal channel that is not there, leaves outgoing
// channel i undeclared. "grouping" (key 1) gives the group per emitted channel number. Values are
// rounded halves away from zero; routes that would leave the channel range are dropped.
//
// A route with one source hands the source's block on by reference; a route with several sums
// them with at most three pending blocks per kernel and scales the sum by 1 / sources. With no
// route at all the router emits one channel of zeros, number 0, group 0. update rebuilds the routes
// from scratch after every parameter change and format change.
#include "Audio/Process/CAudioProcessBase.h"

#include <cstdint>

namespace tml {

struct CKOLMAKernelDesc;

class CModRouter : public CAudioProcessBase {
public:
    static constexpr int kMaxRoutes = 32;
    static constexpr int kMaxSources = 32;
    // Channel numbers a process can emit on its output port.
    static constexpr int32_t kChannelLimit = 16;

    struct Route {
        int32_t channel = 0;
        int32_t group = 0;
        int32_t sourceCount = 0;
        double scale = 1.0;
        // The current-block cells of input port 0's channel entries, in input order.
        CAudioBlock* const* sources[kMaxSources] = {};
        // The next route of the same kind (one source, or several).
        Route* next = nullptr;
    };

    CModRouter() = default;

    // Reads "is-output" from the definition.
    [[nodiscard]] CErrorList* init() override;
    // Rebuilds the routes and re-declares the outputs.
    void update() override;
    // The block loop: shared blocks for single sources, averages for several, zeros for none.
    void process() override;
    // Single-source routes only: their cells and channels.
    int passedBlocks(PassedBlock* list, int capacity) const override;
    // Key 0 "routing", key 1 "grouping".
    void regParams() override;

    CAudioParamStorage* routing = nullptr;
    int32_t routingMask = 0;
    CAudioParamStorage* grouping = nullptr;
    int32_t groupingMask = 0;
    bool isOutput = false;
    Route routes[kMaxRoutes];
    int32_t routeCount = 0;
    const CKOLMAKernelDesc* sumKernel = nullptr;
    Route* singleSourceRoutes = nullptr;
    Route* multiSourceRoutes = nullptr;

private:
    // The route of an output channel, made when there is none (null when the table is full).
    Route* routeFor(int32_t channel);
    // Appends a source to the route of an output channel.
    void addSource(int32_t channel, CAudioBlock* const* source);
    // The average of a route's sources for the block, handed over to its channel.
    void emitAverage(const Route& route);
};

} // namespace tml
