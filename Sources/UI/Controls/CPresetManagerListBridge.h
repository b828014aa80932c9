#pragma once
// The preset manager's attachment to the data item of its user banks: a rewrite of the item, by any
// window of any instance, posts "shared-banks-update" to the manager.
#include "UI/Controls/CSharedBanksListBridge.h"

namespace tml {

class CPresetManager;

class CPresetManagerListBridge : public CSharedBanksListBridge<CPresetManager> {
public:
    using CSharedBanksListBridge<CPresetManager>::CSharedBanksListBridge;
};

} // namespace tml
