// The button and the A/B switch against the real audio side: on-state, shadow, disabled and
// temporarily pressed looks, the pointer's press, release, enter and exit, wheel and x-buttons,
// item lists opened or stepped, the per-user toggle, the activity parameter, and the A/B switch
// with its parameter, labels, copy button and the exchange it asks for.
#include "Core/NotesTestSupport.h"
#include "UI/UIParamTestSupport.h"

#include "UI/CPluginControl.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tml::buttontest {

using namespace tml::uiparamtest;

using Lines = std::vector<std::string>;

// Records the events the buttons' commands run on it and the popup results they pass on.
class TButtonRecorder : public CObject, public notestest::TNotes {
    TML_OBJECT_CLASS(TButtonRecorder)

public:
    static void describe(CClassBinder<TButtonRecorder>& binder) {
        // Each plain event appends its own name to the log, so a test can compare the exact
        // commands and their order with what take() returns.
        TML_BIND_EVENT(binder, "press", onPress);
        TML_BIND_EVENT(binder, "press-r", onPressR);
        TML_BIND_EVENT(binder, "release", onRelease);
        TML_BIND_EVENT(binder, "enter", onEnter);
        TML_BIND_EVENT(binder, "xrelease", onXRelease);
        // This one is bound in the form with arguments, because its handler reads the chosen index
        // from them.
        TML_BIND_EVENT_ARGS(binder, "popup-result", onPopupResult);
    }
    CErrorList* onPress() { return note("press"); }
    CErrorList* onPressR() { return note("press-r"); }
    CErrorList* onRelease() { return note("release"); }
    CErrorList* onEnter() { return note("enter"); }
    CErrorList* onXRelease() { return note("xrelease"); }
    CErrorList* onPopupResult(CAttrMap* arguments) {
        std::string line = "result " + std::to_string(arguments->getInt(CString("index")));
        // The suffix is added when the argument is present, whatever its value. That is how the
        // expected lines tell a wheel or x-button step, "result 0 combine 1", from the step of a
        // short list on release, "result 0".
        if (arguments->findAttr(CString("combine-changes")))
            line += " combine " + std::to_string(arguments->getInt(CString("combine-changes")));
        return note(line);
    }
    CErrorList* note(const std::string& line) {
        log.push_back(line);
        // A null list means no error, so recording a note never makes the command that triggered
        // it fail.
        return nullptr;
    }
};

// A button that records the "popup-toggle" runs that reach it, with their "tag" argument.
class TRecordingButton : public CButton {
    TML_OBJECT_CLASS(TRecordingButton)

public:
    CErrorList* onPopupToggle(CAttrMap* arguments) override {
        // The tag is noted before the button's own handler runs, so a toggle is counted whatever
        // that handler then returns.
        toggles.push_back(utf8(arguments->getString(CString("tag"))));
        return CButton::onPopupToggle(arguments);
    }
    CErrorList* onPushedChanged(bool held) override {
        // The hook is noted and then passed on, so the looks still change as in a plain button
        // while the test sees each call and its order.
        hooks.push_back(held ? "held" : "free");
        return CButton::onPushedChanged(held);
    }
    Lines toggles;
    Lines hooks;
};

