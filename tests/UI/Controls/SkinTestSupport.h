#pragma once
// Controls drawn in the generated skin for looking at: the drawing tests' fixture with the message
// interface's class tags as well, and an editor tree whose shared tree holds the skin.
#include "Other/CParamInterfaceClassTags.h"
#include "Other/DrawingTestSupport.h"
#include "UI/DrawViewTestSupport.h"

#include <vector>

namespace tml::skintest {

using namespace tml::drawviewtest;
using namespace tml::viewtest;

class SkinTest : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), CParamInterfaceClassTags::rows()};
    }
    // The editor tree, with the skin loaded at the interface scale set now (drawtest::ScaleGuard).
    CObject* makeSkinTree() {
        CObject* ui = makeTree();
        loadSkin();
        return ui;
    }
};

} // namespace tml::skintest
