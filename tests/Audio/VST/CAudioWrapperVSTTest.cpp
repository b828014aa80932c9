// The VST effect as a host sees it: the entry point and the host rules of the set-up, the record,
// and the host operations (parameters, programs, chunks, speaker arrangements, names,
// capabilities, vendor requests, the editor object).
#include "VstTestHost.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CGlobalData.h"
#include "Core/CObject.h"
#include "Platform/CHeadlessSystemBackend.h"
#include "UI/CEditorPump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tml;
using namespace tml::vsttest;

namespace {

std::vector<std::string> labelsOf(AEffect* effect) {
    CAudioWrapperVST* vst = static_cast<CAudioWrapperVST*>(effect->object);
    CCriticalSectionLock guard(vst->labelLock());
    std::vector<std::string> labels;
    for (int i = 0; i < vst->hostChannelLabels().count(); ++i)
        labels.push_back(utf8Of(*vst->hostChannelLabels()[i]));
    return labels;
}

// An arrangement of n speakers named by names (or S1, S2 ...).
struct Arrangement {
    explicit Arrangement(int32_t n, std::vector<std::string> names = {}) {
        std::memset(&record, 0, sizeof(record));
        record.numChannels = n;
        for (int32_t i = 0; i < n && i < 8; ++i) {
            char* name = record.speakers[i].name;
            if (i < int32_t(names.size()))
                std::snprintf(name, sizeof(record.speakers[i].name), "%s", names[size_t(i)].c_str());
            else
                std::snprintf(name, sizeof(record.speakers[i].name), "S%d", int(i + 1));
        }
    }
    intptr_t value() { return reinterpret_cast<intptr_t>(&record); }
    VstSpeakerArrangement record;
};

intptr_t setArrangement(AEffect* effect, Arrangement& in, Arrangement& out) {
    return effect->dispatcher(effect, effSetSpeakerArrangement, 0, in.value(), &out.record, 0.0f);
}

class VstEffectTest : public VstTest {};

} // namespace

TEST_F(VstEffectTest, RecordOfTheShippedPlugin) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    // An editor, replacing, chunks and double replacing.
    EXPECT_EQ(effect->flags, 0x1031);
    EXPECT_EQ(effect->numParams, 34);
    EXPECT_EQ(effect->numPrograms, 13);
    EXPECT_EQ(effect->numInputs, 8);
    EXPECT_EQ(effect->numOutputs, 8);
    EXPECT_EQ(effect->uniqueID, int32_t('T' << 24 | 'm' << 16 | 'O' << 8 | 'C'));
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(dispatch(effect, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effect, effGetVendorVersion), 0x10000);
    // Hosts list it with the effects.
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(labelsOf(effect),
              (std::vector<std::string>{"IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8"}));
    EXPECT_EQ(text(effect, effGetEffectName), "Orlan Compressor");
    EXPECT_EQ(text(effect, effGetVendorString), "Tarmilo");
    EXPECT_EQ(text(effect, effGetProductString), "Tarmilo Orlan Compressor");
    EXPECT_EQ(text(effect, effGetParamName, 1), "Oversmp");
}

TEST_F(VstEffectTest, HostVersionDecidesWhetherAndHowAnEffectIsMade) {
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
    HostSettings settings;
    settings.version = 0;
    EXPECT_EQ(make(settings), nullptr);
    EXPECT_EQ(host().calls.size(), 1u) << "only the version is asked";

    struct Case {
        intptr_t version;
        std::optional<std::string> product;
        int32_t channels;
    };
    for (const Case& c :
         {Case{2299, "Test Host", 2}, Case{2300, "Test Host", 8}, Case{2400, "Sony ACID Pro", 2},
          Case{2400, "Sony ACID Pro 7", 8}, Case{2400, std::nullopt, 8}}) {
        settings.version = c.version;
        settings.product = c.product;
        AEffect* effect = make(settings);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->numInputs, c.channels) << c.version << " " << c.product.value_or("(none)");
        EXPECT_EQ(effect->numOutputs, c.channels);
        EXPECT_EQ(int32_t(labelsOf(effect).size()), c.channels);
        EXPECT_EQ(object(effect)->hostProductName().chars8(), c.product.value_or(""));
        close(effect);
    }
}

