#pragma once
// The container process that a container definition ("audio:process-def") makes: its work is done
// by child processes. It keeps one entry per child definition (prototypes excepted) and one record
// per bypass state. From the definition's automatic chain, link definitions and bypass states it
// works out which child feeds which; a child has a process only while it is part of the graph, and
// each block of the container's input runs the children so that every child comes after its
// sources.
//
// The container makes no output itself. Its outgoing links are served by output delegates (the
// children wired to its output), or, if there are none, by passing input port 0 through. The
// children wired to its input get that input as pass-throughs.
//
// The graph is rebuilt at the start of a block whenever it may have changed (after init, and after
// every applied change of a bypass state's parameter), on the audio thread: connections whose
// wiring stays are left untouched, so the streams of unchanged children continue. What goes wrong
// there cannot be returned: a child that cannot be created is logged and passed over, and a
// dependency cycle logs "process seq err" and leaves the children in it unordered (they do not
// run).
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessBypassState.h"
#include "Audio/Process/CAudioProcessConnection.h"
#include "Audio/Process/CAudioProcessEntry.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;

class CAudioProcess : public CAudioProcessBase {
public:
    // The key of the container's output in the set of connection ends.
    static constexpr int32_t kOutputKey = -1;

    CAudioProcess();
    // Deletes the bypass states (last first), then the entries with their processes.
    ~CAudioProcess() override;

    // Adds the entries of the definition's children and its bypass states: "Audio process def of
    // invalid class supplied." for a definition that is not a container's, "Duplicate audio process
    // name '%1'." (which stops the adding) for a second child of a name.
    [[nodiscard]] CErrorList* init() override;
    // The base's reset, then every child's in sequence order; graph and children stay.
    void reset() override;
    // Every child's, in sequence order.
    void handInStates() override;
    // Applies the due changes of the bypass states' parameters; a change applied marks the graph
    // for a rebuild.
    void update() override;
    // The block loop: rebuilds the graph when marked, hands each block to the children fed from the
    // input and runs the children in sequence order.
    void process() override;
    // Every child process's disconnect, then the base's.
    void disconnect() override;

    // Adds the entry of one child definition.
    [[nodiscard]] CErrorList* addProcess(CAudioProcessDefBase* childDef);
    // Creates, binds and registers the record of one bypass state definition.
    void addBypassState(const CAudioProcessBypassStateDef* stateDef);

    // ---- Connections and processing sequence ----
    // Whether the bypass state that a child definition names holds.
    bool isChildBypassed(const CAudioProcessDefBase* childDef) const;
    // Whether a bypass state that a link definition names holds.
    bool isLinkBypassed(const CAudioProcessLinkDef* linkDef) const;
    // The entry of a child name, or null when there is none or the child is bypassed.
    CAudioProcessEntry* findActiveChild(const CString& childName) const;
    // Rebuilds the connections, applies their differences to the running graph and orders the
    // children.
    void rebuildSequence();
    // Fills the want counts of every list from the chain and the links.
    void buildConnections();
    // Asks for a connection into destination (null: the container's output) from source (null: the
    // container's input).
    void addConnection(CAudioProcessEntry* source, int32_t sourcePort, CAudioProcessEntry* destination,
                       int32_t destPort);
    // Asks, for every wanted connection into a node, for the connection from its source to a
    // destination (the sources of nodes feeding the node in turn).
    void forwardNodeInputs(CAudioProcessEntry* node, CAudioProcessEntry* destination, int32_t destPort,
                           int32_t depth = 0);
    // Whether the first wanted port-0 inputs lead from an entry back to the container's input; a
    // walk that visits more entries than the container has answers false (a cycle).
    bool reachesInput(CAudioProcessEntry* entry) const;
    // Applies the differences of one list to the running graph (destination null: the output).
    void applyConnections(CAudioProcessEntry* destination, CArray<CAudioProcessConnection, 2>& list);

    // The entry of a set key (null for the output key).
    CAudioProcessEntry* entryOfKey(int32_t key) const { return key == kOutputKey ? nullptr : children[key]; }

    CArray<CAudioProcessConnection, 2> ownConnections;
    // Owns the entries.
    CMap<CString, CAudioProcessEntry*> childrenByName;
    CArray<CAudioProcessEntry*> children;
    // Owned.
    CArray<CAudioProcessBypassState*> bypassStates;
    CMap<int32_t, CAudioProcessBypassState*> bypassStatesById;
    bool isSequenceDirty = false;
    // Every end of an applied connection with its number of such ends, keyed by the entry's
    // position in children (kOutputKey for the container's output, first).
    CMap<int32_t, int32_t> sequenceSet;
    // The child processes in processing order.
    CArray<CAudioProcessBase*> sequence;

private:
    // An end enters the set (its process created when it is new) or counts one more connection.
    void enterSequenceSet(CAudioProcessEntry* entry);
    // An end counts one connection less and leaves the set at 0 (its process disconnected and
    // deleted).
    void leaveSequenceSet(CAudioProcessEntry* entry);
    // Orders the set's children into the sequence.
    void orderSequence();

    // Scratch of the ordering: per set key in order, whether it is placed.
    CArray<uint8_t, 16> m_placed;
};

} // namespace tml
