#pragma once
// A composite process that runs its input through an ordered chain of child processes (stages):
// its input port 0 passes through to the first stage, each stage links to the next (port 0 to
// port 0), and the last stage is its output delegate, serving its outgoing links. Without stages
// its outgoing links are pass-throughs of input port 0, so the input reaches its consumers
// unchanged. It produces no output of its own.
//
// A place whose creation made no process stays in the chain as an empty entry: the links go
// around it (from the nearest stage before it to the nearest stage after it), so the positions of
// the other stages, and with them any pairing of stages, are kept.
//
// The block loop forwards each block to the first stage and then runs every stage's own loop once,
// in chain order, so a block travels through the whole chain in one step.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CNamedObjectEntry.h"
#include "Core/COwnedArray.h"

#include <cstdint>

namespace tml {

class CAudioProcessDefBase;

class CModProcessSeq : public CAudioProcessBase {
public:
    CModProcessSeq();
    // Destroys the stages, last first, then the base.
    ~CModProcessSeq() override;

    // The base reset for the sequence's own input, then every stage's reset in chain order.
    void reset() override;
    // The block loop described above.
    void process() override;
    // Every stage's disconnect in chain order, then the base's.
    void disconnect() override;

    // Creates a stage from a definition at position (0 to the stage count) and links it in. Its
    // name is the sequence's name, "." and baseName (when not empty), and, when numbered, the
    // number of stages created so far. element -1 stands for the sequence's own element. A
    // creation error is logged and dropped: a process that failed its init stays in the chain, a
    // place without a process is kept empty.
    void insertProcess(int32_t position, const CString& baseName, CAudioProcessDefBase* definition,
                       int32_t element);
    // Creates a stage at position as insertProcess does, without linking it.
    CNamedObjectEntry* createStage(int32_t position, const CString& baseName,
                                   CAudioProcessDefBase* definition, int32_t element);
    // Links an unlinked chain: input port 0 to the first stage, each stage to the next, the last as
    // output delegate (empty places left out).
    void linkStages();
    // Unlinks and destroys the last stage (or the first, with last false); nothing when the chain
    // is empty.
    void removeProcess(bool last);
    // Unlinks and destroys every stage; the input passes through to the consumers again.
    void removeAllProcesses();

    // The process of the entry at position, or null (also for an empty place).
    CAudioProcessBase* stageAt(int32_t position) const;

    // Children get a running number behind their name.
    bool numbered = false;
    // Stages created so far; never goes down.
    int32_t created = 0;
    COwnedArray<CNamedObjectEntry> stages;

private:
    // The nearest process before position, or null for the sequence's input.
    CAudioProcessBase* processBefore(int32_t position) const;
    // The nearest process at or after position, or null for the sequence's output.
    CAudioProcessBase* processFrom(int32_t position) const;
    // Connects from (null: input port 0) to to (null: the sequence's output), or takes that
    // connection away.
    void connect(CAudioProcessBase* from, CAudioProcessBase* to);
    void disconnectPair(CAudioProcessBase* from, CAudioProcessBase* to);
};

} // namespace tml