TEST_F(VstEffectTest, InitialisationErrorLeavesNoEffect) {
    auto* backend = dynamic_cast<CHeadlessSystemBackend*>(&CSystemBackend::current());
    ASSERT_NE(backend, nullptr);
    backend->clearErrorWindows();
    CObject* project = CObject::sharedRoot()->findObject(CString("project"));
    ASSERT_NE(project, nullptr);
    const CString name = project->getAttrString(CString("app-name"));
    ASSERT_EQ(project->setAttribute(CString("app-name"), CString(), true), nullptr);
    EXPECT_EQ(make(), nullptr);
    ASSERT_EQ(project->setAttribute(CString("app-name"), name, true), nullptr);
    // The message, then the core's location and the effect's.
    const std::vector<CHeadlessSystemBackend::ErrorWindow> shown = backend->errorWindows();
    ASSERT_EQ(shown.size(), 1u);
    const std::string& details = shown[0].details;
    const size_t message = details.find("Plug-in name is empty.");
    const size_t effect = details.find("Sources/Audio/VST/CAudioWrapperVST.cpp");
    EXPECT_NE(message, std::string::npos) << details;
    EXPECT_NE(effect, std::string::npos) << details;
    EXPECT_LT(message, effect);
    backend->clearErrorWindows();
    EXPECT_NE(make(), nullptr);
}

TEST_F(VstEffectTest, HostCallLockRule) {
    struct Case {
        const char* setting;
        const char* product;
        bool lock;
    };
    for (const Case& c :
         {Case{nullptr, "Test Host", false}, Case{nullptr, "Steinberg WaveLab 9", true},
          Case{nullptr, "wavelab", false}, Case{nullptr, "Samplitude Pro X", true},
          Case{nullptr, "Tracktion", true}, Case{"true", "Test Host", true}, Case{"1", "Test Host", true},
          Case{"TRUE", "Test Host", false}, Case{" 1", "Test Host", false}, Case{"0", "Test Host", false}}) {
        CGlobalData::instance().writeData(CString("vst-func-sync"), stringItem(c.setting ? c.setting : "0"),
                                          nullptr, CApplicationData::kTypeString);
        HostSettings settings;
        settings.product = c.product;
        AEffect* effect = make(settings);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(object(effect)->hasHostCallLock(), c.lock)
            << (c.setting ? c.setting : "-") << " " << c.product;
        close(effect);
    }
}

TEST_F(VstEffectTest, FocusRuleFollowsTheLastHostVendor) {
    struct Case {
        std::optional<std::string> vendor;
        bool focusOnClick;
    };
    for (const Case& c : {Case{"Steinberg", false}, Case{"Steinberg Media Technologies", true},
                          Case{std::nullopt, true}, Case{"Steinberg", false}, Case{"steinberg", true}}) {
        HostSettings settings;
        settings.vendor = c.vendor;
        ASSERT_NE(make(settings), nullptr);
        EXPECT_EQ(CAudioWrapperVST::isFocusOnClick(), c.focusOnClick) << c.vendor.value_or("(none)");
    }
}