// The table is a static local, so the pointer handed out stays valid after the call. The end row
// closes it and must stay last, since the function returns no length.
inline const CClassTagEntry* buttonTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TButtonRecorder>("test:button-recorder"),
        classRow<TRecordingButton>("test:recording-button"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The fixture of the button tests. It registers the two test classes, loads the shared and the UI
// descriptions, makes a set of buttons under "panel" and finds the recorder that their commands
// report to. A test then runs events or sets attributes on a button and checks three things: the
// view states that are on, the lines in the recorder, and what was sent to the audio side. Changes
// that travel through a parameter need the loop to be pumped before they can be seen.
class ButtonTest : public UIParamTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        // The base version is not called here, so its rows have to be named along with the new
        // ones.
        return {uiParamTestRows(), buttonTestRows()};
    }
    void addDefinitions() override {
        UIParamTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString("Test/UI/ButtonsShared.xml"), false)), "");
    }
    std::vector<const char*> moreParams() const override {
        // The base's parameters are kept and the two new ones go after them, so the order of the
        // existing ones does not change.
        std::vector<const char*> params = UIParamTestBase::moreParams();
        params.push_back("option");
        params.push_back("ab-state");
        return params;
    }
    void SetUp() override {
        UIParamTestBase::SetUp();
        // A fatal failure in the base's SetUp returns from that function and not from this one, so
        // without this check the next lines would use a tree that may not be there.
        if (HasFatalFailure()) return;
        const std::vector<std::string> loadErrors =
            takeEntries(ui->loadDescription(CString("Test/UI/Buttons.xml"), false));
        ASSERT_TRUE(loadErrors.empty()) << ::testing::PrintToString(loadErrors);
        // The buttons of the run-time template, made as the editor makes its templated views.
        struct Made {
            const char* name;
            std::vector<std::pair<const char*, const char*>> attrs;
        };
        // Apart from the last, each button differs from "plain" by at most one attribute, so a
        // different result can be put down to that attribute. "textures" joins a check box to a
        // shared attribute and takes its on-state from it.
        const Made buttons[] = {
            {"plain", {}},
            {"checkbox", {{"is-checkbox", "true"}}},
            {"inverse", {{"is-inverse", "true"}}},
            {"right", {{"is-right-click-allowed", "true"}}},
            {"no-x", {{"is-x-button-allowed", "false"}}},
            {"textures",
             {{"is-checkbox", "true"},
              {"shared-attribute", "ui.button-data.ui-textures"},
              {"is-active", "{*/ui.button-data.ui-textures ui-textures}"}}},
        };
        CObject* panel = find<CObject>("panel");
        ASSERT_NE(panel, nullptr);
        for (const Made& made : buttons) {
            CObject* object = nullptr;
            ASSERT_EQ(make(panel, "test:button", made.name, made.attrs, &object), "") << made.name;
        }
        // Work queued while the buttons were made is run now, so that it does not fall into the
        // first pump of a test.
        loop.pump();
        recorder = find<TButtonRecorder>("recorder");
        ASSERT_NE(recorder, nullptr);
        // Messages sent during the setup are thrown away, because tests count how often a message
        // was sent.
        connector->takeSent();
    }

    // Makes a child from a run-time template of the fixture, as the editor does; the message of the
    // first failing step, empty for success.
    static std::string make(CObject* parent, const char* tag, const char* name,
                            const std::vector<std::pair<const char*, const char*>>& attributes,
                            CObject** object) {
        // The attributes are collected first and handed to createChild together, so they are there
        // when the child initialises. Some, such as "item-list", would have no effect if they were
        // set afterwards.
        CAttrMap map;
        for (const auto& [attribute, value] : attributes) map.setFromText(attribute, CString(value));
        *object = nullptr;
        return takeMessage(parent->createChild(*object, CString(tag), CString(name), true, nullptr, &map));
    }
    // A button made under "panel" from the run-time template "test:button" with the attributes, as
    // the editor makes it; nullptr, with the failure noted, when it was not made.
    CButton* makeButton(const std::string& name,
                        const std::vector<std::pair<const char*, const char*>>& attributes) {
        CObject* made = nullptr;
        const std::string message =
            make(find<CObject>("panel"), "test:button", name.c_str(), attributes, &made);
        EXPECT_EQ(message, "") << name;
        // The result is also null when the object was made but is not a CButton, and in that case
        // no failure is noted here, so callers check the pointer themselves.
        return message.empty() ? dynamic_cast<CButton*>(made) : nullptr;
    }
    CButton* button(const char* name) { return find<CButton>((std::string("panel.") + name).c_str()); }
    // The view states that are on, in name order.
    static std::string states(const CViewBaseState* view) {
        std::string names;
        for (auto* entry = view->activeStates.begin().node(); entry; entry = entry->next()) {
            // A state that was switched off can still have an entry with a false value, so being
            // in the map is not enough. A hovered and held button gives "hover pushed".
            if (!entry->value()) continue;
            if (!names.empty()) names += ' ';
            names += utf8(entry->key());
        }
        return names;
    }
    static std::string attr(const CObject* object, const char* name) {
        return utf8(object->getAttrString(CString(name)));
    }
    // An empty result means that the event ran without an error, which is why the tests compare it
    // with "".
    static std::string run(CObject* object, const char* event) {
        return takeMessage(object->runEvent(CString(event)));
    }
    static std::string run(CObject* object, const char* event, CAttrMap& arguments) {
        return takeMessage(object->runEvent(CString(event), arguments));
    }
    static std::string set(CObject* object, const char* name, const char* text) {
        return takeMessage(object->setAttribute(CString(name), CString(text), true));
    }
    // Sets a parameter through its bridge and lets the audio side's update come back.
    void setParam(const char* bridgeName, double value) {
        CUIParamValue plain;
        plain[0] = value;
        bridge(bridgeName)->setValue(0, 0, plain);
        loop.pump();
    }
    double paramValue(const char* bridgeName) { return bridged(bridge(bridgeName), 0, 0); }

    TButtonRecorder* recorder = nullptr;
};

