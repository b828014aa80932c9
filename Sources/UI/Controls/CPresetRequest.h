#pragma once
// What the preset manager does with the audio side's answer to one of its requests, kept under the
// request's tag until the answer arrives.
#include "Core/CString.h"

#include <cstdint>

namespace tml {

struct CPresetRequest {
    // Write the preset that comes back to fileName.
    bool savePresetToFile = false;
    // Write the bank that comes back to fileName.
    bool saveBankToFile = false;
    // Put the preset that comes back into user bank bankIndex.
    bool storeInBank = false;
    // With storeInBank: insert it before presetIndex instead of appending it.
    bool insertAtSelection = false;
    // With storeInBank: overwrite the preset at presetIndex, keeping its name.
    bool replaceSelected = false;
    // Make the preset that comes back the default plug-in state.
    bool setAsDefault = false;
    CString fileName;
    int32_t bankIndex = -1;
    // The preset of the user bank that was selected when the request was made (-1: none); an insert
    // or a replace goes there, whatever is selected when the answer arrives.
    int32_t presetIndex = -1;
};

} // namespace tml