TEST_F(VstEffectTest, CapabilitiesAndVendorRequests) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    // Time information, and no MIDI in or out: hosts give the effect no MIDI port.
    struct Can {
        const char* text;
        intptr_t answer;
    };
    for (const Can& c :
         {Can{"hasCockosExtensions", intptr_t(0xbeef0000u)}, Can{"receiveVstTimeInfo", 1},
          Can{"receiveVstMidiEvent", 0}, Can{"receiveVstEvents", 0}, Can{"receivevstmidievent", 0},
          Can{"sendVstEvents", 0}, Can{"sendVstMidiEvent", 0}, Can{"", 0}}) {
        char buffer[64];
        std::strcpy(buffer, c.text);
        EXPECT_EQ(dispatch(effect, effCanDo, 0, 0, buffer), c.answer) << c.text;
    }

    // Parameter display of a normalised value: at most 7 characters, 0xbeef.
    char buffer[100];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effGetParamDisplay, 3, buffer, 0.5f), 0xbeef);
    EXPECT_EQ(buffer[7], 0);
    EXPECT_EQ(buffer[8], 'x');
    EXPECT_GT(std::strlen(buffer), 0u);
    // A bad index gives an empty text, a null pointer nothing.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effGetParamDisplay, 34, buffer, 0.5f), 0xbeef);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effGetParamDisplay, 0, nullptr, 0.5f), 0);
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effString2Parameter, 0, nullptr, 0.5f), 0);

    // Text to normalised value: the display of a value reads back as that value, printed with "%f".
    std::memset(buffer, 0, sizeof(buffer));
    dispatch(effect, effVendorSpecific, effGetParamDisplay, 3, buffer, 0.25f);
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effString2Parameter, 3, buffer), 0xbeef);
    EXPECT_NEAR(std::atof(buffer), 0.25, 0.01) << buffer;
    // An unparsable text reads as the default; the answer is a bounded "%f" text.
    std::memset(buffer, 'x', sizeof(buffer));
    std::strcpy(buffer, "garbage");
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effString2Parameter, 3, buffer), 0xbeef);
    EXPECT_EQ(std::strlen(buffer), 8u) << buffer;
    EXPECT_EQ(buffer[1], '.');
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(dispatch(effect, effVendorSpecific, effString2Parameter, -1, buffer), 0xbeef);
    EXPECT_EQ(buffer[0], 0);

    // The description has no "plugin-uuid": FUID answers 0 with the 16 bytes zeroed.
    unsigned char guid[17];
    std::memset(guid, 0xAA, sizeof(guid));
    for (intptr_t vendor : {intptr_t(0x73744341), intptr_t(0x73744361)}) {
        EXPECT_EQ(dispatch(effect, effVendorSpecific, int32_t(vendor), 0x46554944, guid), 0);
        EXPECT_EQ(dispatch(effect, effVendorSpecific, int32_t(vendor), 0x46554944, nullptr), 0);
        // No wheel without an open editor, and nothing for other requests.
        EXPECT_EQ(dispatch(effect, effVendorSpecific, int32_t(vendor), 0x57686565, nullptr, -0.5f), 0);
        EXPECT_EQ(dispatch(effect, effVendorSpecific, int32_t(vendor), 1234, guid), 0);
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(guid[i], 0);
    EXPECT_EQ(guid[16], 0xAA);
    EXPECT_EQ(dispatch(effect, effVendorSpecific, 1234, 0x46554944, guid), 0);
}

TEST_F(VstEffectTest, TextsAreCutToTheHostsBuffers) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    // Each text request writes at most L characters, zeros up to byte L, and nothing beyond.
    struct Case {
        int32_t opcode;
        int32_t index;
        int length;
    };
    for (const Case& c :
         {Case{effGetParamName, 0, 7}, Case{effGetParamLabel, 3, 7}, Case{effGetParamDisplay, 3, 7},
          Case{effGetParamName, 99, 7}, Case{effGetParamDisplay, -1, 7}, Case{effGetProgramName, 0, 23},
          Case{effGetEffectName, 0, 31}, Case{effGetVendorString, 0, 63}, Case{effGetProductString, 0, 63}}) {
        char buffer[100];
        std::memset(buffer, 'x', sizeof(buffer));
        dispatch(effect, c.opcode, c.index, 0, buffer);
        const size_t n = strnlen(buffer, sizeof(buffer));
        EXPECT_LE(n, size_t(c.length)) << c.opcode;
        for (int i = int(n); i <= c.length; ++i) EXPECT_EQ(buffer[i], 0) << c.opcode << " byte " << i;
        EXPECT_EQ(buffer[c.length + 1], 'x') << c.opcode;
    }

    // A long program name reaches the host cut at 23 bytes.
    char name[200];
    std::memset(name, 'n', sizeof(name) - 1);
    name[sizeof(name) - 1] = 0;
    std::memcpy(name, "Long", 4);
    dispatch(effect, effSetProgramName, 0, 0, name);
    EXPECT_EQ(text(effect, effGetProgramName), std::string(name, 23));
    // A name holding ':' is kept whole; the host sees it after the registry's id.
    char withColon[] = "A:B";
    dispatch(effect, effSetProgramName, 0, 0, withColon);
    EXPECT_EQ(text(effect, effGetProgramName), "A:B");
    EXPECT_EQ(text(effect, effGetProgramNameIndexed, 0, 0), "A:B");
    // Indexed names: 1 always, empty for a bad index.
    char buffer[100];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, 13, 0, buffer), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, -1, 0, buffer), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(text(effect, effGetProgramNameIndexed, 1).empty());
}