TEST_F(ButtonTest, PictureAlignmentAndIndexAreReadOnlyForPictures) {
    struct Case {
        const char* h;
        const char* v;
        int32_t alignH;
        int32_t alignV;
    };
    // Left, center and right give -1, 0 and 1, and so do top, center and bottom. The names are
    // case-sensitive and belong to their own axis: "Center" and a vertical "right" both fall back
    // to -1, the value of left and top.
    const Case cases[] = {{"left", "bottom", -1, 1},
                          {"", "right", -1, -1},
                          {"Center", "center", -1, 0},
                          {"center", "top", 0, -1},
                          {"right", "", 1, -1}};
    CObject* panel = find<CObject>("panel");
    int n = 0;
    for (const Case& c : cases) {
        CObject* made = nullptr;
        const std::string name = "pic" + std::to_string(n++);
        ASSERT_EQ(create(panel, "ui:button-base", name.c_str(),
                         {{"is-picture", "true"},
                          {"pic-alignment-h", c.h},
                          {"pic-alignment-v", c.v},
                          {"image-set-index", "abc"}},
                         &made),
                  "");
        auto* picture = dynamic_cast<CButton*>(made);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->picAlignH, c.alignH) << c.h;
        EXPECT_EQ(picture->picAlignV, c.alignV) << c.v;
        // A text that is not a number reads as index 0 and does not make the creation fail.
        EXPECT_EQ(picture->imageSetIndex, 0);
        EXPECT_TRUE(picture->isPaintable(1));
    }
    // Not a picture: the alignments are never read and it paints as a frame (no colour: nothing).
    CObject* made = nullptr;
    ASSERT_EQ(create(panel, "ui:button-base", "framed",
                     {{"pic-alignment-h", "right"}, {"image-set-index", "3"}}, &made),
              "");
    auto* framed = dynamic_cast<CButton*>(made);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->picAlignH, -1);
    // The index, unlike the alignments, is also kept for a button that is not a picture.
    EXPECT_EQ(framed->imageSetIndex, 3);
    EXPECT_FALSE(framed->isPaintable(1));
    EXPECT_FALSE(framed->hasAttr(CString("compact-width")));
}

TEST_F(ButtonTest, OnStateShadowTempPushedAndDisabledFollowTheirAttributes) {
    CButton* plain = button("plain");
    CButton* checkbox = button("checkbox");
    CButton* inverse = button("inverse");
    ASSERT_TRUE(plain && checkbox && inverse);
    CView* shadow = dynamic_cast<CView*>(plain->findChild(CString("shadow-hard")));
    ASSERT_NE(shadow, nullptr);

    // Created off with "is-inverse": no "active" until the state first changes.
    EXPECT_EQ(states(inverse), "");
    // Writing 0 to a button that was created off is no change, so the inverted look is not worked
    // out yet. Going to 1 is a change, but inverted it means no "active"; going back to 0 then
    // turns "active" on.
    EXPECT_EQ(set(inverse, "is-active", "0"), "");
    EXPECT_EQ(states(inverse), "");
    EXPECT_EQ(set(inverse, "is-active", "1"), "");
    EXPECT_EQ(states(inverse), "");
    EXPECT_EQ(set(inverse, "is-active", "0"), "");
    EXPECT_EQ(states(inverse), "active");

    // An active plain button loses its shadow, an active check box keeps it.
    EXPECT_EQ(set(plain, "is-active", "1"), "");
    EXPECT_EQ(set(checkbox, "is-active", "1"), "");
    EXPECT_EQ(states(plain), "active");
    EXPECT_EQ(plain->getAttrInt(CString("is-shadow-hidden")), 1);
    // The flag on the button is carried over to its shadow child, which is what really hides the
    // shadow.
    EXPECT_TRUE(shadow->getAttrBool(CString("is-hidden")));
    EXPECT_EQ(checkbox->getAttrInt(CString("is-shadow-hidden")), 0);
    // The same value again: no shadow refresh (a forced value stays).
    ASSERT_EQ(takeMessage(plain->setAttrInt(CString("is-shadow-hidden"), 7, false)), "");
    EXPECT_EQ(set(plain, "is-active", "1"), "");
    EXPECT_EQ(plain->getAttrInt(CString("is-shadow-hidden")), 7);
    // The style hides every shadow; a held check box loses it too.
    EXPECT_EQ(set(checkbox, "ui-style-shadow-hidden", "true"), "");
    EXPECT_EQ(checkbox->getAttrInt(CString("is-shadow-hidden")), 1);
    EXPECT_EQ(set(checkbox, "ui-style-shadow-hidden", "false"), "");
    EXPECT_EQ(checkbox->getAttrInt(CString("is-shadow-hidden")), 0);
    // No release follows, so the check box stays held for the rest of the test. This is why
    // "pushed" is still listed after "temp-pushed" has gone.
    EXPECT_EQ(run(checkbox, "mouse-press"), "");
    EXPECT_EQ(checkbox->getAttrInt(CString("is-shadow-hidden")), 1);

    // "is-temp-pushed" twice adds the state once; false removes it.
    EXPECT_EQ(set(checkbox, "is-temp-pushed", "true"), "");
    EXPECT_EQ(set(checkbox, "is-temp-pushed", "true"), "");
    EXPECT_EQ(states(checkbox), "active pushed temp-pushed");
    EXPECT_EQ(set(checkbox, "is-temp-pushed", "false"), "");
    EXPECT_EQ(states(checkbox), "active pushed");

    // An empty list disables the button while "is-disabled" reads false.
    EXPECT_EQ(set(plain, "is-item-list-empty", "1"), "");
    // The isDisabled field is the combined result, while the attribute keeps what was asked for.
    // The two may differ, and code that needs to know whether the button reacts must use the
    // field.
    EXPECT_TRUE(plain->isDisabled);
    EXPECT_FALSE(plain->getAttrBool(CString("is-disabled")));
    EXPECT_EQ(set(plain, "is-disabled", "true"), "");
    // With both reasons set, filling the list takes away one of them and the button stays
    // disabled. It is enabled again once "is-disabled" is false as well.
    EXPECT_EQ(set(plain, "is-item-list-empty", "0"), "");
    EXPECT_TRUE(plain->isDisabled);
    EXPECT_EQ(set(plain, "is-disabled", "false"), "");
    EXPECT_FALSE(plain->isDisabled);
}

