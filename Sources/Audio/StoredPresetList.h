#pragma once
// The first bank of a stored preset list: the application data item of type 'alst' that the preset
// manager writes (an int32 bank count, then that many bank streams), which the enumerated
// registries and the preset converter read by their "store-name".
#include "Core/CString.h"

namespace tml {

class CAudioPresetBank;

namespace storedpresetlist {

// The first bank of the list that storeName names: "/name" is an item of the maker-level store
// (CGlobalData), any other name an item of the product's store (CLocalData). Null, without a
// message, for an empty name, an absent or empty item and a list of no banks.
//
// A list whose content does not read (a count cut short, a damaged bank) is logged and replaced by
// the item's embedded default, read from the resource itself: the store hands out whatever its
// first readable source holds, so a damaged user file would otherwise hide the default. A default
// that does not read either is logged and gives null. The caller owns the bank.
CAudioPresetBank* readFirstBank(const CString& storeName);

} // namespace storedpresetlist
} // namespace tml