// Program names cross to the host as UTF-8 both ways. The host reads at most 23 bytes, ending before
// a character that would not fit whole; of the host's name the effect reads as many. A name of the
// host's that is not UTF-8 is Latin-1, as earlier builds handed names to hosts, and keeps its meaning.
TEST_F(VstEffectTest, ProgramNamesCrossAsUtf8BothWays) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    CAudioParamRegistry* registry = object(effect)->registry();
    ASSERT_NE(registry, nullptr);
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, a surrogate pair in our strings
    const std::string euro = "\xE2\x82\xAC";
    const std::string umlaut = "\xC3\xA4";
    const std::string mixed = "B" + umlaut + "\xC3\x9F \xC3\xA9 " + euro + " " + clef;
    const auto a = [](int n) { return std::string(size_t(n), 'a'); };
    struct Case {
        const char* what;
        // The bytes the host sets (effSetProgramName); none: the registry renames the program, as
        // the editor has it do.
        std::optional<std::string> fromHost;
        std::string name;   // the effect's name of the program, in UTF-8
        std::string toHost; // what effGetProgramName and effGetProgramNameIndexed give
    };
    const Case cases[] = {
        {"2-, 3- and 4-byte characters from the host", mixed, mixed, mixed},
        {"2-, 3- and 4-byte characters to the host", std::nullopt, mixed, mixed},
        {"cut inside a 2-byte character", std::nullopt, a(22) + umlaut, a(22)},
        {"cut inside a 3-byte character", std::nullopt, a(21) + euro, a(21)},
        {"cut inside a 4-byte character", std::nullopt, a(20) + clef, a(20)},
        {"a 4-byte character that just fits", std::nullopt, a(19) + clef + "b", a(19) + clef},
        {"the host's name cut in a 2-byte character after others", umlaut + a(20) + umlaut + "b",
         umlaut + a(20), umlaut + a(20)},
        {"the host's name cut in a 3-byte character", a(21) + euro, a(21), a(21)},
        {"the host's name cut in a 4-byte character", a(20) + clef, a(20), a(20)},
        {"a Latin-1 name", "B\xE4\xDF\xE9", "B\xC3\xA4\xC3\x9F\xC3\xA9", "B\xC3\xA4\xC3\x9F\xC3\xA9"},
        // What the host reads back is the name kept, which the editor shows: a letter that would
        // not fit in the host's buffer as UTF-8 is dropped.
        {"a Latin-1 name of 23 characters ending in a letter that leads UTF-8", "Smooth Vocals Compress\xE9",
         "Smooth Vocals Compress", "Smooth Vocals Compress"},
        {"a UTF-8 name of plain letters cut after the first byte of its last", a(22) + "\xC3", a(22), a(22)},
        {"a Latin-1 name whose UTF-8 form just fits", a(21) + "\xE9", a(21) + "\xC3\xA9", a(21) + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fromHost) {
            std::string bytes = *c.fromHost;
            dispatch(effect, effSetProgramName, 0, 0, bytes.data());
        } else {
            CString name;
            name.assignUTF8(c.name.c_str());
            registry->renamePreset(registry->getCurrentPreset(), name, nullptr);
        }
        CString id;
        CString own;
        CAudioParamRegistry::splitPresetName(registry->getCurrentPresetName(), id, own);
        EXPECT_EQ(utf8Of(own), c.name);
        EXPECT_EQ(text(effect, effGetProgramName), c.toHost);
        EXPECT_EQ(text(effect, effGetProgramNameIndexed, registry->getCurrentPreset()), c.toHost);
    }
}

// What a host shows of each parameter: its name, its display text and, beside it, the unit of its
// converter (a host joins the two: "25.0 ms"). The threshold and the switches have converters
// without a unit, so their texts stand alone ("-15.00", "Off"); group 2 to 4 repeat group 1's.
TEST_F(VstEffectTest, EveryParameterShowsItsConvertersUnit) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    const struct {
        int32_t index;
        const char* name;
        const char* display;
        const char* label;
    } rows[] = {
        {0, "Bypass", "Off", ""},     {1, "Oversmp", "1x", ""},      {2, "1Vintag", "Off", ""},
        {3, "1Thresh", "-15.00", ""}, {4, "1Ratio", "1.75:1", ""},   {5, "1Attack", "25.0", "ms"},
        {6, "1Releas", "175", "ms"},  {7, "1OGain", "0.0", "dB"},    {8, "1Punch", "70.0", "%"},
        {9, "1Fback", "Off", ""},     {29, "4Attack", "25.0", "ms"}, {31, "4OGain", "0.0", "dB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(text(effect, effGetParamName, row.index), row.name);
        EXPECT_EQ(text(effect, effGetParamDisplay, row.index), row.display);
        EXPECT_EQ(text(effect, effGetParamLabel, row.index), row.label);
    }
}

