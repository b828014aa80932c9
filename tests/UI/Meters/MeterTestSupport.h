#pragma once
// Helpers of the level meter tests: the UI parameter tests' instance and editor objects, the
// parameter "corr" (three elements) and "Meters.xml" below "ui": a visualisation exchange, owners
// that record what their listeners tell them, and level meter bases. Items are handed to the
// exchange as the interface client would; the listeners' timers run on the headless loop.
#include "Core/NotesTestSupport.h"
#include "UI/VizExchangeTestSupport.h"

#include "Audio/CAudioVizDataMeter.h"
#include "Core/LogTestSupport.h"
#include "UI/CLevelMeterBase.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CValueList.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tml::metertest {

using namespace tml::uiparamtest;

inline std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A listener owner that records the owner operations its listeners call.
class TMeterOwner : public CObject, public CLevelMeterListenerOwner, public notestest::TNotes {
    TML_OBJECT_CLASS(TMeterOwner)

public:
    CErrorList* initChilds() override {
        TML_CHECK_OWNER(CObject::initChilds(), fullName());
        TML_CHECK_OWNER(initListenerOwner(this), fullName());
        return nullptr;
    }
    CErrorList* onValuesUpdated() override {
        log.push_back("values");
        return nullptr;
    }
    void onBandValue(int32_t index, int32_t band, double time) override {
        log.push_back("band " + std::to_string(index) + " " + std::to_string(band) + " " + number(time));
    }
    void onChannelValue(int32_t index, int32_t channel, double time) override {
        log.push_back("channel " + std::to_string(index) + " " + std::to_string(channel) + " " +
                      number(time));
    }
    bool isRawData() override { return raw; }
    void onListenerResized(int32_t index) override { log.push_back("resized " + std::to_string(index)); }
    void reconfigure() override { log.push_back("reconfigure"); }

    bool raw = false;
};

inline const CClassTagEntry* meterTestRows() {
    static const CClassTagEntry rows[] = {classRow<TMeterOwner>("test:meter-owner"), CClassTagTable::kEndRow};
    return rows;
}

class MeterTestBase : public vizexchangetest::VizExchangeTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), meterTestRows()};
    }
    const char* sharedDescription() const override { return "Test/UI/MetersShared.xml"; }
    const char* editorDescription() const override { return "Test/UI/Meters.xml"; }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        names.push_back("corr");
        return names;
    }
    // Hands one meter item of the stream to the exchange's listeners.
    void send(const char* vizName, int32_t channel, double value, double peak, int32_t band = 0,
              int32_t group = 0, double time = 1.0) {
        CAudioVizDataMeter item;
        item.channel = channel;
        item.group = group;
        item.band = band;
        item.time = time;
        item.value = value;
        item.peak = peak;
        exchange->dispatchVizItem(CString(vizName), item);
    }
    // The first listener below an owner.
    CLevelMeterListener* listenerOf(const char* owner) {
        return find<CLevelMeterListener>((std::string(owner) + ".level-meter-listener").c_str());
    }
    static std::vector<std::string> texts(const CValueList* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(utf8(list->value(i)));
        return out;
    }
    static void setTexts(CValueList* list, std::initializer_list<const char*> items) {
        COwnedArray<CString> values;
        for (const char* item : items) values.add(CString(item));
        ASSERT_EQ(takeMessage(list->setValues(values)), "");
    }
};

} // namespace tml::metertest