TEST_F(ButtonTest, PointerLooksAndCommands) {
    CButton* plain = button("plain");
    ASSERT_NE(plain, nullptr);
    struct Step {
        const char* event;
        const char* states;
        Lines commands;
    };
    // The steps run on one button and build on each other. Leaving while held clears both looks
    // but not the held flag, so entering again brings back "hover pushed" without a new press.
    const Step steps[] = {{"mouse-enter", "hover", {"enter"}},
                          {"mouse-press", "hover pushed", {"press"}},
                          {"mouse-exit", "", {}},
                          {"mouse-enter", "hover pushed", {"enter"}},
                          {"mouse-release", "hover", {"release"}},
                          // Not held: the commands still run and "pushed" goes.
                          {"mouse-release", "hover", {"release"}},
                          // Right clicks are not allowed here.
                          {"mouse-press-r", "hover", {}}};
    for (const Step& step : steps) {
        EXPECT_EQ(run(plain, step.event), "") << step.event;
        EXPECT_EQ(states(plain), step.states) << step.event;
        EXPECT_EQ(recorder->take(), step.commands) << step.event;
    }
    EXPECT_FALSE(plain->pushed);

    CButton* right = button("right");
    EXPECT_EQ(run(right, "mouse-press-r"), "");
    // There is no "hover" here because this button was never entered; a press does not add it.
    EXPECT_EQ(states(right), "pushed");
    EXPECT_EQ(recorder->take(), Lines{"press-r"});

    // Disabled: enter runs nothing.
    EXPECT_EQ(set(plain, "is-disabled", "true"), "");
    EXPECT_EQ(run(plain, "mouse-enter"), "");
    EXPECT_EQ(recorder->take(), Lines{});
}

TEST_F(ButtonTest, APressThatACommandCancelsLeavesTheLooksAlone) {
    CObject* panel = find<CObject>("panel");
    CObject* made = nullptr;
    ASSERT_EQ(create(panel, "test:recording-button", "cancelling", {}, &made), "");
    auto* cancelling = dynamic_cast<TRecordingButton*>(made);
    ASSERT_NE(cancelling, nullptr);
    CObject* command = nullptr;
    // The command is a child of the button that answers its press by running "mouse-cancel" on the
    // button itself. The cancel therefore happens inside the press, before the press has set its
    // looks, and the press has to notice it and stop.
    ASSERT_EQ(create(cancelling, "ui:view-command", "cancel",
                     {{"on-event", "mouse-press"}, {"run-event", "mouse-cancel"}, {"run-event-target", "."}},
                     &command),
              "");
    // The value is compared with the one from before the press, so the test does not depend on
    // what a new button starts with.
    const int32_t shadowBefore = cancelling->getAttrInt(CString("is-shadow-hidden"));
    EXPECT_EQ(run(cancelling, "mouse-press"), "");
    EXPECT_FALSE(cancelling->pushed);
    EXPECT_EQ(states(cancelling), "");
    // Only the cancel's own hook call.
    EXPECT_EQ(cancelling->hooks, Lines{"free"});
    EXPECT_EQ(cancelling->getAttrInt(CString("is-shadow-hidden")), shadowBefore);
}

