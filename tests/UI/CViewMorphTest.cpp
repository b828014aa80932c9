// State morphing: value morphs eased over the render clock, in numbers or percentages, the
// cross-fade and how newer requests follow a running one, requests that need no fade, and the
// commands of "state-ready" at the end, which may start the next morph.
#include "UI/CViewArea.h"
#include "UI/CViewBaseState.h"

#include "ViewStateTestSupport.h"

#include <cmath>

using namespace tml;
using namespace tml::viewstatetest;

class ViewMorphTest : public ViewStateTest {
protected:
    // A view in a window of a tree of its own, with its own attributes, the definitions given and a
    // command of "state-ready" that runs "probe" on readyProbe.
    CView* morphingView(const Attributes& own, const std::vector<Attributes>& definitions) {
        CObject* ui = makeTree();
        readyProbe = add<TProbe>(ui, "test:probe", "ready-probe", {});
        CView* root = addWindowRoot(ui, "root");
        CView* view = addView(root, "view", own);
        int n = 0;
        for (const Attributes& definition : definitions)
            add(view, "ui:view-state", ("state" + std::to_string(n++)).c_str(), definition);
        add(view, "ui:view-command", "ready",
            {{"on-event", "state-ready"}, {"run-event", "probe"}, {"run-event-target", "ui.ready-probe"}});
        return view;
    }
    int readyCount() const { return int(readyProbe->calls.size()); }

    TProbe* readyProbe = nullptr;
};