TEST_F(VstEffectTest, ProgramsAndParameters) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(dispatch(effect, effGetProgram), 0);
    for (intptr_t index : {intptr_t(-1), intptr_t(13), intptr_t(INT32_MIN)}) {
        dispatch(effect, effSetProgram, 0, index);
        EXPECT_EQ(dispatch(effect, effGetProgram), 0) << index;
    }
    const std::string second = text(effect, effGetProgramNameIndexed, 2);
    dispatch(effect, effSetProgram, 0, 2);
    EXPECT_EQ(dispatch(effect, effGetProgram), 2);
    EXPECT_EQ(text(effect, effGetProgramName), second);

    // A host's set reads back; indexes outside the list are ignored and read as 0.
    effect->setParameter(effect, 3, 0.3f);
    EXPECT_NEAR(effect->getParameter(effect, 3), 0.3f, 1e-6);
    effect->setParameter(effect, -1, 0.9f);
    effect->setParameter(effect, 34, 0.9f);
    EXPECT_EQ(effect->getParameter(effect, -1), 0.0f);
    EXPECT_EQ(effect->getParameter(effect, 34), 0.0f);
    EXPECT_EQ(dispatch(effect, effCanBeAutomated, 33), 1);
}

TEST_F(VstEffectTest, SpeakerArrangements) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    EXPECT_EQ(dispatch(effect, effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 0);
    EXPECT_EQ(in, nullptr);

    struct Case {
        int32_t inputs;
        int32_t outputs;
        intptr_t answer;
    };
    for (const Case& c : {Case{9, 9, 0}, Case{2, 4, 0}, Case{-1, -1, 0}, Case{-1, 2, 0}, Case{1, -2, 0},
                          Case{4, 4, 1}, Case{8, 8, 1}, Case{8, 1, 1}, Case{3, 2, 1}, Case{1, 2, 1}}) {
        Arrangement inputs(c.inputs);
        Arrangement outputs(c.outputs);
        EXPECT_EQ(setArrangement(effect, inputs, outputs), c.answer) << c.inputs << "/" << c.outputs;
    }
    // The last accepted one is kept.
    ASSERT_EQ(dispatch(effect, effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
    EXPECT_EQ(in->numChannels, 1);
    EXPECT_EQ(out->numChannels, 2);

    // Its speakers name the input channels; a refused one leaves them.
    Arrangement stereo(2, {"L", "R"});
    ASSERT_EQ(setArrangement(effect, stereo, stereo), 1);
    EXPECT_EQ(labelsOf(effect), (std::vector<std::string>{"L", "R"}));
    Arrangement nine(9);
    EXPECT_EQ(setArrangement(effect, nine, nine), 0);
    EXPECT_EQ(labelsOf(effect), (std::vector<std::string>{"L", "R"}));

    // The host's names are UTF-8, or else Latin-1 bytes.
    Arrangement named(2, {"Gro\xC3\x9F \xE2\x82\xAC", "Gro\xDF"});
    ASSERT_EQ(setArrangement(effect, named, stereo), 1);
    EXPECT_EQ(labelsOf(effect), (std::vector<std::string>{"Gro\u00df \u20ac", "Gro\u00df"}));

    // Speaker names without a terminator are cut at 63 bytes.
    Arrangement unterminated(1);
    std::memset(unterminated.record.speakers[0].name, 'q', sizeof(unterminated.record.speakers[0].name));
    Arrangement mono(1);
    ASSERT_EQ(setArrangement(effect, unterminated, mono), 1);
    EXPECT_EQ(labelsOf(effect), (std::vector<std::string>{std::string(63, 'q')}));
}

TEST_F(VstEffectTest, ChunksAndEvents) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    void* data = nullptr;
    const intptr_t size = dispatch(effect, effGetChunk, 1, 0, &data);
    ASSERT_GT(size, 16);
    ASSERT_NE(data, nullptr);
    std::vector<char> preset(static_cast<char*>(data), static_cast<char*>(data) + size);

    AEffect* second = make();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dispatch(second, effSetChunk, 1, intptr_t(preset.size()), preset.data()), 1);
    // A damaged chunk, one of the other kind, and sizes the interface cannot carry are refused.
    std::vector<char> damaged = preset;
    damaged.resize(20);
    EXPECT_EQ(dispatch(second, effSetChunk, 1, intptr_t(damaged.size()), damaged.data()), 0);
    EXPECT_EQ(dispatch(second, effSetChunk, 0, intptr_t(preset.size()), preset.data()), 0);
    EXPECT_EQ(dispatch(second, effSetChunk, 1, intptr_t(INT32_MAX) + 1, preset.data()), 0);
    EXPECT_EQ(dispatch(second, effSetChunk, 1, 16, nullptr), 0);
    EXPECT_EQ(dispatch(second, effGetChunk, 0, 0, nullptr), 0);

    VstEvents events{};
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, &events), 1);
}

