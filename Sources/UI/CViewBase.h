#pragma once
// The layer between the control events and CView; it adds nothing.
#include "UI/CViewBaseCtlEvents.h"

namespace tml {

class CViewBase : public CViewBaseCtlEvents {
public:
    CViewBase() = default;
    ~CViewBase() override = default;
};

} // namespace tml