TEST_F(ViewMorphTest, AValueMorphEasesToItsTargetAndEndsWithStateReady) {
    CView* view = morphingView(
        {{"opacity", "0.0"}, {"duration", "0.15"}},
        {{{"state-name", "shown"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.2"}}});
    struct Step {
        const char* operation; // "set" or "unset" the state "shown", or "render"
        double time;
        double opacity;
        bool morphing; // and listening to the window
        int ready;
    };
    const Step steps[] = {
        {"set", 0.0, 0.0, true, 0},
        {"render", 0.0, 0.0, true, 0},
        {"render", 0.05, 0.1464, true, 0},
        {"render", 0.1, 0.5, true, 0},
        {"render", 0.15, 0.8536, true, 0},
        // At the end time itself the channel has not passed it yet.
        {"render", 0.2, 1.0, true, 0},
        {"render", 0.21, 1.0, false, 1},
        {"render", 0.3, 1.0, false, 1},
        // Back to the view's own value over its own duration.
        {"unset", 1.0, 1.0, true, 1},
        {"render", 1.075, 0.5, true, 1},
        {"render", 1.2, 0.0, false, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " at " + std::to_string(step.time));
        const std::string operation = step.operation;
        if (operation == "render") {
            render(step.time);
        } else {
            setRenderClockForTesting(step.time);
            CErrorList* error = operation == "set" ? view->setStates(CString("shown"), false)
                                                   : view->unsetStates(CString("shown"), false);
            ASSERT_EQ(takeEntries(error), std::vector<std::string>{});
        }
        EXPECT_NEAR(view->getAttrReal(CString("opacity")), step.opacity, 5e-5);
        EXPECT_EQ(view->isValueMorphing, step.morphing);
        EXPECT_EQ(listensToWindow(view), step.morphing);
        EXPECT_EQ(readyCount(), step.ready);
    }
}

TEST_F(ViewMorphTest, PercentagesMorphAsTextAndOtherTextsStartFromZero) {
    struct Case {
        const char* name;
        const char* current;
        const char* target;
        const char* atStart;
        const char* atHalf;
        bool morphs;
    };
    const Case cases[] = {
        {"opacity", "100%", "50%", "100.0000%", "75.0000%", true},
        // Between a number and a percentage: the target at once.
        {"opacity", "120", "50%", "50.0000%", "50.0000%", false},
        {"width", "compact", "53", "0.0000", "26.5000", true},
        {"height", "", "8,5", "0.0000", "4.2500", true},
        {"height", "-10", "1x", "-10.0000", "-5.0000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.current + " -> " + c.target);
        Attributes own;
        if (*c.current) own.push_back({c.name, c.current});
        CView* view = morphingView(
            own, {{{"state-name", "s"}, {"state-attrs", c.name}, {c.name, c.target}, {"duration", "1"}}});
        setRenderClockForTesting(0.0);
        ASSERT_EQ(takeEntries(view->setStates(CString("s"), false)), std::vector<std::string>{});
        EXPECT_EQ(attr(view, c.name), c.atStart);
        EXPECT_EQ(view->isValueMorphing, c.morphs);
        EXPECT_EQ(readyCount(), c.morphs ? 0 : 1);
        render(0.5);
        EXPECT_EQ(attr(view, c.name), c.atHalf);
    }
}

TEST_F(ViewMorphTest, ACrossFadeFinishesBeforeTheNewestRequestFollowsIt) {
    CView* view = morphingView({{"morph-duration", "0.2"}}, {{{"state-name", "a"},
                                                              {"state-attrs", "color-state"},
                                                              {"color-state", "A"},
                                                              {"morph-duration", "0.2"}},
                                                             {{"state-name", "b"},
                                                              {"state-attrs", "color-state"},
                                                              {"color-state", "B"},
                                                              {"morph-duration", "0.2"}}});
    struct Step {
        const char* operation; // "set NAME", "unset NAME" or "render"
        double time;
        const char* from;
        const char* to;
        double blend;
        bool morphing;
        int ready;
    };
    const Step steps[] = {
        {"set a", 0.0, "", "a", 0.0, true, 0},
        // Requests during the fade wait; only the newest ("b") follows it.
        {"set b", 0.05, "", "a", 0.1464, true, 0},
        {"unset a", 0.06, "", "a", 0.2061, true, 0},
        {"render", 0.1, "", "a", 0.5, true, 0},
        // Past 0.95 the fade is complete and the next one starts.
        {"render", 0.2, "a", "b", 0.0, true, 0},
        {"render", 0.3, "a", "b", 0.5, true, 0},
        {"render", 0.4, "b", "b", 0.0, true, 0},
        {"render", 0.45, "b", "b", 0.0, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " at " + std::to_string(step.time));
        const std::string operation = step.operation;
        if (operation == "render") {
            render(step.time);
        } else {
            setRenderClockForTesting(step.time);
            const CString name(operation.substr(operation.find(' ') + 1).c_str());
            CErrorList* error =
                operation[0] == 's' ? view->setStates(name, false) : view->unsetStates(name, false);
            ASSERT_EQ(takeEntries(error), std::vector<std::string>{});
        }
        EXPECT_EQ(utf8(view->fromVisual.key), step.from);
        EXPECT_EQ(utf8(view->toVisual.key), step.to);
        EXPECT_NEAR(view->morphBlend, step.blend, 5e-5);
        EXPECT_EQ(view->isVisualMorphing, step.morphing);
        EXPECT_EQ(listensToWindow(view), step.morphing);
        EXPECT_EQ(readyCount(), step.ready);
    }
    EXPECT_EQ(utf8(view->fromVisual.colorState), "B");
}

TEST_F(ViewMorphTest, TheShownLookNeedsNoFadeAndAZeroFadeEndsAtTheNextRender) {
    CView* view =
        morphingView({}, {{{"state-name", "a"}, {"state-attrs", "color-state"}, {"color-state", "A"}}});
    CLayoutExprStore* store = view->viewArea->store();
    delete store->takeRedrawList();

    // The key shown already: one redraw, "state-ready" at once, and the look stays as it is even
    // when the request's colour state differs.
    view->baseStateAttrs.findOrInsert(CString("color-state"))->value().setFromText(CString("Other"));
    ASSERT_EQ(takeEntries(view->applyStates(false)), std::vector<std::string>{});
    const CLayoutExprStore::CAreaList* redraws = store->redrawList();
    ASSERT_NE(redraws, nullptr);
    EXPECT_EQ(redraws->count(), 1);
    EXPECT_EQ((*redraws)[0], view->viewArea);
    EXPECT_FALSE(view->isVisualMorphing);
    EXPECT_FALSE(listensToWindow(view));
    EXPECT_EQ(readyCount(), 1);
    EXPECT_EQ(utf8(view->fromVisual.colorState), "");

    // No fade time: the new look is the one drawn next, and the fade ends at the following render.
    ASSERT_EQ(takeEntries(view->setStates(CString("a"), false)), std::vector<std::string>{});
    EXPECT_EQ(utf8(view->fromVisual.key), "a");
    EXPECT_EQ(utf8(view->fromVisual.colorState), "OtherA");
    EXPECT_TRUE(view->isVisualMorphing);
    EXPECT_TRUE(listensToWindow(view));
    EXPECT_EQ(readyCount(), 1);
    render(0.0);
    EXPECT_FALSE(view->isVisualMorphing);
    EXPECT_FALSE(listensToWindow(view));
    EXPECT_EQ(readyCount(), 2);
}

TEST_F(ViewMorphTest, StateReadyCommandsMayStartTheNextMorph) {
    // "ok" shows the view for 0.2 s; its end unsets "ok", which hides it again over 0.1 s.
    CView* view = morphingView(
        {{"opacity", "0"}, {"duration", "0.1"}},
        {{{"state-name", "ok"}, {"state-attrs", "opacity"}, {"opacity", "1"}, {"duration", "0.2"}}});
    add(view, "ui:view-command", "hide",
        {{"on-event", "state-ready"},
         {"condition-state-set", "ok"},
         {"unset-state", "ok"},
         {"state-target", "."}});
    ASSERT_EQ(takeEntries(view->setStates(CString("ok"), false)), std::vector<std::string>{});
    // While the morph runs the condition holds the command back.
    ASSERT_EQ(takeEntries(view->runCommand(CString("state-ready"), nullptr)), std::vector<std::string>{});
    EXPECT_EQ(active(view), "ok");

    render(0.1);
    render(0.25);
    EXPECT_EQ(active(view), "");
    EXPECT_TRUE(view->isValueMorphing);
    EXPECT_TRUE(listensToWindow(view));
    render(0.3);
    EXPECT_NEAR(view->getAttrReal(CString("opacity")), 0.5, 5e-5);
    render(0.4);
    EXPECT_NEAR(view->getAttrReal(CString("opacity")), 0.0, 5e-5);
    EXPECT_FALSE(view->isValueMorphing);
    EXPECT_FALSE(listensToWindow(view));
}
