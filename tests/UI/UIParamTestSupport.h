#pragma once
// Helpers of the UI parameter tests: the message interface tests' plug-in instance with the
// parameters of "UIParamsShared.xml", and the editor objects of "UIParams.xml" below "ui": an
// interface client behind a recording connector, parameter bridges, UI parameters under a recording
// unnamed handler and under scroll bars in named mode, value ranges and a group selector.
#include "Core/NotesTestSupport.h"
#include "Other/InterfaceTestSupport.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CSharedAttribute.h"
#include "Other/CColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tml::uiparamtest {

// One row of a table of actions played against the real instance: the requests that went out, the
// host's edit gestures and the titles the undo history gains.
template <typename Fixture> struct ActionCase {
    const char* name;
    std::function<void(Fixture&)> act;
    std::vector<std::string> sent;
    std::vector<std::string> edits;
    std::vector<std::string> steps;

    friend std::ostream& operator<<(std::ostream& out, const ActionCase& c) { return out << c.name; }
};

using namespace tml::interfacetest;

inline std::string nameOf(const CObject* object) {
    return object ? utf8(object->getAttrString(CString("name"))) : "null";
}

// An unnamed-mode handler that records the reports of its UI parameters.
class TUIParamHandler : public CObject, public CUIParamUpdateHandler, public notestest::TNotes {
    TML_OBJECT_CLASS(TUIParamHandler)

public:
    void performRegisterUIParam(CUIParam* param) override { log.push_back("register " + nameOf(param)); }
    void onUIParamActivated(CUIParam* param) override { log.push_back("activated " + nameOf(param)); }
    void onUIParamDeactivated(CUIParam* param) override { log.push_back("deactivated " + nameOf(param)); }
    CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override {
        log.push_back("update " + nameOf(param) + " " + std::to_string(first) + " " + std::to_string(count));
        return nullptr;
    }
};

// A view that declares ".ui-param-offset" and ".ui-param-ratio" as a scroll bar does, and records
// the reports delivered to it.
class TScrollBar : public CView, public CUIParamUpdateHandler, public notestest::TNotes {
    TML_OBJECT_CLASS(TScrollBar)

public:
    CErrorList* init() override {
        TML_CHECK_OWNER(CView::init(), fullName());
        offsetId = registerUIParamName(CString(".ui-param-offset"), true);
        ratioId = registerUIParamName(CString(".ui-param-ratio"), true);
        return nullptr;
    }
    CErrorList* updateNamedParamState(const CUIParamUpdate& update) override {
        log.push_back("update " + std::to_string(update.id) + " " + nameOf(update.param) + " " +
                      std::to_string(update.first) + " " + std::to_string(update.count));
        return nullptr;
    }
    int32_t offsetId = -1;
    int32_t ratioId = -1;
};

// The dynamic palette root views need ("ui.palette"): grey for every name.
class TGreyPalette : public CDynamicPalette {
public:
    TGreyPalette() { grey.assignSolid(128, 128, 128); }
    const CColor* getColor(const CString&, double) override { return &grey; }
    const CColor* defaultColor() override { return &grey; }
    CColor grey;
};

// Records the events it is subscribed to with the handler "record", with their integer arguments;
// a bridge that sends them without its subscription id (so that changes sent from the handlers
// would be dropped) adds " unlistened".
class TEventRecorder : public CObject, public notestest::TNotes {
    TML_OBJECT_CLASS(TEventRecorder)

public:
    static void describe(CClassBinder<TEventRecorder>& binder) {
        TML_BIND_EVENT_ARGS(binder, "record", onRecord);
    }
    CErrorList* onRecord(CAttrMap* arguments) {
        std::string line = utf8(arguments->getString(CString("event-name")));
        for (const char* name : {"group", "element-offset", "element-count", "is-replacing"})
            if (arguments->findAttr(CString(name)))
                line += " " + std::to_string(arguments->getInt(CString(name)));
        const auto* bridge =
            dynamic_cast<const CParamBridge*>(findObject(arguments->getString(CString("sender"))));
        if (bridge && bridge->listenId() == -1) line += " unlistened";
        log.push_back(line);
        return nullptr;
    }
};

inline const CClassTagEntry* uiParamTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<CSharedAttribute>("core:shared-attribute"), classRow<TEventRecorder>("test:event-recorder"),
        classRow<TGreyPalette>("test:grey-palette"),         classRow<TScrollBar>("test:scroll-bar"),
        classRow<TUIParamHandler>("test:ui-param-handler"),  CClassTagTable::kEndRow,
    };
    return rows;
}

