/*
 * Builds the shared data store once, even when several threads call instance() first.
 */
#include "Core/CGlobalData.h"

namespace tml {

CGlobalData::CGlobalData() : CApplicationData("Tarmilo/Audio Plug-Ins/", CString(), "AppDataGlobal_") {}

CGlobalData& CGlobalData::instance() {
    static CGlobalData store;
    return store;
}

} // namespace tml