TEST_F(VstEffectTest, EditorObjectWithoutAHostWindow) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    CAudioWrapperVSTEditor* editor = object(effect)->vstEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(effect->flags & effFlagsHasEditor, effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, 690);
    EXPECT_EQ(rect->bottom, 282);
    // A host window id of 0 opens nothing; idle and close calls of a closed editor do nothing.
    dispatch(effect, effEditIdle);
    dispatch(effect, effEditClose);
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(editor->uiRoot(), nullptr);
    EXPECT_FALSE(editor->isPumping());
    dispatch(effect, effEditIdle);
    dispatch(effect, effEditClose);
    dispatch(effect, effEditClose);
    EXPECT_FALSE(CEditorPump::isAttached());

    // The core's resize reaches the rectangle and the host.
    EXPECT_EQ(object(effect)->resizeEditor(800, 300), 1);
    EXPECT_EQ(rect->right, 800);
    EXPECT_EQ(rect->bottom, 300);
    const std::vector<HostCall> sizes = host().callsOf(audioMasterSizeWindow);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].index, 800);
    EXPECT_EQ(sizes[0].value, 300);
}

TEST_F(VstEffectTest, HostNoticesOfTheCore) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    host().calls.clear();
    object(effect)->automateParam(5, 0.25);
    object(effect)->beginParamEdit(5);
    object(effect)->endParamEdit(5);
    object(effect)->updateHostDisplay();
    const std::vector<HostCall> automation = host().callsOf(audioMasterAutomate);
    ASSERT_EQ(automation.size(), 1u);
    EXPECT_EQ(automation[0].index, 5);
    EXPECT_EQ(automation[0].opt, 0.25f);
    EXPECT_EQ(host().callsOf(audioMasterBeginEdit).at(0).index, 5);
    EXPECT_EQ(host().callsOf(audioMasterEndEdit).at(0).index, 5);
    EXPECT_EQ(host().countOf(audioMasterUpdateDisplay), 1);
}

namespace {

// Every exported parameter as the host reads it.
std::vector<float> parametersOf(AEffect* effect) {
    std::vector<float> values;
    for (int32_t i = 0; i < effect->numParams; ++i) values.push_back(effect->getParameter(effect, i));
    return values;
}

} // namespace

// Whatever program an instance comes from, a program gives the host the same parameters. The host
// made the switch and reads them itself: not one reaches it as an automation notice, which hosts
// take as the user's edit.
TEST_F(VstEffectTest, EveryRouteToAProgramGivesTheHostTheSameParameters) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    const int32_t programs = effect->numPrograms;
    ASSERT_EQ(programs, 13);
    auto select = [&](int32_t program, const std::string& route) {
        host().calls.clear();
        dispatch(effect, effSetProgram, 0, program);
        ASSERT_EQ(dispatch(effect, effGetProgram), program) << route;
        EXPECT_EQ(host().countOf(audioMasterAutomate), 0) << route;
    };
    // The first route to each program sets what every later route must give.
    std::vector<std::vector<float>> reached(static_cast<size_t>(programs));
    for (int32_t a = 0; a < programs; ++a) {
        for (int32_t b = 0; b < programs; ++b) {
            if (a == b) continue;
            const std::string route = std::to_string(a) + " then " + std::to_string(b);
            select(a, route);
            select(b, route);
            std::vector<float>& first = reached[size_t(b)];
            if (first.empty())
                first = parametersOf(effect);
            else
                EXPECT_EQ(parametersOf(effect), first) << route;
        }
    }
}
