#pragma once
// The maker-level application data store, shared by all of the maker's plug-ins: folder
// "Tarmilo/Audio Plug-Ins/", defaults in the embedded resources "AppDataGlobal_" + item name.
#include "Core/CApplicationData.h"

namespace tml {

class CGlobalData : public CApplicationData {
public:
    CGlobalData();

    // The library's store, made at its first use.
    static CGlobalData& instance();
};

} // namespace tml
