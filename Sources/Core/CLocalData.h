#pragma once
// The product's own application data store: folder "Tarmilo/Audio Plug-Ins/Orlan Compressor/",
// default files in the subfolder "Orlan Compressor/" of the plug-in's folder, defaults in the
// embedded resources "AppDataLocal_" + item name.
#include "Core/CApplicationData.h"

namespace tml {

class CLocalData : public CApplicationData {
public:
    CLocalData();

    // The library's store, made at its first use.
    static CLocalData& instance();
};

} // namespace tml