TEST_F(ButtonTest, WheelAndXButtonsStepTheList) {
    CButton* plain = button("plain");
    CButton* noX = button("no-x");
    ASSERT_TRUE(plain && noX);
    ASSERT_EQ(set(plain, "item-list", "ui.three"), "");
    // "item-list" is read at init: a button made with it.
    CButton* stepper = makeButton("stepper", {{"item-list", "ui.three"}, {"selected-item", "1"}});
    ASSERT_NE(stepper, nullptr);
    struct Case {
        const char* event;
        const char* name;
        const char* value;
        Lines expected;
    };
    // Each case starts from item 1, because the recorder notes the result without changing the
    // selection. A step back gives 0 and a step forward gives 2. A delta of 1 steps forward, while
    // -1, 0 and a missing delta step back. X-button 1 steps forward, 2 steps back, and 3 runs the
    // command but chooses nothing.
    const Case cases[] = {
        {"mouse-wheel", "delta", "-1", {"xrelease", "result 0 combine 1"}},
        {"mouse-wheel", "delta", "0", {"xrelease", "result 0 combine 1"}},
        {"mouse-wheel", "", "", {"xrelease", "result 0 combine 1"}},
        {"mouse-wheel", "delta", "1", {"xrelease", "result 2 combine 1"}},
        {"mouse-xbutton-release", "xbutton", "1", {"xrelease", "result 2 combine 1"}},
        {"mouse-xbutton-release", "xbutton", "2", {"xrelease", "result 0 combine 1"}},
        {"mouse-xbutton-release", "xbutton", "3", {"xrelease"}},
    };
    for (const Case& c : cases) {
        CAttrMap arguments;
        // A case without a name sends an empty argument map, which tests a wheel event that has no
        // delta.
        if (*c.name) arguments.setFromText(c.name, CString(c.value));
        EXPECT_EQ(run(stepper, c.event, arguments), "");
        EXPECT_EQ(recorder->take(), c.expected) << c.event << " " << c.value;
    }
    // Without x-buttons the commands still run and nothing is chosen.
    CAttrMap one;
    one.setInt("xbutton", 1);
    EXPECT_EQ(run(noX, "mouse-xbutton-release", one), "");
    EXPECT_EQ(recorder->take(), Lines{"xrelease"});

    // "popup-closed" writes 0 also when it is 0 already.
    ASSERT_EQ(takeMessage(stepper->setAttrInt(CString("is-active"), 5, false)), "");
    EXPECT_EQ(run(stepper, "popup-closed"), "");
    EXPECT_EQ(stepper->getAttrInt(CString("is-active")), 0);
}

TEST_F(ButtonTest, ItemListFlags) {
    struct Case {
        const char* list;
        const char* title;
        int32_t empty;
        int32_t undefined;
    };
    // The titles "---" and "?" mark the value as undefined, but "--" does not, and the "?" does so
    // even with a usable list. In the first row the list is what counts: it is empty, which makes
    // the value undefined too although the title is an ordinary one.
    const Case cases[] = {{"ui.one-dash", "x", 1, 1},
                          {"ui.one-dash-blank", "x", 0, 0},
                          {"ui.one-minus", "", 0, 0},
                          {"", "---", 0, 1},
                          {"", "?", 0, 1},
                          {"", "--", 0, 0},
                          {"ui.two", "?", 0, 1}};
    int n = 0;
    for (const Case& c : cases) {
        CButton* b = makeButton("flags" + std::to_string(n++), {{"item-list", c.list}, {"title", c.title}});
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getAttrInt(CString("is-item-list-empty")), c.empty) << c.list << " " << c.title;
        EXPECT_EQ(b->getAttrInt(CString("is-value-undefined")), c.undefined) << c.list << " " << c.title;
        // Being empty is what disables the button; an undefined value alone leaves it enabled.
        EXPECT_EQ(b->isDisabled, c.empty == 1) << c.list;
    }
}

TEST_F(ButtonTest, ShortListsStepOnReleaseLongOnesOpen) {
    struct Case {
        const char* list;
        const char* selected;
        Lines results;
        Lines toggles;
    };
    // With two items the release picks the other one: 1 gives 0 and 0 gives 1. A selection outside
    // the list, such as -1 or 2, gives 0. "ui.two-na" neither steps nor opens. Three items are too
    // many to step through, so the press opens the list and the release adds no result.
    const Case cases[] = {{"ui.two", "1", {"result 0"}, {}},
                          {"ui.two", "0", {"result 1"}, {}},
                          {"ui.two", "-1", {"result 0"}, {}},
                          {"ui.two", "2", {"result 0"}, {}},
                          {"ui.two-na", "0", {}, {}},
                          {"ui.three", "0", {}, {"list"}},
                          {"", "0", {}, {"list"}}};
    int n = 0;
    for (const Case& c : cases) {
        CObject* made = nullptr;
        const std::string name = "short" + std::to_string(n++);
        ASSERT_EQ(create(find<CObject>("panel"), "test:recording-button", name.c_str(),
                         {{"item-list", c.list},
                          {"selected-item", c.selected},
                          {"popup-result-target", "ui.recorder"},
                          {"dynlist-value-list-tag", "ui:dynlist-value-list"}},
                         &made),
                  "");
        auto* b = dynamic_cast<TRecordingButton*>(made);
        ASSERT_NE(b, nullptr);
        CAttrMap press;
        // The tag given to the press has to arrive unchanged at the toggle, where the recording
        // button notes it.
        press.setString("tag", CString("list"));
        EXPECT_EQ(run(b, "popup-toggle-check-press", press), "");
        EXPECT_EQ(b->toggles, c.toggles) << c.list << " " << c.selected;
        // The release has to follow the press on the same button, since the pair makes up one
        // click.
        EXPECT_EQ(run(b, "popup-toggle-check-release"), "");
        EXPECT_EQ(recorder->take(), c.results) << c.list << " " << c.selected;
    }
}

