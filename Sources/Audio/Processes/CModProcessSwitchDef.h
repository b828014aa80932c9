#pragma once
// The definition of the process switch (class tag "audio:modProcessSwitch"). Attributes, read by
// initChilds: "process-list" (items separated by ';', each an index, ':', a definition path relative
// to this definition and optionally '=' and a child name), "def-index" (the entry used when the
// selected index has none; 0), "def-child-name" (the child name of items that give none) and
// "is-allpass-bank" (false).
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

// One "process-list" item: the name its children bear below the switch and their definition.
struct CModProcessSwitchEntry {
    CString childName;
    CAudioProcessDefBase* definition = nullptr;
};

class CModProcessSwitchDef : public CAudioProcessDefBase {
public:
    CModProcessSwitchDef() = default;
    ~CModProcessSwitchDef() override;

    // The base's initChilds, then the attributes and the process list. Errors: "No index
    // delimiter ':' found in item #%1.", "Invalid index value '%1' in item #%2." (not a number, or
    // negative), "Duplicate index value '%1' used in item #%2." and the lookup errors of the paths;
    // items count from 0, empty items are skipped.
    CErrorList* initChilds() override;
    CAudioProcessBase* newProcess() const override;

    // The entry of an index, or null.
    const CModProcessSwitchEntry* findEntry(int32_t index) const;

    int32_t defaultIndex = 0;
    CMap<int32_t, CModProcessSwitchEntry> processMap;
    bool isAllpassBank = false;
};

} // namespace tml
