#pragma once
// The multiband process that process creation makes for a definition with "is-multiband": it
// splits the signal of every input port into bands with filter processes made from the
// definitions that "multiband-lp", "multiband-hp" (optional) and "multiband-pre" (optional) name.
// Each band gets its own copy of the definition's process, and each copy is an output delegate of
// the composite, so the bands meet again as a sum at the receiving end. The
// band count and the crossover frequencies follow the parameters "multiband-count-param" and
// "multiband-freq-param".
//
// With a highpass definition the split is a cascade: band 0 is the input's lowpass; band k the
// lowpass of the highpass that split off band k - 1; the top band that last highpass as it is.
// Without one, each band (unless it is the only one) is its own lowpass of the input.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessBoundParam.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

// One band: its chains per input port id and its band process, all owned.
struct CAudioProcessMBBand {
    TML_POOL_OBJECT
    CAudioProcessMBBand() = default;
    // Deletes the band process, then the highpass, lowpass and pre processes (each list last first).
    ~CAudioProcessMBBand();
    CAudioProcessMBBand(const CAudioProcessMBBand&) = delete;
    CAudioProcessMBBand& operator=(const CAudioProcessMBBand&) = delete;

    int32_t index = 0;
    // The port ids for which the band has a chain.
    CArray<uint8_t, 32> portFlags;
    // By port id; null where there is none.
    CArray<CAudioProcessBase*> preProcesses;
    CArray<CAudioProcessBase*> lowpassProcesses;
    CArray<CAudioProcessBase*> highpassProcesses;
    CAudioProcessBase* bandProcess = nullptr;
};

class CAudioProcessMB : public CAudioProcessBase {
public:
    CAudioProcessMB();
    ~CAudioProcessMB() override;

    // "No 'multiband-freq-param' attribute defined.", "No 'multiband-count-param' attribute
    // defined.", or the error of finding the "multiband-lp" definition; binds both parameters.
    [[nodiscard]] CErrorList* init() override;
    // The base's reset, then every child's.
    void reset() override;
    // Applies due changes of the two parameters; after one, or after a format change, brings bands,
    // chains and ports in line.
    void update() override;
    // The block loop: hands each block to the processes fed from the input, then runs every child.
    void process() override;
    // Every child's disconnect, then the base's.
    void disconnect() override;

    void setBandCount(int32_t count);
    void updateBandPorts(CAudioProcessMBBand* band, bool isLast, const CArray<uint8_t, 32>& flags);
    void connectBandPort(CAudioProcessMBBand* band, int32_t portId, bool isLast);
    void disconnectBandPort(CAudioProcessMBBand* band, int32_t portId);
    // The band count the parameters give at the current sample rate (at least 1).
    int32_t wantedBandCount() const;

    CString lowpassName;
    CString highpassName;
    CString preName;
    CString bandName;
    CAudioProcessBoundParam freqBinding;
    CAudioProcessBoundParam countBinding;
    // Every child in run order, ended by null.
    CArray<CAudioProcessBase*> childList;
    CArray<uint8_t, 32> portFlags;
    // Owned; band 0 the lowest.
    CArray<CAudioProcessMBBand*> bands;
    CAudioProcessDefBase* preDef = nullptr;
    CAudioProcessDefBase* lowpassDef = nullptr;
    CAudioProcessDefBase* highpassDef = nullptr;

private:
    // A child of a definition with a name for a band (null on failure, logged).
    CAudioProcessBase* newChild(CAudioProcessDefBase* childDef, const CString* childName, int32_t band);
    // Tears a band down: its chains, its delegate and its wiring.
    void tearDown(CAudioProcessMBBand* band, bool isLast);
    void addBand(bool isLast);
    static void deleteProcess(CAudioProcessBase*& process);
};

} // namespace tml