TEST_F(ButtonTest, SteppingSkipsUnavailableItems) {
    struct Case {
        const char* list;
        const char* selected;
        int32_t step;
        Lines results;
    };
    // Stepping wraps at both ends: from 2 forward to 0, and from 0 back to 2. From 7, which is
    // outside the list, both directions lead to 0. When no other item can be chosen, nothing is
    // reported, and the current item is not reported again.
    const Case cases[] = {{"ui.three", "2", 1, {"result 0 combine 1"}},
                          {"ui.three", "0", -1, {"result 2 combine 1"}},
                          {"ui.three", "7", 1, {"result 0 combine 1"}},
                          {"ui.three", "7", -1, {"result 0 combine 1"}},
                          {"ui.three-na", "1", 1, {}},
                          {"ui.three-na", "1", -1, {}},
                          {"ui.one-minus", "0", 1, {}}};
    int n = 0;
    for (const Case& c : cases) {
        CButton* b =
            makeButton("step" + std::to_string(n++), {{"item-list", c.list}, {"selected-item", c.selected}});
        ASSERT_NE(b, nullptr);
        // The second argument asks for the changes to be combined and comes out as "combine 1" in
        // the recorded line.
        EXPECT_EQ(takeMessage(b->selectNextItem(c.step, true)), "");
        EXPECT_EQ(recorder->take(), c.results) << c.list << " " << c.selected << " " << c.step;
    }
}

TEST_F(ButtonTest, SharedToggleStoresAndTheTickFollowsAfterTheUpdate) {
    CButton* textures = button("textures");
    ASSERT_NE(textures, nullptr);
    auto* shared = find<CSharedAttribute>("button-data.ui-textures");
    ASSERT_NE(shared, nullptr);
    // The live value and the stored one are both reset, so a value left by an earlier run cannot
    // decide what the first toggle gives.
    ASSERT_EQ(takeMessage(shared->setAttribute(CString("ui-textures"), CString(""), true)), "");
    ASSERT_EQ(takeMessage(shared->storeValue(CString(""))), "");
    loop.pump();
    for (const char* expected : {"true", "false", "true"}) {
        // The old state is kept because the button must not change during the event itself. The
        // toggle changes the shared attribute, and the button follows when the pump delivers the
        // update.
        const bool wasActive = textures->active;
        EXPECT_EQ(run(textures, "shared-attr-toggle"), "");
        EXPECT_EQ(textures->active, wasActive) << "not before the bridged update";
        loop.pump();
        EXPECT_EQ(attr(shared, "ui-textures"), expected);
        EXPECT_EQ(textures->active, std::string(expected) == "true");
        EXPECT_EQ(states(textures), textures->active ? "active" : "");
    }
}

TEST_F(ButtonTest, ActivityParameterDrivesTheSwitchAndTakesItsClicks) {
    CButton* option = button("option");
    ASSERT_NE(option, nullptr);
    ASSERT_FALSE(option->isDisabled);
    struct Case {
        double value;
        bool on;
    };
    // Values from 0.5 up switch it on and 0.49 does not, and -0.5 counts as on just like 0.5. The
    // repeated 0.5 covers an update that changes nothing.
    const Case cases[] = {{0.49, false}, {0.5, true}, {0.5, true}, {0.0, false}, {-0.5, true}};
    for (const Case& c : cases) {
        connector->takeSent();
        setParam("option-bridge", c.value);
        EXPECT_EQ(option->active, c.on) << c.value;
        EXPECT_EQ(option->getAttrInt(CString("is-active")), c.on ? 1 : 0) << c.value;
        // Only the bridge's own change: nothing is written back.
        const std::vector<std::string> sent = connector->takeSent();
        // Exactly one message is allowed, the one from setParam. A button that answered the update
        // by writing its own state would add a second.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "change-param"), 1) << c.value;
        // The parameter keeps 0.49 or -0.5 as it was set and is not pulled to 0 or 1 by the switch
        // that shows it.
        EXPECT_DOUBLE_EQ(paramValue("option-bridge"), c.value);
    }
    // A click writes the new state.
    EXPECT_EQ(set(option, "is-active", "0"), "");
    // The last case left the switch on, so this 0 is a real change. The pump is needed before the
    // parameter can be read.
    loop.pump();
    EXPECT_DOUBLE_EQ(paramValue("option-bridge"), 0.0);
    EXPECT_EQ(set(option, "is-active", "1"), "");
    loop.pump();
    EXPECT_DOUBLE_EQ(paramValue("option-bridge"), 1.0);
}