class UIParamTestBase : public InterfaceTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override { return {uiParamTestRows()}; }
    void addDefinitions() override {
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_NE(modMain, nullptr);
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString("Test/UI/UIParamsShared.xml"), false)), "");
    }
    std::vector<const char*> moreParams() const override {
        return {"bands", "taps", "single", "low", "high", "group-sel"};
    }
    void SetUp() override {
        InterfaceTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/UIParams.xml"), false)), "");
        interfaceClient = find<CAudioInterfaceClient>("interface-client");
        connector = find<RecordingClientConnector>("ui-connector");
        ASSERT_TRUE(interfaceClient && connector);
        connector->takeSent();
        provider.edits.clear();
    }

    template <typename T> T* find(const char* path) {
        return dynamic_cast<T*>(ui->findObject(CString((std::string(".") + path).c_str())));
    }
    CParamBridge* bridge(const char* name) { return find<CParamBridge>(name); }
    CUIParam* uiParam(const char* path) { return find<CUIParam>(path); }

    // A recorder below "ui" subscribed to the sender's event.
    TEventRecorder* recordEvents(CObject* sender, const char* event) {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "test:event-recorder", ("recorder" + std::to_string(++m_recorders)).c_str(), {},
                         &made),
                  "");
        made->listenObject(sender->fullName(), CString(event), CString("record"));
        return dynamic_cast<TEventRecorder*>(made);
    }
    // A bridge below "ui" made now; param empty leaves its attribute out.
    CParamBridge* makeBridge(const char* name, const char* param) {
        CObject* made = nullptr;
        if (*param)
            EXPECT_EQ(create(ui, "ui:param-bridge", name,
                             {{"interface-client", "ui.interface-client"}, {"param", param}}, &made),
                      "");
        else
            EXPECT_EQ(
                create(ui, "ui:param-bridge", name, {{"interface-client", "ui.interface-client"}}, &made),
                "");
        return dynamic_cast<CParamBridge*>(made);
    }

    // The titles the audio side's undo history holds, as the interface client last heard them.
    std::vector<std::string> history() const {
        std::vector<std::string> out;
        for (CString* name : interfaceClient->undoHistoryNames) out.push_back(utf8(*name));
        return out;
    }
    // Plays one row of an action table on the fixture and checks what went out, the host's edit
    // gestures and the titles the undo history gained.
    template <typename Fixture> void playActionCase(const ActionCase<Fixture>& c) {
        const std::vector<std::string> before = history();
        c.act(static_cast<Fixture&>(*this));
        EXPECT_EQ(connector->takeSent(), c.sent);
        EXPECT_EQ(provider.edits, c.edits);
        const std::vector<std::string> after = history();
        std::vector<std::string> gained;
        for (size_t i = before.size(); i < after.size(); ++i) gained.push_back(after[i]);
        EXPECT_EQ(gained, c.steps);
    }
    // The last change-param sent: "g<group> f<first> n<count> u<undo id>:" and its values.
    std::string lastChange() const {
        CMemoryReader reader(connector->last.data(), int(connector->last.size()));
        CString event;
        int32_t id = 0;
        int32_t undoId = 0;
        EXPECT_EQ(takeMessage(reader.readString(event)), "");
        if (utf8(event) != "change-param") return "last message: " + utf8(event);
        EXPECT_EQ(takeMessage(reader.readInt(id)), "");
        EXPECT_EQ(takeMessage(reader.readInt(undoId)), "");
        CAudioParamChangeBuffer buffer;
        CAudioParamChange change;
        EXPECT_EQ(takeMessage(CAudioParamChange::load(buffer, reader, change)), "");
        std::string line = "g" + std::to_string(change.group) + " f" + std::to_string(change.firstElement) +
                           " n" + std::to_string(change.elementCount) + " u" + std::to_string(undoId) + ":";
        if (change.format.dataType == CAudioParamFormat::kReal)
            for (int i = 0; i < change.elementCount * change.format.elementSize; ++i) {
                char text[32];
                std::snprintf(text, sizeof text, " %g", change.values[i]);
                line += text;
            }
        return line;
    }
    // The element's value in the bridge (plain), and in the audio side's parameter.
    static double bridged(CParamBridge* b, int32_t group, int32_t element) {
        CUIParamValue value;
        b->getValue(group, element, value);
        return value[0];
    }

    CAudioInterfaceClient* interfaceClient = nullptr;
    RecordingClientConnector* connector = nullptr;

private:
    int m_recorders = 0;
};

} // namespace tml::uiparamtest
