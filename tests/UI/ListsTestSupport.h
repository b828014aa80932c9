#pragma once
// Helpers of the value lists', colour swatches', list sources' and simple views' tests: the fixture
// Lists.xml (one object for each tag) loaded under "ui" beside the window shared data and the
// dynamic palette, with the message interface's rows registered for the preset lists, and a
// listener that records the events it hears.
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CValueList.h"

#include "ViewTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace tml::liststest {

using viewtest::takeEntries;
using viewtest::takeMessage;
using viewtest::utf8;

// Whether an entry of an error list starts with prefix (a location entry: "Sources/UI/CFoo.cpp( ").
inline bool hasEntry(const std::vector<std::string>& entries, const std::string& prefix) {
    for (const std::string& entry : entries)
        if (entry.rfind(prefix, 0) == 0) return true;
    return false;
}

// Records the name and the sender of every event it hears through "heard".
class TEventListener : public CObject {
    TML_OBJECT_CLASS(TEventListener)

public:
    struct Heard {
        std::string event;
        std::string sender;
    };

    static void describe(CClassBinder<TEventListener>& binder) {
        TML_BIND_EVENT_ARGS(binder, "heard", onHeard);
    }

    CErrorList* onHeard(CAttrMap* arguments) {
        heard.push_back({utf8(arguments->getString(CString("event-name"))),
                         utf8(arguments->getString(CString("sender")))});
        return nullptr;
    }
    // Subscribes to the event of the object with that full name (which need not exist yet).
    void follow(const CString& sender, const char* event) {
        listenObject(sender, CString(event), CString("heard"));
    }
    int count(const std::string& event) const {
        int n = 0;
        for (const Heard& entry : heard) n += entry.event == event;
        return n;
    }

    std::vector<Heard> heard;
};

// A value list whose own items are the paragraphs, or an error once failFill is set.
class TFailingValueList : public CValueList {
public:
    CErrorList* fillValues(COwnedArray<CString>& items) override {
        if (failFill) return TML_ERROR(fullName(), "@tmlstr_Test_fillValues Items unavailable.");
        return CValueList::fillValues(items);
    }
    bool failFill = false;
};

inline const CClassTagEntry* listenerRows() {
    static const CClassTagEntry rows[] = {
        classRow<TEventListener>("test:event-listener"),
        classRow<TFailingValueList>("test:failing-value-list"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class ListsTest : public viewtest::ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewtest::viewTestRows(), listenerRows(), CParamInterfaceClassTags::rows()};
    }

    // A tree with a listener "listener" under "ui" (so that it can follow objects before they
    // exist), then the fixture's objects; returns "ui".
    CObject* loadLists() {
        CObject* ui = makeTree();
        listener = add<TEventListener>(ui, "test:event-listener", "listener", {});
        if (beforeLoad) beforeLoad(ui);
        const std::vector<std::string> errors =
            viewtest::takeEntries(ui->loadDescription(CString("Test/UI/Lists.xml"), false));
        EXPECT_TRUE(errors.empty()) << errors[0];
        return ui;
    }

    TEventListener* listener = nullptr;
    // Runs between the listener's creation and the loading (subscriptions to objects to come).
    std::function<void(CObject* ui)> beforeLoad;
};

} // namespace tml::liststest
