#pragma once
// The quick preset selector's attachment to one of its two preset-list data items: a rewrite of the
// item, by any window of any instance, posts "shared-banks-update" to the selector.
#include "UI/Controls/CSharedBanksListBridge.h"

namespace tml {

class CQuickPresetSelector;

class CQuickPresetSelectorListBridge : public CSharedBanksListBridge<CQuickPresetSelector> {
public:
    using CSharedBanksListBridge<CQuickPresetSelector>::CSharedBanksListBridge;
};

} // namespace tml