// The effective disabled flag combines "is-disabled", an empty item list and an inactive activity
// parameter, whichever of them changes last.
TEST_F(ButtonTest, AnInactiveParameterAndAnEmptyListEachKeepTheSwitchDisabled) {
    CButton* option = button("option");
    CParamBridge* optionBridge = bridge("option-bridge");
    CUIParam* activity = uiParam("panel.option.ui-param-activity");
    ASSERT_TRUE(option && optionBridge && activity);
    struct Step {
        const char* what;
        const char* value;
        bool disabled;
    };
    // The steps build on each other, so they cannot be reordered. After the fourth and fifth the
    // parameter has gone and come back, but the list is still empty and the switch stays disabled
    // until the eighth step fills it. The last four do the same with "is-disabled" as the lasting
    // reason.
    const Step steps[] = {{"param", "", true},
                          {"is-disabled", "false", true},
                          {"param", "plugin.modMain.option", false},
                          {"is-item-list-empty", "1", true},
                          {"param", "", true},
                          {"param", "plugin.modMain.option", true},
                          {"is-disabled", "false", true},
                          {"is-item-list-empty", "0", false},
                          {"is-disabled", "true", true},
                          {"param", "", true},
                          {"param", "plugin.modMain.option", true},
                          {"is-disabled", "false", false}};
    int n = 0;
    for (const Step& step : steps) {
        // "param" is an attribute of the bridge, the others belong to the button. The cast gives
        // both branches of the conditional one common type.
        CObject* target = std::string(step.what) == "param" ? static_cast<CObject*>(optionBridge) : option;
        EXPECT_EQ(set(target, step.what, step.value), "") << n;
        loop.pump();
        // The parameter's next operation notices a change of its bridge.
        activity->isActive();
        EXPECT_EQ(option->isDisabled, step.disabled)
            << "step " << n << ": " << step.what << " " << step.value;
        ++n;
    }
}

// Adds the A/B switch, its copy button, the plug-in control and the view around the labels to the
// button fixture. All of them are looked up again for each test, so a test may change or destroy
// them.
class ButtonABTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        if (HasFatalFailure()) return;
        ab = find<CButtonAB>("panel.ab");
        copy = button("copy");
        control = find<CPluginControl>("plugin-control");
        ASSERT_TRUE(ab && copy && control);
        labels = dynamic_cast<CView*>(ab->findObject(CString(".labels")));
        ASSERT_NE(labels, nullptr);
        connector->takeSent();
    }
    // Puts four parts into one text: the states of the switch, those of the copy button, and the
    // titles of labels A and B. One comparison then shows that all four moved together.
    std::string look() {
        return states(ab) + "|" + states(copy) + "|" + attr(ab->labelA, "title") + "|" +
               attr(ab->labelB, "title");
    }
    CButtonAB* ab = nullptr;
    CButton* copy = nullptr;
    CPluginControl* control = nullptr;
    CView* labels = nullptr;
};

// With A live neither button has a state on, so the first two parts are empty, and the live letter
// is the one in bold marks. With B live both buttons carry "b-state" and the marks move to B.
constexpr const char* kLookA = "||[B]A[/B]|B";
constexpr const char* kLookB = "b-state|b-state|A|[B]B[/B]";

TEST_F(ButtonABTest, ReleasesSwapAndAskForTheExchange) {
    EXPECT_EQ(look(), kLookA);
    EXPECT_EQ(paramValue("ab-state-bridge"), 0.0);
    // An id of -1 stands for no listener, and then no exchange would be requested, so the counts
    // below would mean nothing.
    ASSERT_NE(control->listenerId, -1);

    EXPECT_EQ(run(ab, "mouse-press"), "");
    EXPECT_EQ(attr(labels, "inner-border"), "LT1");
    EXPECT_EQ(run(ab, "mouse-release"), "");
    EXPECT_EQ(attr(labels, "inner-border"), "BR1");
    // The look has already changed here, before the loop is pumped; the parameter is checked after
    // the pump.
    EXPECT_EQ(look(), kLookB);
    std::vector<std::string> sent = connector->takeSent();
    ASSERT_EQ(std::count(sent.begin(), sent.end(), "exchange-shadow-preset"), 1);
    {
        // The message is read in the order it was written, the event name and then the listener
        // id. Starting at -2, which is neither a real id nor the -1 for no listener, makes an id
        // that was never filled in show up.
        CMemoryReader reader(connector->last.data(), int(connector->last.size()));
        CString event;
        int32_t id = -2;
        EXPECT_EQ(takeMessage(reader.readString(event)), "");
        EXPECT_EQ(takeMessage(reader.readInt(id)), "");
        EXPECT_EQ(utf8(event), "exchange-shadow-preset");
        EXPECT_EQ(id, control->listenerId);
    }
    loop.pump();
    EXPECT_EQ(paramValue("ab-state-bridge"), 1.0);
    EXPECT_EQ(look(), kLookB);

    // A release without a press before it swaps as well, and each swap asks for one exchange of
    // its own.
    EXPECT_EQ(run(ab, "mouse-release"), "");
    EXPECT_EQ(look(), kLookA);
    sent = connector->takeSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "exchange-shadow-preset"), 1);
    loop.pump();
    EXPECT_EQ(paramValue("ab-state-bridge"), 0.0);

    // Cancelling or leaving while held puts the labels back.
    for (const char* end : {"mouse-cancel", "mouse-exit"}) {
        EXPECT_EQ(run(ab, "mouse-press"), "");
        EXPECT_EQ(attr(labels, "inner-border"), "LT1");
        EXPECT_EQ(run(ab, end), "");
        EXPECT_EQ(attr(labels, "inner-border"), "BR1") << end;
    }
}

