// Connections and processing sequence of CAudioProcess: what the chain, the links and the bypass
// states ask for, the differences applied to the running graph, and the order the children run in.
#include "Audio/Process/CAudioProcess.h"
#include "Audio/Process/CAudioProcessBypassStateDef.h"
#include "Audio/Process/CAudioProcessDef.h"
#include "Audio/Process/CAudioProcessLinkDef.h"
#include "Core/Log.h"

namespace tml {

namespace {

using ConnectionList = CArray<CAudioProcessConnection, 2>;

// The first wanted connection into port 0 of a list, or null.
const CAudioProcessConnection* firstMainInput(const ConnectionList& list) {
    // The list keeps connections in the order they were first added, so one surviving from an
    // earlier rebuild comes before a newer one.
    for (const CAudioProcessConnection& connection : list)
        if (connection.destPort == 0 && connection.wantCount >= 1) return &connection;
    return nullptr;
}

// The one-character text "*": the container itself.
bool isContainer(const CString& processName) {
    return processName.length() == 1 && processName.unitAt(0) == '*';
}

} // namespace

// A child whose state id is not registered counts as not bypassed.
bool CAudioProcess::isChildBypassed(const CAudioProcessDefBase* childDef) const {
    const auto* node = bypassStatesById.find(childDef->bypassStateId);
    return node && node->value()->isActive(elementIndex);
}

bool CAudioProcess::isLinkBypassed(const CAudioProcessLinkDef* linkDef) const {
    // One active state is enough to remove the link; ids without a registered state are ignored.
    for (const int32_t id : linkDef->bypassStateIds) {
        const auto* node = bypassStatesById.find(id);
        if (node && node->value()->isActive(elementIndex)) return true;
    }
    return false;
}

// Null stands for an unknown name as well as for a bypassed child; the link wiring drops the link
// in either case.
CAudioProcessEntry* CAudioProcess::findActiveChild(const CString& childName) const {
    const auto* node = childrenByName.find(childName);
    if (!node || !node->value() || isChildBypassed(node->value()->def)) return nullptr;
    return node->value();
}

// Works by difference: the old counts move to prevWantCount, buildConnections counts afresh, and
// applyConnections acts where the two disagree. Counts of 1 before and 1 now leave the wiring
// alone, 1 and 0 remove it, 0 and 1 create it. The counts must therefore be final before the first
// list is applied.
void CAudioProcess::rebuildSequence() {
    const auto restart = [](ConnectionList& list) {
        for (CAudioProcessConnection& connection : list) {
            connection.prevWantCount = connection.wantCount;
            connection.wantCount = 0;
        }
    };
    for (auto it = childrenByName.begin(); it != childrenByName.end(); ++it)
        restart(it->value()->connections);
    restart(ownConnections);

    buildConnections();

    // A child stays connected only while its port-0 inputs lead back to the container's input.
    for (CAudioProcessEntry* entry : children) {
        if (entry->connections.isEmpty()) continue;
        const CAudioProcessConnection* first = firstMainInput(entry->connections);
        // A null source is the container's input itself. A child with connections but none wanted
        // into port 0 is cut off too.
        if (first && (!first->source || reachesInput(first->source))) continue;
        // Zeroing the counts is enough to disconnect the child, as applyConnections then undoes
        // what was wired.
        for (CAudioProcessConnection& connection : entry->connections) connection.wantCount = 0;
    }

    // Nodes are left out: their connections serve only to pass inputs on, and no process is wired
    // for them. Their lists are therefore never compacted, which is why readers of a node's inputs
    // must skip a wantCount of 0.
    for (auto it = childrenByName.begin(); it != childrenByName.end(); ++it)
        if (CAudioProcessEntry* entry = it->value(); !entry->isNode)
            applyConnections(entry, entry->connections);
    // A null destination stands for the container's output throughout.
    applyConnections(nullptr, ownConnections);

    orderSequence();
}

void CAudioProcess::buildConnections() {
    const auto* containerDef = dynamic_cast<const CAudioProcessDef*>(definition);
    // With nothing counted, applying the lists would undo every earlier connection.
    if (!containerDef) return;

    if (containerDef->isAutoLinks) {
        CArray<CAudioProcessEntry*> chain;
        // Bypassed and out-of-order children drop out before neighbours are paired, so the chain
        // closes over the gap.
        for (CAudioProcessEntry* entry : children)
            if (!entry->def->isOutOfOrder && !isChildBypassed(entry->def)) chain.add(entry);
        if (!chain.isEmpty()) {
            // Nodes receive their inputs before anything is forwarded from them.
            if (chain[0]->isNode) addConnection(nullptr, 0, chain[0], 0);
            for (int i = 1; i < chain.count(); ++i)
                if (chain[i]->isNode) addConnection(chain[i - 1], 0, chain[i], 0);
            if (!chain[0]->isNode) addConnection(nullptr, 0, chain[0], 0);
            // For children A, node N, B, the input A of N was recorded above, so B is connected
            // directly to A.
            for (int i = 1; i < chain.count(); ++i) {
                if (chain[i]->isNode) continue;
                if (chain[i - 1]->isNode)
                    forwardNodeInputs(chain[i - 1], chain[i], 0);
                else
                    addConnection(chain[i - 1], 0, chain[i], 0);
            }
            CAudioProcessEntry* last = chain[chain.count() - 1];
            if (!last->isNode) {
                addConnection(last, 0, nullptr, 0);
            } else {
                // When the chain ends in a node, the node's inputs become the container's outputs.
                // The container's own input is skipped, so it is not led straight to the output.
                for (int i = 0; i < last->connections.count(); ++i) {
                    const CAudioProcessConnection connection = last->connections[i];
                    if (connection.wantCount == 0 || !connection.source) continue;
                    if (connection.source->isNode)
                        forwardNodeInputs(connection.source, nullptr, 0);
                    else
                        addConnection(connection.source, 0, nullptr, 0);
                }
            }
        }
    }

    // Only the links of the default state are wired: those into nodes first, then all others.
    const auto* group = containerDef->linksByState.find(-1);
    if (!group) return;
    // The first pass must finish filling the nodes, because the second copies their inputs to the
    // destinations; link order in the definition then does not matter for this.
    for (int pass = 0; pass < 2; ++pass) {
        for (const CAudioProcessLinkDef* link : group->value()) {
            if (isLinkBypassed(link)) continue;
            CAudioProcessEntry* source = nullptr;
            if (!isContainer(link->srcName)) {
                // A link with an unknown or bypassed end is dropped whole, not rerouted.
                source = findActiveChild(link->srcName);
                if (!source) continue;
            }
            CAudioProcessEntry* destination = nullptr;
            if (isContainer(link->dstName)) {
                // A link from the container to itself is ignored, and output links wait for the
                // second pass.
                if (pass == 0 || !source) continue;
            } else {
                destination = findActiveChild(link->dstName);
                if (!destination) continue;
            }
            const bool intoNode = destination && destination->isNode;
            if (pass == 0) {
                if (intoNode) addConnection(source, link->srcPort, destination, link->dstPort);
            } else if (!intoNode) {
                // The link's source port is not used when the source is a node: what is forwarded
                // leaves port 0 of the real sources.
                if (source && source->isNode)
                    forwardNodeInputs(source, destination, link->dstPort);
                else
                    addConnection(source, link->srcPort, destination, link->dstPort);
            }
        }
    }
}

// Source, source port and destination port identify a connection within the destination's list. A
// repeated request raises the count, and one left from the last rebuild is found again with its
// prevWantCount intact, so it is not wired anew. A new entry starts at 1 wanted, 0 before.
void CAudioProcess::addConnection(CAudioProcessEntry* source, int32_t sourcePort,
                                  CAudioProcessEntry* destination, int32_t destPort) {
    ConnectionList& list = destination ? destination->connections : ownConnections;
    for (CAudioProcessConnection& connection : list)
        if (connection.source == source && connection.sourcePort == sourcePort &&
            connection.destPort == destPort) {
            ++connection.wantCount;
            return;
        }
    list.add(CAudioProcessConnection{source, sourcePort, destPort, 1, 0});
}

// Replaces a node by whatever feeds it, following nodes through nodes until real processes or the
// container's input are reached.
void CAudioProcess::forwardNodeInputs(CAudioProcessEntry* node, CAudioProcessEntry* destination,
                                      int32_t destPort, int32_t depth) {
    // Nodes feeding one another in a circle would forward without end.
    if (depth > children.count()) return;
    for (int i = 0; i < node->connections.count(); ++i) {
        const CAudioProcessConnection connection = node->connections[i];
        if (connection.wantCount == 0) continue;
        if (!connection.source) {
            // With the container's output as destination, its own input is not forwarded.
            if (destination) addConnection(nullptr, 0, destination, destPort);
        } else if (connection.source->isNode) {
            forwardNodeInputs(connection.source, destination, destPort, depth + 1);
        } else {
            addConnection(connection.source, 0, destination, destPort);
        }
    }
}

// Follows only the first wanted port-0 connection at each step, so a second input leading to the
// container does not count.
bool CAudioProcess::reachesInput(CAudioProcessEntry* entry) const {
    // Each step moves to another entry; more steps than entries can only go round a cycle.
    for (int steps = 0; entry && steps <= children.count(); ++steps) {
        const CAudioProcessConnection* first = firstMainInput(entry->connections);
        if (!first) return false;
        if (!first->source) return true;
        entry = first->source;
    }
    return false;
}

// A reference count per child: each applied connection counts both of its ends. The process is
// created at the first count and lives until the last one goes, so a child with one input and one
// output connection stands at 2.
void CAudioProcess::enterSequenceSet(CAudioProcessEntry* entry) {
    bool inserted = false;
    auto* node = sequenceSet.findOrInsert(entry ? entry->index : kOutputKey, &inserted);
    if (!inserted) {
        ++node->value();
        return;
    }
    node->value() = 1;
    if (!entry) return;
    // On the audio thread nobody can take the error: it is logged, and the child stays without a
    // process (passed over by the wiring and the sequence) until it leaves the set.
    if (CErrorList* error =
            entry->def->createProcess(&entry->process, &entry->name, environment, time, groupIndex,
                                      elementIndex, false, perGroupBinding, false))
        CErrorList::logAndDelete(error);
}

void CAudioProcess::leaveSequenceSet(CAudioProcessEntry* entry) {
    const int32_t key = entry ? entry->index : kOutputKey;
    auto* node = sequenceSet.find(key);
    // A key that was not entered is ignored; otherwise the process goes only when its last
    // connection does.
    if (!node || --node->value() > 0) return;
    sequenceSet.remove(key);
    if (entry && entry->process) {
        // The wiring is undone first, while the process still exists; the null lets a later entry
        // into the set create a new one.
        entry->process->disconnect();
        delete entry->process;
        entry->process = nullptr;
    }
}

void CAudioProcess::applyConnections(CAudioProcessEntry* destination, ConnectionList& list) {
    // Undo what is no longer wanted.
    int kept = 0;
    for (int i = 0; i < list.count(); ++i) {
        const CAudioProcessConnection connection = list[i];
        if (connection.wantCount > 0) {
            // Compacts in place: kept never exceeds i, so no unread entry is overwritten.
            list[kept++] = connection;
            continue;
        }
        // Added in this rebuild and cut off again by the input test, so it was never wired or
        // counted and there is nothing to undo.
        if (connection.prevWantCount == 0) continue;
        // Either process may be null after a failed creation. The unwiring is then skipped, but
        // the set counts below are still given back.
        CAudioProcessBase* from = connection.source ? connection.source->process : nullptr;
        CAudioProcessBase* to = destination ? destination->process : nullptr;
        if (connection.source && destination) {
            if (from && to) from->removeLink(to, connection.destPort, connection.sourcePort);
        } else if (connection.source) {
            if (from) removeOutputDelegate(from);
        } else if (to) {
            removePassThrough(connection.sourcePort, to, connection.destPort);
        }
        // Must follow the unlinking, because leaving the set may delete the process just used.
        if (connection.source) leaveSequenceSet(connection.source);
        leaveSequenceSet(destination);
    }
    list.setCount(kept);

    // Apply what is newly wanted.
    for (int i = 0; i < list.count(); ++i) {
        const CAudioProcessConnection connection = list[i];
        // Already wired. A count rising from 1 to 2 changes nothing, since one wire serves all
        // requests.
        if (connection.prevWantCount >= 1) continue;
        // Entering creates the process, so it has to come before the process pointer is read. Both
        // ends are counted even if creation fails, which matches the two calls that leave the set
        // later.
        enterSequenceSet(destination);
        CAudioProcessBase* to = destination ? destination->process : nullptr;
        if (connection.source) {
            enterSequenceSet(connection.source);
            CAudioProcessBase* from = connection.source->process;
            if (!from) continue;
            if (!destination)
                addOutputDelegate(from);
            else if (to)
                from->addLink(to, connection.destPort, connection.sourcePort);
        } else if (to) {
            addPassThrough(connection.sourcePort, to, connection.destPort);
        }
    }
}

// Orders the children so that each runs after its sources. If the set yields B before A and A
// feeds B, the first sweep places only A, the second places B, and the third places nothing and
// ends the loop.
void CAudioProcess::orderSequence() {
    sequence.clear();
    // -1 marks a child outside the set; the loop below numbers the others by their place in the
    // set's iteration order, which is also their index into m_placed.
    for (CAudioProcessEntry* entry : children) entry->sequenceIndex = -1;
    const int count = sequenceSet.count();
    m_placed.setCount(count);
    int position = 0;
    for (auto it = sequenceSet.begin(); it != sequenceSet.end(); ++it, ++position) {
        m_placed[position] = 0;
        if (CAudioProcessEntry* entry = entryOfKey(it->key())) entry->sequenceIndex = position;
    }

    // Sweeps place every key whose sources are all placed, until one places nothing.
    int placed = 0;
    for (bool progress = true; progress;) {
        progress = false;
        position = 0;
        for (auto it = sequenceSet.begin(); it != sequenceSet.end(); ++it, ++position) {
            if (m_placed[position]) continue;
            CAudioProcessEntry* entry = entryOfKey(it->key());
            const ConnectionList& list = entry ? entry->connections : ownConnections;
            bool ready = true;
            for (const CAudioProcessConnection& connection : list) {
                const CAudioProcessEntry* source = connection.source;
                // A source outside the set is never placed, so whatever depends on it is not
                // placed either.
                if (source && !(source->sequenceIndex >= 0 && m_placed[source->sequenceIndex])) {
                    ready = false;
                    break;
                }
            }
            if (!ready) continue;
            m_placed[position] = 1;
            ++placed;
            progress = true;
            // The output key and a child without a process count as placed, which lets others
            // proceed, but add nothing to run.
            if (entry && entry->process) sequence.add(entry->process);
        }
    }
    // Keys left over wait on a cycle or on a source outside the set; their processes are not in
    // the sequence and do not run.
    if (placed < count) logLine("process seq err");
}

} // namespace tml
