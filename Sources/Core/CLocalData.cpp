/*
 * Fixes the base store's three path settings and shares one lazily built instance.
 */
#include "Core/CLocalData.h"

namespace tml {

CLocalData::CLocalData()
    : CApplicationData("Tarmilo/Audio Plug-Ins/Orlan Compressor/", "Orlan Compressor/", "AppDataLocal_") {}

CLocalData& CLocalData::instance() {
    static CLocalData store;
    return store;
}

} // namespace tml