TEST_F(ButtonABTest, ParameterUpdatesMoveOnlyTheDisplay) {
    struct Case {
        double value;
        const char* look;
    };
    // The sign does not matter: 0.4 and -0.4 show A, 0.5 and -0.6 show B. The last value comes
    // twice to cover an update without a change.
    const Case cases[] = {{1.0, kLookB},  {0.4, kLookA},  {0.5, kLookB},
                          {-0.4, kLookA}, {-0.6, kLookB}, {-0.6, kLookB}};
    for (const Case& c : cases) {
        setParam("ab-state-bridge", c.value);
        EXPECT_EQ(look(), c.look) << c.value;
        const std::vector<std::string> sent = connector->takeSent();
        // An exchange is requested by a click on the switch. An update from the parameter changes
        // the look and must not ask for one.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "exchange-shadow-preset"), 0) << c.value;
    }
}

TEST_F(ButtonABTest, WithoutAListenerTheSwitchFlipsAndExchangesNothing) {
    // The control stays in the tree and just loses its id, so the switch still finds it and has to
    // check the id before it sends.
    control->listenerId = -1;
    EXPECT_EQ(run(ab, "mouse-release"), "");
    EXPECT_EQ(look(), kLookB);
    const std::vector<std::string> sent = connector->takeSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "exchange-shadow-preset"), 0);
    loop.pump();
    // The missing listener stops the exchange but not the parameter, which still gets the new
    // side.
    EXPECT_EQ(paramValue("ab-state-bridge"), 1.0);
}

TEST_F(ButtonABTest, ACopyButtonMadeLaterTakesTheLiveSideWhenReady) {
    CObject* panel = find<CObject>("panel");
    CObject* lateAB = nullptr;
    ASSERT_EQ(make(panel, "test:ab", "late-ab", {}, &lateAB), "");
    auto* later = dynamic_cast<CButtonAB*>(lateAB);
    ASSERT_NE(later, nullptr);
    // The switch is flipped before the copy button exists, so the copy cannot have heard of the
    // change and must ask for the live side when it is made.
    EXPECT_EQ(run(later, "mouse-release"), "");
    EXPECT_EQ(states(later), "b-state");
    CObject* lateCopy = nullptr;
    ASSERT_EQ(make(panel, "test:copy", "late-copy", {}, &lateCopy), "");
    ASSERT_NE(dynamic_cast<CButton*>(lateCopy), nullptr);
    EXPECT_EQ(states(static_cast<CButton*>(lateCopy)), "b-state");
    // From then on it follows the switch directly.
    EXPECT_EQ(run(later, "mouse-release"), "");
    // The loop is not pumped between the release and this check, so the copy is updated within the
    // release itself.
    EXPECT_EQ(states(static_cast<CButton*>(lateCopy)), "");
}

TEST_F(ButtonABTest, AMissingPluginControlFailsInit) {
    // From here on the fixture's control pointer is dangling and must not be used again in this
    // test.
    CObject::destroyTree(control);
    CObject* made = nullptr;
    const std::string message = create(find<CObject>("panel"), "ui:button-ab", "orphan", {}, &made);
    EXPECT_NE(message.find("Unable to find object 'ui.plugin-control'"), std::string::npos) << message;
    // Nothing further was built: no plug-in control, no labels.
    auto* orphan = dynamic_cast<CButtonAB*>(made);
    // The failed creation still hands back the object. Its null members show that init stopped at
    // the missing control, so code that gets such an object cannot count on them.
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->pluginControl, nullptr);
    EXPECT_EQ(orphan->labelsView, nullptr);
}

} // namespace tml::buttontest
