// The product's shared description as the plug-in embeds it: the project's identity, the
// converters, the definitions of every parameter that code, host and remappings name, the "plugin"
// template with its services, and the factory bank and preset lists it carries.
#include "ParamTestSupport.h"
#include "ParameterTestSupport.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CFactoryBankCache.h"
#include "Audio/CKOLMAContextObject.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterPreset.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Process/CAudioProcessDef.h"
#include "Core/CCoreClassTags.h"
#include "Core/CResourceMap.h"
#include "Core/CResourceReader.h"
#include "Core/ObjectTestSupport.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Other/CParamInterfaceUni.h"
#include "UI/CUIClassTags.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::audiotest;

namespace {

// An amplitude factor of d decibels, as the gain converter stores it.
double decibelsOf(double d) {
    // The divisor is 20 / ln(10), so this is 10^(d / 20) written with the natural exponential: 0
    // dB gives exactly 1, 48 dB about 251.2 and -48 dB about 0.00398. Comparisons with values that
    // went through it need a small tolerance.
    return std::exp(d / 8.685889638065037);
}

// Each test loads the description anew into the shared tree, and instances are made below the
// separate root tree. The helpers follow that split: find, definitionOf and definitionAt look up
// "audio..." names in shared, while inPlugin looks up "plugin..." paths from root. Most lookups
// record a failure themselves and return null, so a caller has to test the pointer before using
// it; definitionAt stays silent for callers that treat a missing definition as an answer.
class SharedDataTest : public objecttest::TreeTestBase {
protected:
    // The order counts: the linked resources and the class tags are in place before the
    // description is loaded by its resource name and its elements are made into objects by tag.
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        // EveryTagOfTheDescriptionIsARegisteredClassTag walks the same four tables, so a table
        // added here belongs in that test too.
        setUpTrees({CCoreClassTags::rows(), CAudioClassTags::rows(), CParamInterfaceClassTags::rows(),
                    CUIClassTags::rows()});
        // An empty message means success. A fatal failure in SetUp makes the test framework skip
        // the test body, so no test runs on a half-loaded tree.
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("SharedData.xml"), true)), "");
    }

    // An object of the shared tree as a T; null (and a failure) when it is missing or another type.
    template <typename T> T* find(const std::string& path) const {
        // The plain object is kept beside the cast one so that the failure text can tell a missing
        // path from an object of another type; both cases end in a null result.
        CObject* object = shared->findObject(CString(path.c_str()));
        T* typed = dynamic_cast<T*>(object);
        // This expectation does not stop the test. Loops over tables use that: they skip the row
        // whose lookup gave null and go on to report the remaining rows.
        EXPECT_NE(typed, nullptr) << path << (object ? " has another type" : " is missing");
        return typed;
    }
    // The definition of a run-time parameter "plugin.X": "audio.X".
    const CAudioParamDef* definitionOf(const std::string& fullName) const {
        // rfind with start position 0 can match at the very beginning alone, so it works as a
        // starts-with test: 0 on a match, npos otherwise.
        EXPECT_EQ(fullName.rfind("plugin.", 0), 0u) << fullName;
        // The seven characters of "plugin." are dropped and "audio." put in their place:
        // "plugin.modMain.oversampling" is looked up as "audio.modMain.oversampling". The name
        // must have at least those seven characters, since substr throws beyond the end.
        return find<CAudioParamDef>("audio." + fullName.substr(7));
    }
    // The text is turned into UTF-8 so that it can be compared with the string literals of the
    // tests and shown in failure messages.
    std::string attribute(CObject* object, const char* name) const {
        return utf8(object->getAttrString(CString(name)));
    }
    // The instance's "plugin" object, made from the template that "plugin-tag" names, as the
    // plug-in core makes it.
    CObject* makePlugin() {
        // The template's name is read from the description and not spelled out here, so this
        // helper also tests that "plugin-tag" leads to a template that can be made.
        CObject* audio = find<CObject>("audio");
        if (!audio) return nullptr;
        // createChild hands the new object back through this reference. Starting from null means
        // that a failed creation gives callers null to assert on, after the message has been
        // reported.
        CObject* plugin = nullptr;
        EXPECT_EQ(takeMessage(root->createChild(plugin, audio->getAttrString(CString("plugin-tag")),
                                                CString("plugin"), true, nullptr, nullptr)),
                  "");
        // The object belongs to the root tree, as its child; callers use the pointer but do not
        // delete it.
        return plugin;
    }
    // Works like find but starts from the root tree, so paths begin with the instance's name, as
    // in "plugin.param-collector". A path that begins with "shared::" reaches the shared tree from
    // here.
    template <typename T> T* inPlugin(const char* path) const {
        CObject* object = root->findObject(CString(path));
        T* typed = dynamic_cast<T*>(object);
        EXPECT_NE(typed, nullptr) << path << (object ? " has another type" : " is missing");
        return typed;
    }
    // An entry's stored values, read with the format of the definition the entry names, which must
    // be the one its key leads to and stored with presets. Texts come as their items' strings.
    struct Decoded {
        // One row for each stored group, so the size of this vector is the group count that the
        // factory bank test compares with its entry sets.
        std::vector<std::vector<double>> values;
        // Filled for string parameters alone, parallel to values; for real parameters it stays
        // empty.
        std::vector<std::vector<std::string>> texts;
    };
    // An entry is a definition name followed by the stored values. The values are read with the
    // format of the named definition, so the name has to be read and looked up first. Callers that
    // want nothing but the expectations made on the way may ignore the result.
    Decoded decode(const std::string& definitionPrefix, const std::string& key,
                   const CMemoryBlock& data) const {
        Decoded out;
        CMemoryReader reader(data.data(), data.size());
        CString definitionName;
        EXPECT_EQ(takeMessage(reader.readString(definitionName)), "") << key;
        // The name inside the data repeats what the key says: for the prefix "audio.modMain." and
        // the key "oversampling" it has to be "audio.modMain.oversampling".
        EXPECT_EQ(utf8(definitionName), definitionPrefix + key);
        const auto* def = dynamic_cast<const CAudioParamDef*>(shared->findObject(definitionName));
        EXPECT_NE(def, nullptr) << key;
        // Without a definition there is no format to read with. The empty result counts as zero
        // groups, so a comparison of entry sets fails for this key as well.
        if (!def) return out;
        EXPECT_TRUE(def->info().isStorable) << key;
        CAudioParamStorage storage;
        // The format must be set before load, which reads the bytes according to it.
        storage.setFormat(def->info().format);
        EXPECT_EQ(takeMessage(storage.load(reader)), "") << key;
        int64_t position = 0;
        EXPECT_EQ(takeMessage(reader.getPosition(position)), "");
        // The reader has to stop exactly at the end of the block. A definition whose format had
        // drifted from the stored data could still load but leave bytes over, and this is where
        // that shows.
        EXPECT_EQ(position, data.size()) << key << ": bytes after the stored values";
        for (int g = 0; g < storage.groupCount(); ++g) {
            out.values.push_back(rowOf(storage, g));
            if (storage.format().dataType == CAudioParamFormat::kString)
                out.texts.push_back(textsOf(storage, g));
        }
        return out;
    }
    // The banks of a preset list resource.
    void loadList(const char* resource, COwnedArray<CAudioPresetBank>& banks) const {
        // Fatal assertions need a function that returns void, hence the output parameter. They
        // leave just this helper, not the calling test, so a caller that needs a bank tests the
        // count itself.
        CResourceReader reader;
        ASSERT_EQ(takeMessage(reader.open(CString(resource))), "") << resource;
        ASSERT_EQ(takeMessage(CAudioPresetBank::loadListBlock(reader, banks)), "") << resource;
    }

    // Every process definition below an object (the object included), depth first.
    void eachProcessDef(CObject* object, const std::function<void(CAudioProcessDefBase&)>& visit) const {
        // The visit comes before the descent, so a container is seen before its children. The
        // descent goes through objects of other types too, which is how process definitions nested
        // below them are reached.
        if (auto* def = dynamic_cast<CAudioProcessDefBase*>(object)) visit(*def);
        for (int i = 0; i < object->childCount(); ++i) eachProcessDef(object->child(i), visit);
    }
    // The children of an object with a tag.
    static std::vector<CObject*> childrenTagged(CObject* object, const char* tag) {
        // Looks at direct children and does not descend, so links and bypass states of a nested
        // container are not mixed with those of the outer one. The pointers stay owned by the
        // tree.
        std::vector<CObject*> out;
        for (int i = 0; i < object->childCount(); ++i)
            if (object->child(i)->tag() == tag) out.push_back(object->child(i));
        return out;
    }
    // The full name of the run-time process of a definition below "audio.modMain"
    // ("plugin.modMain..."). A filter stage of the resamplers runs below "plugin.modMain" too, but
    // names what it binds there by absolute path only.
    std::string processNameOf(const CObject& def) const {
        // The reverse of definitionOf: the six characters of "audio." give way to "plugin.", so
        // "audio.modMain.modOrlanCompressor" becomes "plugin.modMain.modOrlanCompressor".
        const std::string full = utf8(def.fullName());
        EXPECT_EQ(full.rfind("audio.", 0), 0u) << full;
        return "plugin." + full.substr(6);
    }
    // The definition of a run-time parameter, without a failure when there is none.
    const CAudioParamDef* definitionAt(const std::string& fullName) const {
        // A name outside the instance has no counterpart below "audio", so it gives null like a
        // missing definition. Callers either expect a result or fall back to another definition.
        if (fullName.rfind("plugin.", 0) != 0) return nullptr;
        return dynamic_cast<const CAudioParamDef*>(
            shared->findObject(CString(("audio." + fullName.substr(7)).c_str())));
    }
    // The remap pairs of a definition, from-name to the full name of the target.
    std::map<std::string, std::string> remapsOf(const CAudioProcessDefBase& def) const {
        // If two pairs give the same from-name, the later one overwrites the earlier, in the order
        // of the remap definitions and their pairs.
        std::map<std::string, std::string> out;
        // Targets may be written relative to the process. They are resolved against its run-time
        // name, not its definition name, so the results begin with "plugin." and fit definitionAt.
        const CString base(processNameOf(def).c_str());
        for (const CAudioParamRemapDef* remap : def.paramRemaps)
            for (const CAudioParamRemapDef::Pair* pair : remap->pairs())
                out[utf8(pair->from)] = utf8(CAudioProcessDefBase::resolvePath(pair->to, base));
        return out;
    }

    // Every parameter definition below an object, depth first.
    void eachDefinition(CObject* object, const std::function<void(const CAudioParamDef&)>& visit) const {
        // The object passed in is not visited itself, unlike in eachProcessDef. The descent
        // continues below a definition as well, so a definition with children of its own does not
        // hide them.
        for (int i = 0; i < object->childCount(); ++i) {
            CObject* child = object->child(i);
            if (auto* def = dynamic_cast<const CAudioParamDef*>(child)) visit(*def);
            eachDefinition(child, visit);
        }
    }
};

// These attributes are compared as literals on purpose: hosts and saved sessions identify the
// plug-in by some of them, so a change in the description has to be made here knowingly too.
TEST_F(SharedDataTest, TheProjectNamesTheProductAndItsHostSettings) {
    CObject* project = find<CObject>("project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(attribute(project, "app-name"), "Orlan Compressor");
    EXPECT_EQ(attribute(project, "app-vendor"), "Tarmilo");
    EXPECT_EQ(attribute(project, "app-version"), "1.0.0");
    // The host's unique identifier: exactly four characters, fixed for good.
    EXPECT_EQ(attribute(project, "plugin-code"), "TmOC");
    // Eight groups is also the group count that fullSet expects of the complete factory entries,
    // and the count that the parameters have after the first program is loaded.
    EXPECT_EQ(project->getAttrInt(CString("plugin-intchannel-count")), 8);
    EXPECT_EQ(project->getAttrInt(CString("plugin-group-count")), 8);
    EXPECT_EQ(project->getAttrInt(CString("window-width")), 690);
    EXPECT_EQ(project->getAttrInt(CString("window-height")), 282);
    EXPECT_EQ(attribute(project, "auto-oversampling-rtmode"), "1");
    for (const char* name :
         {"use-host-bpm", "use-host-recording", "use-window-resizing", "is-viz-always-active"}) {
        EXPECT_FALSE(project->getAttrBool(CString(name))) << name;
    }
    EXPECT_EQ(attribute(project, "plugin-category-vst"), "kPlugCategEffect");
}

// The version history leads the shared object, newest first, and its newest entry is the version
// the project announces; every entry has a date and at least one change line.
TEST_F(SharedDataTest, TheVersionHistoryLeadsTheSharedObjectNewestFirst) {
    // The tests below use child 0, so an empty shared object must end the test here.
    ASSERT_GT(shared->childCount(), 0);
    int entries = 0;
    while (entries < shared->childCount() &&
           shared->child(entries)->getAttrString(CString("name")).matchWildcard(CString("whatsnew*")))
        ++entries;
    // The loop has counted the unbroken run of "whatsnew*" names at the front, so entries is both
    // the length of the history and the index of the first other child.
    ASSERT_GE(entries, 1);
    // Any history entry after that run would be out of place, for instance one added behind the
    // project object, and is reported with its position.
    for (int i = entries; i < shared->childCount(); ++i)
        EXPECT_FALSE(shared->child(i)->getAttrString(CString("name")).matchWildcard(CString("whatsnew*")))
            << "entry after the history at " << i;
    // Child 0 is known to be a history entry at this point, because at least one was counted from
    // the front.
    const std::string newest = attribute(shared->child(0), "version");
    const std::string announced = attribute(find<CObject>("project"), "app-version");
    // The history may give a shorter version than the project: "1.0" fits the announced "1.0.0".
    // The added dot makes the match end at a component, so "1.0" would not fit "1.01.0".
    EXPECT_EQ(announced.rfind(newest + ".", 0), 0u) << newest << " / " << announced;
    for (int i = 0; i < entries; ++i) {
        CObject* entry = shared->child(i);
        SCOPED_TRACE(utf8(entry->getAttrString(CString("name"))));
        EXPECT_FALSE(attribute(entry, "date").empty());
        // Change lines sit two levels below the entry, grouped under its children. Each line with
        // a non-empty "value" adds one, as the boolean converts to 1 or 0, so blank lines do not
        // count.
        int lines = 0;
        for (int c = 0; c < entry->childCount(); ++c)
            for (int l = 0; l < entry->child(c)->childCount(); ++l)
                lines += !attribute(entry->child(c)->child(l), "value").empty();
        EXPECT_GT(lines, 0);
    }
}

// One table covers the kind, unit label and discreteness of each converter, and for enumerations
// the complete list of states. Enumeration states are stored by index, so their order matters as
// much as their names.
TEST_F(SharedDataTest, EveryConverterIsThereWithItsKindAndSettings) {
    // The kind is held as a predicate, since a C++ type cannot be stored in a table row.
    struct Row {
        const char* path;
        std::function<bool(CAudioParamConverter*)> isKind;
        const char* label;
        bool discrete;
        // Null is for converters that are no enumerations. An enumeration's row needs a real
        // string, "" when it has no states, because the joined names are compared with it.
        const char* states; // enumerations: the state names, full|short joined by ';'
    };
    // Builds a predicate for a type that is deduced from the argument. The pointer is never read,
    // so a typed null is enough. The predicate uses dynamic_cast and therefore accepts classes
    // derived from the type too.
    auto kind = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](CAudioParamConverter* c) { return dynamic_cast<T*>(c) != nullptr; };
    };
    // The null pointers here carry a type and nothing else.
    const auto gain = kind((CAudioParamConverterGain*)nullptr);
    const auto percent = kind((CAudioParamConverterPercent*)nullptr);
    const auto real = kind((CAudioParamConverterReal*)nullptr);
    const auto ratio = kind((CAudioParamConverterRatio*)nullptr);
    const auto text = kind((CAudioParamConverterText*)nullptr);
    const auto freq = kind((CAudioParamConverterFreq*)nullptr);
    const auto bw = kind((CAudioParamConverterBW*)nullptr);
    const auto time = kind((CAudioParamConverterTime*)nullptr);
    const auto enumeration = kind((CAudioParamConverterEnum*)nullptr);
    // In the states column ";" separates states and "|" introduces a short name that differs from
    // the default one. "Lo-shelf|Lo-shlf" is therefore a single state with two names.
    const std::vector<Row> rows = {
        {"audio.paramcvt.gain", gain, "dB", false, nullptr},
        {"audio.paramcvt.percent", percent, "%", false, nullptr},
        {"audio.paramcvt.real", real, "", false, nullptr},
        {"audio.paramcvt.ratio2", ratio, "", false, nullptr},
        {"audio.paramcvt.text", text, "", true, nullptr},
        {"audio.paramcvt.freq", freq, "Hz", false, nullptr},
        {"audio.paramcvt.bw", bw, "Oct", false, nullptr},
        {"audio.paramcvt.time", time, "ms", false, nullptr},
        {"audio.paramcvt.time-sec", time, "ms", false, nullptr},
        {"audio.paramcvt.enum", enumeration, "", true, ""},
        {"audio.paramcvt.enum-enable", enumeration, "", true, "Off;On"},
        {"audio.paramcvt.enum-binary", enumeration, "", true, "0;1"},
        {"audio.paramcvt.enum-leveler-mode", enumeration, "", true, "Maximum;Minimum"},
        {"audio.paramcvt.enum-blocksize", enumeration, "", true,
         "64;128;256;512;1024;2048;4096;8192;16384;32768"},
        {"audio.paramcvt.enum-beeper", enumeration, "", true, "Beep;Noise;Mute"},
        {"audio.paramcvt.enum-filters-std", enumeration, "", true,
         "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass"},
        {"audio.paramcvt.enum-filters-hbf-steep5", enumeration, "", true,
         "-212/0.05;-186/0.05;-159/0.05;-133/0.05;-106/0.05;-80/0.05;-53/0.05"},
        {"audio.paramcvt.enum-filters-hbf-soft", enumeration, "", true,
         "-225/0.25;-171/0.25;-116/0.25;-62/0.25"},
        {"audio.paramcvt.enum-mscoder", enumeration, "", true, "Encoder;Decoder"},
        {"audio.paramcvt.enum-mspairs", enumeration, "", true, "---;MS1;MS2;MS3;MS4"},
        {"audio.paramcvt.enum-alphaenv-mode", enumeration, "", true, "Fast;Normal;Slow"},
        {"audio.paramcvt.enum-spectype", enumeration, "", true, "RT Avg;Max;Avg;RT Max"},
        {"audio.paramcvt.enum-oversampling", enumeration, "", true, "Auto;1x;2x;4x;8x"},
        {"audio.paramcvt-keyfilter", enumeration, "", true,
         "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass 12|LP12;Hi-pass 12|HP12;Lo-pass "
         "24|LP24;Hi-pass "
         "24|HP24;Bandpass|BPass"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        CAudioParamConverter* converter = find<CAudioParamConverter>(row.path);
        // find has already reported the missing converter, so the loop goes on with the next row.
        if (!converter) continue;
        EXPECT_TRUE(row.isKind(converter));
        EXPECT_EQ(utf8(converter->label()), row.label);
        EXPECT_EQ(converter->isDiscrete(), row.discrete);
        // Taken for every converter that is an enumeration by type, whatever the row says, so a
        // row with the wrong kind is also compared by its states.
        if (auto* states = dynamic_cast<CAudioParamConverterEnum*>(converter)) {
            // Each state as written: its full name, and "|" and its short name where one is given
            // (other short names are the full name's first 7 code units).
            std::string joined;
            for (int i = 0; i < states->stateCount(); ++i) {
                const std::string full = utf8(states->stateName(i));
                const std::string brief = utf8(states->shortName(i));
                if (i > 0) joined += ";";
                joined += full;
                // The short name is written out just where it differs from the default. "Peaking"
                // has 7 units and stays as it is; the default for "Lo-shelf" would be "Lo-shel",
                // so the short name "Lo-shlf" appears behind the "|".
                if (brief != full.substr(0, 7)) joined += "|" + brief;
            }
            EXPECT_EQ(joined, row.states);
        }
    }
    // The time converters' scales: "time" shows milliseconds of stored seconds, "time-sec" seconds.
    CAudioParamInfo range = rangeInfo({{0.0, 10.0}});
    // Both time converters carry the label "ms", so the table above cannot tell them apart;
    // parsing a text can. Here "250" is read as milliseconds and gives 0.25, well inside the range
    // of 0 to 10.
    EXPECT_DOUBLE_EQ(find<CAudioParamConverter>("audio.paramcvt.time")
                         ->parseDefinitionText(range, 0, CString("250"), nullptr),
                     0.25);
    // The same kind of converter with the other scale: "2.5" is taken as seconds and comes back
    // unchanged.
    EXPECT_DOUBLE_EQ(find<CAudioParamConverter>("audio.paramcvt.time-sec")
                         ->parseDefinitionText(range, 0, CString("2.5"), nullptr),
                     2.5);
}

// A sweep over all definitions in the shared tree, so a new parameter is covered without being
// added to a table. The expected values of particular parameters are in the tests that follow.
TEST_F(SharedDataTest, EveryDefinitionHasItsConvertersAndDefaultsInsideItsRange) {
    int count = 0;
    eachDefinition(shared, [&](const CAudioParamDef& def) {
        ++count;
        const CAudioParamInfo& info = def.info();
        SCOPED_TRACE(utf8(info.name));
        // The component index further down is taken modulo the element size, so zero must be ruled
        // out first. A fatal assertion inside this lambda leaves the lambda alone, and the walk
        // continues with the next definition.
        ASSERT_GE(info.format.elementSize, 1);
        // Each component of an element has a converter of its own; more converters than components
        // are accepted.
        ASSERT_GE(info.converters.count(), info.format.elementSize);
        for (int c = 0; c < info.format.elementSize; ++c) {
            // Converters are the shared ones of "audio", each named by its path from the shared root.
            const std::string path = utf8(*info.converterNames[c]);
            EXPECT_EQ(path.rfind("audio.paramcvt", 0), 0u) << path;
            // Compares pointers: the converter in use has to be the very object that the name
            // leads to in the shared tree, not an equal copy.
            EXPECT_EQ(shared->findObject(*info.converterNames[c]), info.converters[c]);
        }
        ASSERT_GE(info.defaultRows.count(), 1);
        // Text parameters hold string indexes in their default rows, which have no range to lie
        // in.
        if (info.format.dataType != CAudioParamFormat::kReal) return;
        for (const CAudioParamValueArray* row : info.defaultRows) {
            for (int i = 0; i < row->count(); ++i) {
                // Elements lie one after another in a row, so the remainder gives the component:
                // with two components per element, value 3 is component 1 of element 1.
                const int c = i % info.format.elementSize;
                // A range may run backwards. The compressor's ratio goes from 0.999 down to 0.05,
                // so the bounds are put in order before the comparison.
                const double low = std::min(info.minimumValues[c], info.maximumValues[c]);
                const double high = std::max(info.minimumValues[c], info.maximumValues[c]);
                EXPECT_GE((*row)[i], low) << "default " << i;
                EXPECT_LE((*row)[i], high) << "default " << i;
            }
        }
    });
    // A lower bound, not an exact count: it makes the test fail if the walk finds nothing or far
    // too little, and leaves room for new parameters.
    EXPECT_GT(count, 60);
}

// What a definition must hold: flags, range and defaults (stored values, row 0).
struct Definition {
    // Passed to definitionOf, which swaps "plugin." for "audio." to find the definition.
    const char* name;  // the run-time parameter's full name
    // A letter that is absent is tested too: its flag must then be false. "g" has no test of its
    // own, since every row is expected to be global; it marks rows that have neither "s" nor "p".
    const char* flags; // "s" storable, "p" persistent, "g" global only; "1" single group; "u" no undo
    // The minimum as the description gives it, which can be larger than the maximum, as for the
    // ratio.
    double minimum;
    double maximum;
    // The whole default row, so its length matters too: five values for the filter frequencies,
    // eight for the routing, one where a single value is given.
    std::vector<double> defaults;
};

// Built at the first call and kept for the rest of the run. The rows hold real parameters with one
// component per element; text parameters have their own test because their defaults are strings.
const std::vector<Definition>& definitionTable() {
    static const std::vector<Definition> table = {
        {"plugin.modMain.oversampling", "s1", 0, 4, {1}},
        {"plugin.modMain.bypass-enable", "g1u", 0, 1, {0}},
        {"plugin.modMain.host-oversampling-mode", "g1u", 0, 3, {0}},
        {"plugin.modMain.host-offline", "g1u", 0, 1, {0}},
        {"plugin.modMain.host-latency-change", "g1u", 0, 1, {0}},
        {"plugin.modMain.host-bpm", "g1u", 1, 999, {120}},
        {"plugin.modMain.host-rec", "g1u", 0, 1, {0}},
        {"plugin.modMain.lp-oversampling-enable", "g1u", 0, 1, {0}},
        {"plugin.modMain.denorm-enable", "g1u", 0, 1, {1}},
        {"plugin.modMain.meter-rmstime", "g1u", 0.001, 1.0, {0.002}},
        {"plugin.modMain.meter-releasetime", "g1u", 0, 5.0, {0.75}},
        {"plugin.modMain.meter-peaktime", "g1u", 0.1, 10.0, {1.0}},
        {"plugin.modMain.io-params.grouping", "s1", 0, 7, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"plugin.modMain.io-params.in-routing", "s1", 0, 16, {1, 2, 0, 0, 0, 0, 0, 0}},
        {"plugin.modMain.io-params.out-routing", "s1", 0, 16, {1, 2, 0, 0, 0, 0, 0, 0}},
        {"plugin.modMain.io-params.ms-pairs", "s1", 0, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"plugin.modMain.io-params.show-all-channels", "s1", 0, 1, {0}},
        {"plugin.modMain.io-params.sidechain", "s1", 0, 15, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"plugin.modMain.io-params.sidechain-mute", "s1", 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"plugin.modMain.io-params.channel-group-solo", "gu", 0, 1, {0}},
        {"plugin.modMain.modOutGain.gain", "s", decibelsOf(-48), decibelsOf(48), {1}},
        {"plugin.modMain.modOutGain.mute", "s", 0, 1, {0}},
        {"plugin.modMain.modOutGain.phaseinvert", "s", 0, 1, {0}},
        {"plugin.modMain.modOrlanCompressor.threshold", "s", -54, 0, {-15}},
        {"plugin.modMain.modOrlanCompressor.ratio", "s", 0.999, 0.05, {1 / 1.75}},
        {"plugin.modMain.modOrlanCompressor.knee", "s", 0, 40, {6}},
        {"plugin.modMain.modOrlanCompressor.attack", "s", 0.00001, 0.3, {0.01}},
        {"plugin.modMain.modOrlanCompressor.release", "s", 0.001, 2.0, {0.25}},
        {"plugin.modMain.modOrlanCompressor.punch", "s", 0, 1, {1}},
        {"plugin.modMain.modOrlanCompressor.feedback", "s", 0, 1, {0}},
        {"plugin.modMain.modOrlanCompressor.outgain", "s", decibelsOf(-24), decibelsOf(24), {1}},
        {"plugin.modMain.modOrlanCompressor.vintcomp", "s", 0, 1, {0}},
        {"plugin.modMain.modOrlanCompressor.keygain", "s", decibelsOf(-24), decibelsOf(24), {1}},
        {"plugin.modMain.modOrlanCompressor.compgain", "su", decibelsOf(-90), decibelsOf(90), {1}},
        {"plugin.modMain.modOrlanCompressor.resgain", "gu", decibelsOf(-90), decibelsOf(90), {1}},
        {"plugin.modMain.modOrlanCompressor.infilter-band-count", "s", 1, 3, {2}},
        {"plugin.modMain.modOrlanCompressor.corvane", "s", 0, 15, {0}},
        {"plugin.modMain.modOrlanCompressor.eq-params.band-count", "s", 1, 32, {5}},
        {"plugin.modMain.modOrlanCompressor.eq-params.mode", "s", 0, 10, {0}},
        {"plugin.modMain.modOrlanCompressor.eq-params.prevmode", "s", 0, 10, {0}},
        {"plugin.modMain.modOrlanCompressor.eq-params.freq", "s", 20, 21000, {31, 125, 500, 2000, 8000}},
        {"plugin.modMain.modOrlanCompressor.eq-params.gain", "s", decibelsOf(-24), decibelsOf(24), {1}},
        {"plugin.modMain.modOrlanCompressor.eq-params.bw", "s", 0.01, 7, {2}},
        {"plugin.modMain.modOrlanCompressor.triode-params.power", "s", 50, 600, {400}},
        {"plugin.modMain.modOrlanCompressor.triode-params.freq1", "s", 1, 22000, {1000}},
        {"plugin.modMain.modOrlanCompressor.triode-params.gain1", "s", decibelsOf(-60), decibelsOf(60), {1}},
        {"plugin.modMain.modOrlanCompressor.triode-params.freq2", "s", 1, 22000, {21000}},
        {"plugin.modMain.modOrlanCompressor.triode-params.freq3", "s", 1, 22000, {5}},
        {"plugin.modMain.modOrlanCompressor.triode-params.gain3",
         "s",
         decibelsOf(-60),
         decibelsOf(60),
         {decibelsOf(-12)}},
        {"plugin.modMain.modOrlanCompressor.corvane-params.count", "s", 1, 16, {1}},
        {"plugin.modMain.modOrlanCompressor.corvane-params.outgain",
         "s",
         decibelsOf(-96),
         decibelsOf(96),
         {1}},
        {"plugin.modMain.modOrlanCompressor.corvane-params.outinv", "s", 0, 1, {0}},
        {"plugin.modMain.modOrlanCompressor.corvane-params.gbias", "s", 0.1, 20, {7}},
    };
    return table;
}

// Compares each row of definitionTable with the loaded definition. Adding a parameter to the
// description does not break this test, but changing the range, default or flags of a listed one
// does.
TEST_F(SharedDataTest, TheParametersHaveTheirRangesDefaultsAndFlags) {
    for (const Definition& row : definitionTable()) {
        SCOPED_TRACE(row.name);
        const CAudioParamDef* def = definitionOf(row.name);
        if (!def) continue;
        const CAudioParamInfo& info = def->info();
        const std::string flags = row.flags;
        // Equality with the search result tests both directions: a flag that the row names must be
        // set, and one that it leaves out must be clear.
        EXPECT_EQ(info.isStorable, flags.find('s') != std::string::npos);
        EXPECT_EQ(info.isPersistent, flags.find('p') != std::string::npos);
        // Holds for each row of the table, whether it is storable or not. A module's own
        // definitions, which are not global, are the subject of the allocation test.
        EXPECT_TRUE(info.isGlobal);
        EXPECT_EQ(info.format.isSingleGroup, flags.find('1') != std::string::npos);
        EXPECT_EQ(info.isUndoDisabled, flags.find('u') != std::string::npos);
        ASSERT_EQ(info.format.dataType, CAudioParamFormat::kReal);
        // With one component per element, index 0 below covers the complete range.
        ASSERT_EQ(info.format.elementSize, 1);
        // The tolerance is relative to the expected value: a bound of -54 may be off by 5.4e-11,
        // while a bound of 0 has to match exactly. It is there for the decibel bounds, which are
        // computed separately on the two sides.
        EXPECT_NEAR(info.minimumValues[0], row.minimum, std::abs(row.minimum) * 1e-12);
        EXPECT_NEAR(info.maximumValues[0], row.maximum, std::abs(row.maximum) * 1e-12);
        ASSERT_EQ(info.defaultRows.count(), 1);
        const CAudioParamValueArray& defaults = *info.defaultRows[0];
        // The lengths have to agree before the loop, which indexes both lists with the same
        // counter.
        ASSERT_EQ(defaults.count(), int(row.defaults.size()));
        for (int i = 0; i < defaults.count(); ++i)
            EXPECT_NEAR(defaults[i], row.defaults[i], std::abs(row.defaults[i]) * 1e-12) << "default " << i;
    }
    // The compressor's defaults are the stored values the Default preset writes for its settings.
    EXPECT_EQ(definitionOf("plugin.modMain.modOrlanCompressor.ratio")->info().defaultRows[0]->data()[0],
              0.5714285714285714);
}

// Text parameters store indexes into the strings of their definition, so the defaults have to be
// resolved to text before they can be compared.
TEST_F(SharedDataTest, TheTextParametersHaveTheirDefaultTexts) {
    struct Row {
        const char* name;
        const char* flags;
        std::vector<std::string> texts;
    };
    // The letters mean the same as in Definition, but of them "s", "p" and "1" are tested here.
    const std::vector<Row> rows = {
        {"plugin.modMain.io-params.group-names", "s1", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"plugin.modMain.io-params.in-channel-names",
         "s1",
         {"L", "R", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "IN9", "IN10", "IN11", "IN12", "IN13", "IN14",
          "IN15", "IN16"}},
        {"plugin.modMain.instance-name", "p1", {"Unnamed instance"}},
        {"plugin.modMain.preset-name", "g1", {"Default"}},
        {"plugin.modMain.uistyle-params.mode-name", "g1", {"Default"}},
        {"plugin.modMain.modOrlanCompressor.eq-params.mode-name", "s", {"Off"}},
        {"plugin.modMain.modOrlanCompressor.triode-params.mode-name", "g", {"M1"}},
        {"plugin.modMain.modOrlanCompressor.corvane-params.mode-name", "g", {"Classic"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CAudioParamDef* def = definitionOf(row.name);
        if (!def) continue;
        const CAudioParamInfo& info = def->info();
        EXPECT_EQ(info.format.dataType, CAudioParamFormat::kString);
        const std::string flags = row.flags;
        EXPECT_EQ(info.isStorable, flags.find('s') != std::string::npos);
        EXPECT_EQ(info.isPersistent, flags.find('p') != std::string::npos);
        EXPECT_EQ(info.format.isSingleGroup, flags.find('1') != std::string::npos);
        ASSERT_EQ(info.defaultRows.count(), 1);
        // The default row holds doubles even for text. indexOf turns each one back into an index,
        // and the definition's own data gives the string for it.
        std::vector<std::string> texts;
        for (double index : *info.defaultRows[0])
            texts.push_back(utf8(info.data.getString(CAudioParamData::indexOf(index))));
        EXPECT_EQ(texts, row.texts);
    }
}

// The two filters form a chain: the first turns five compressor settings into "compgain", and the
// second takes that together with "outgain" to give "resgain". A renamed parameter would break the
// chain, so each name is also looked up as a definition.
TEST_F(SharedDataTest, TheCompressorsParameterFiltersNameDefinedParameters) {
    const std::string base = "audio.modMain.modOrlanCompressor.";
    auto* acomp = find<CAudioParamFilterDef>(base + "paramFilterAComp");
    auto* mult = find<CAudioParamFilterDef>(base + "paramFilterMult");
    ASSERT_TRUE(acomp && mult);
    // Copies the names into plain strings, so that one comparison covers both their number and
    // their order.
    auto names = [](const COwnedArray<CString>& list) {
        std::vector<std::string> out;
        for (const CString* name : list) out.push_back(utf8(*name));
        return out;
    };
    EXPECT_EQ(names(acomp->sourceNames()),
              (std::vector<std::string>{"threshold", "ratio", "knee", "attack", "release"}));
    EXPECT_EQ(names(acomp->destinationNames()), (std::vector<std::string>{"compgain"}));
    // "compgain" is the destination of the first filter and a source here, which links the two.
    EXPECT_EQ(names(mult->sourceNames()), (std::vector<std::string>{"outgain", "compgain"}));
    EXPECT_EQ(names(mult->destinationNames()), (std::vector<std::string>{"resgain"}));
    EXPECT_FALSE(mult->getAttrBool(CString("is-division")));
    // The names are relative to the compressor, so the base path is put in front of each before
    // the lookup.
    for (const COwnedArray<CString>* list :
         {&acomp->sourceNames(), &acomp->destinationNames(), &mult->sourceNames(), &mult->destinationNames()})
        for (const CString* name : *list) EXPECT_NE(find<CAudioParamDef>(base + utf8(*name)), nullptr);
}

// Tests not just that the services exist but that they are wired to one another: the collector to
// the environment, the interface base to connector and collectors, the registry to its undo
// object.
TEST_F(SharedDataTest, ThePluginTemplateMakesTheInstanceServices) {
    ASSERT_NE(makePlugin(), nullptr);
    auto* env = inPlugin<CAudioEnv>("plugin.audio-env");
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->vizFps, 30.0);
    auto* collector = inPlugin<CAudioParamCollector>("plugin.param-collector");
    ASSERT_NE(collector, nullptr);
    // The pointer has to be this instance's own environment, since a second instance below another
    // root has an environment of its own.
    EXPECT_EQ(collector->env(), env);
    EXPECT_NE(inPlugin<CAudioCCTable>("plugin.cctable"), nullptr);
    // The "shared::" path leads from the instance's tree into the shared one, where a single
    // definition serves the visualisation switches.
    EXPECT_NE(inPlugin<CAudioParamDef>("shared::audio.param-enable-viz"), nullptr);
    auto* kernels = inPlugin<CKOLMAContextObject>("plugin.kolma-context");
    ASSERT_NE(kernels, nullptr);
    // The object alone is not enough: it must also have made its context, which the process graph
    // uses.
    EXPECT_NE(kernels->context(), nullptr);
    EXPECT_NE(inPlugin<CAudioVizCollector>("plugin.viz-collector"), nullptr);
    // The audio side's end of the message interface, which the registries name as their undo object.
    auto* base = inPlugin<CAudioInterfaceBase>("plugin.interface-base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->connector, inPlugin<CParamInterfaceBaseConnectorUni>("plugin.interface-base-connector"));
    EXPECT_EQ(base->collector, collector);
    EXPECT_EQ(base->vizCollector, inPlugin<CAudioVizCollector>("plugin.viz-collector"));
    EXPECT_EQ(base->undoCountMax, 32);
    // This is the object that the registry's "param-undo" attribute, "^interface-base", has to
    // lead to.
    EXPECT_EQ(inPlugin<CAudioParamRegistry>("plugin.param-registry")->paramUndo(), base);
}

// The position of a member in this list is compared along with its name, so an insertion in the
// middle fails here even if every parameter is still exported.
TEST_F(SharedDataTest, EveryExportedParameterHasADefinitionTheHostCanUse) {
    ASSERT_NE(makePlugin(), nullptr);
    auto* list = inPlugin<CAudioExtParamList>("plugin.ext-param-list");
    ASSERT_NE(list, nullptr);
    // Two parameters for the whole plug-in and eight for each of four groups: 2 + 4 * 8 = 34.
    ASSERT_EQ(list->memberCount(), 34);
    EXPECT_EQ(utf8(list->member(0)->hostName()), "Bypass");
    EXPECT_EQ(utf8(*list->member(0)->param()->name), "plugin.modMain.bypass-enable");
    EXPECT_EQ(utf8(list->member(1)->hostName()), "Oversmp");
    EXPECT_EQ(utf8(*list->member(1)->param()->name), "plugin.modMain.oversampling");
    // Runs parallel to the parameter names below: entry k of one belongs to entry k of the other.
    const char* const hostNames[] = {"Vintag", "Thresh", "Ratio", "Attack",
                                     "Releas", "OGain",  "Punch", "Fback"};
    const char* const params[] = {"vintcomp", "threshold", "ratio", "attack",
                                  "release",  "outgain",   "punch", "feedback"};
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 8; ++k) {
            // Members are laid out group after group behind the first two. For g = 1 and k = 2
            // this is member 12, whose host name is "2Ratio" and whose group is 1: the name counts
            // groups from one, the index from zero.
            const CAudioExtParam* member = list->member(2 + 8 * g + k);
            EXPECT_EQ(utf8(member->hostName()), std::to_string(g + 1) + hostNames[k]);
            EXPECT_EQ(utf8(*member->param()->name),
                      std::string("plugin.modMain.modOrlanCompressor.") + params[k]);
            EXPECT_EQ(member->group(), g);
            EXPECT_EQ(member->element(), 0);
        }
    }
    // A second pass over the whole list, the two leading members included, for what each
    // definition has to offer.
    for (int i = 0; i < list->memberCount(); ++i) {
        const std::string name = utf8(*list->member(i)->param()->name);
        SCOPED_TRACE(name);
        const CAudioParamDef* def = definitionOf(name);
        if (!def) continue;
        // The host reads and writes component 0 of real values through the first converter.
        EXPECT_EQ(def->info().format.dataType, CAudioParamFormat::kReal);
        EXPECT_EQ(def->info().format.elementSize, 1);
        // The label may have at most seven bytes of UTF-8.
        EXPECT_FALSE(utf8(def->info().converters[0]->label()).size() > 7);
    }
}

// These names are used as plain strings elsewhere, so nothing but a lookup shows that one has gone
// from the description.
TEST_F(SharedDataTest, EveryParameterThatCodeOrARemappingNamesHasADefinition) {
    // Remapping targets of the process graph, parameters of the plug-in core and the collectors,
    // and the registries' preset-name and group-names parameters.
    const char* const names[] = {
        "plugin.modMain.oversampling",
        "plugin.modMain.host-oversampling-mode",
        "plugin.modMain.host-offline",
        "plugin.modMain.host-latency-change",
        "plugin.modMain.host-bpm",
        "plugin.modMain.host-rec",
        "plugin.modMain.bypass-enable",
        "plugin.modMain.lp-oversampling-enable",
        "plugin.modMain.meter-rmstime",
        "plugin.modMain.meter-releasetime",
        "plugin.modMain.meter-peaktime",
        "plugin.modMain.denorm-enable",
        "plugin.modMain.instance-name",
        "plugin.modMain.preset-name",
        "plugin.modMain.ab-state",
        "plugin.modMain.io-params.in-routing",
        "plugin.modMain.io-params.out-routing",
        "plugin.modMain.io-params.grouping",
        "plugin.modMain.io-params.group-names",
        "plugin.modMain.io-params.in-channel-names",
        "plugin.modMain.io-params.ms-pairs",
        "plugin.modMain.io-params.sidechain",
        "plugin.modMain.io-params.sidechain-mute",
        "plugin.modMain.io-params.channel-group-solo",
        "plugin.modMain.uistyle-params.mode-name",
        "plugin.modMain.modOrlanCompressor.threshold",
        "plugin.modMain.modOrlanCompressor.ratio",
        "plugin.modMain.modOrlanCompressor.knee",
        "plugin.modMain.modOrlanCompressor.attack",
        "plugin.modMain.modOrlanCompressor.release",
        "plugin.modMain.modOrlanCompressor.punch",
        "plugin.modMain.modOrlanCompressor.feedback",
        "plugin.modMain.modOrlanCompressor.keygain",
        "plugin.modMain.modOrlanCompressor.resgain",
        "plugin.modMain.modOrlanCompressor.vintcomp",
        "plugin.modMain.modOrlanCompressor.infilter-band-count",
        "plugin.modMain.modOrlanCompressor.corvane",
        "plugin.modMain.modOrlanCompressor.eq-params.band-count",
        "plugin.modMain.modOrlanCompressor.eq-params.mode",
        "plugin.modMain.modOrlanCompressor.eq-params.freq",
        "plugin.modMain.modOrlanCompressor.eq-params.gain",
        "plugin.modMain.modOrlanCompressor.eq-params.bw",
        "plugin.modMain.modOrlanCompressor.eq-params.mode-name",
        "plugin.modMain.modOrlanCompressor.triode-params.power",
        "plugin.modMain.modOrlanCompressor.triode-params.freq1",
        "plugin.modMain.modOrlanCompressor.triode-params.gain1",
        "plugin.modMain.modOrlanCompressor.triode-params.freq2",
        "plugin.modMain.modOrlanCompressor.triode-params.freq3",
        "plugin.modMain.modOrlanCompressor.triode-params.gain3",
        "plugin.modMain.modOrlanCompressor.triode-params.mode-name",
        "plugin.modMain.modOrlanCompressor.corvane-params.count",
        "plugin.modMain.modOrlanCompressor.corvane-params.outgain",
        "plugin.modMain.modOrlanCompressor.corvane-params.outinv",
        "plugin.modMain.modOrlanCompressor.corvane-params.gbias",
        "plugin.modMain.modOrlanCompressor.corvane-params.mode-name",
    };
    // No early exit: each missing name is reported in the same run, with its "audio..." path from
    // find.
    for (const char* name : names) EXPECT_NE(definitionOf(name), nullptr);
    // The plug-in core writes the host parameters as reals.
    for (const char* name :
         {"plugin.modMain.host-oversampling-mode", "plugin.modMain.host-offline",
          "plugin.modMain.host-latency-change", "plugin.modMain.host-bpm", "plugin.modMain.host-rec"})
        EXPECT_EQ(definitionOf(name)->info().format.dataType, CAudioParamFormat::kReal) << name;
}

// Compares the attributes as they are written in the description. What some of the references lead
// to in a running instance is tested with the instance services.
TEST_F(SharedDataTest, TheSixRegistriesAreThereAsTheirTableGivesThem) {
    ASSERT_NE(makePlugin(), nullptr);
    struct Row {
        const char* name;
        const char* id;
        const char* hierarchy;
        const char* kind; // "master", "enumerated", "element" (enumerated, element-wise) or "plain"
        const char* presetNameParam;
        const char* naming;
        const char* file;
        const char* storeName;
    };
    const std::vector<Row> rows = {
        {"param-registry-io", "QLAP", "plugin.modMain.io-params", "plain", "", "Routing preset", "", ""},
        {"param-registry", "zz99", "plugin.modMain", "master", "plugin.modMain.preset-name", "Master preset",
         "FactoryROM.cbf", ""},
        {"param-registry-uistyle", "QLDO", "plugin.modMain.uistyle-params", "enumerated",
         "plugin.modMain.uistyle-params.mode-name", "UI style preset", "", ""},
        {"param-registry-eq", "QLBE", "plugin.modMain.modOrlanCompressor.eq-params", "plain",
         "plugin.modMain.modOrlanCompressor.eq-params.mode-name", "Key filter preset", "", ""},
        {"param-registry-triode", "QLCI", "plugin.modMain.modOrlanCompressor.triode-params", "element",
         "plugin.modMain.modOrlanCompressor.triode-params.mode-name", "Triode mode preset", "",
         "triode-presets"},
        {"param-registry-corvane", "QLEU", "plugin.modMain.modOrlanCompressor.corvane-params", "enumerated",
         "plugin.modMain.modOrlanCompressor.corvane-params.mode-name", "Corvane mode preset", "",
         "corvane-presets"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The joined path is a temporary that lives to the end of this statement, which is long
        // enough for the call.
        auto* registry = inPlugin<CAudioParamRegistry>((std::string("plugin.") + row.name).c_str());
        if (!registry) continue;
        const std::string kind = row.kind;
        EXPECT_EQ(attribute(registry, "id"), row.id);
        EXPECT_EQ(attribute(registry, "hierarchy"), row.hierarchy);
        // The kind stands for three switches. "master" sets the first, "enumerated" the second,
        // "element" the second and third together, and "plain" none of them.
        EXPECT_EQ(registry->getAttrBool(CString("is-master")), kind == "master");
        EXPECT_EQ(registry->getAttrBool(CString("is-enumerated")), kind == "enumerated" || kind == "element");
        EXPECT_EQ(registry->getAttrBool(CString("is-element-enum")), kind == "element");
        EXPECT_EQ(attribute(registry, "preset-name-param"), row.presetNameParam);
        EXPECT_EQ(attribute(registry, "preset-naming"), row.naming);
        EXPECT_EQ(attribute(registry, "file"), row.file);
        EXPECT_EQ(attribute(registry, "store-name"), row.storeName);
        EXPECT_EQ(attribute(registry, "param-collector"), "^param-collector");
        EXPECT_EQ(attribute(registry, "param-undo"), "^interface-base");
        EXPECT_EQ(attribute(registry, "group-names-param"), "plugin.modMain.io-params.group-names");
        EXPECT_EQ(attribute(registry, "def-name-prefix"), "");
        // Says that a run-time name becomes a definition name by exchanging "plugin" for "audio",
        // the same step that definitionOf takes by hand.
        EXPECT_EQ(attribute(registry, "def-name-remap"), "plugin=audio");
        // A preset-name parameter holds text.
        if (*row.presetNameParam) {
            // The routing registry has an empty name here and is passed over, because the
            // condition looks at the first character of the text.
            EXPECT_EQ(definitionOf(row.presetNameParam)->info().format.dataType, CAudioParamFormat::kString);
        }
    }
    // The selectors name their registries.
    EXPECT_EQ(utf8(definitionOf("plugin.modMain.modOrlanCompressor.corvane")->info().registryName),
              "plugin.param-registry-corvane");
    // The selector inside the corvane parameters points to the triode registry, so one registry's
    // presets refer to those of another.
    EXPECT_EQ(
        utf8(definitionOf("plugin.modMain.modOrlanCompressor.corvane-params.triode")->info().registryName),
        "plugin.param-registry-triode");
}

// The entries of one factory preset: name and stored group count.
using EntrySet = std::vector<std::pair<std::string, int>>;

// The io-params entries of a factory preset, seven or, with the side-chain pair, nine. Each has a
// single stored group, since routing applies to the whole instance and not to one group.
EntrySet routingEntries(bool withSidechain) {
    EntrySet set = {{"io-params.group-names", 1},      {"io-params.grouping", 1},
                    {"io-params.in-channel-names", 1}, {"io-params.in-routing", 1},
                    {"io-params.ms-pairs", 1},         {"io-params.out-routing", 1},
                    {"io-params.show-all-channels", 1}};
    if (withSidechain) {
        set.push_back({"io-params.sidechain", 1});
        set.push_back({"io-params.sidechain-mute", 1});
    }
    return set;
}

// The full set: every compressor entry with eight groups, but one for those named.
EntrySet fullSet(std::initializer_list<const char*> oneGroup = {}) {
    // Nine routing entries, fourteen compressor entries and the oversampling make 24.
    EntrySet set = routingEntries(true);
    for (const char* name : {"attack", "eq-params.bw", "eq-params.freq", "eq-params.gain", "eq-params.mode",
                             "eq-params.mode-name", "eq-params.prevmode", "feedback", "outgain", "punch",
                             "ratio", "release", "threshold", "vintcomp"}) {
        // Eight groups unless the caller names the entry. fullSet({"attack", "ratio"}) expects one
        // group for these two and eight for the other twelve. A name that is not in the list above
        // changes nothing and is not reported.
        int groups = 8;
        for (const char* one : oneGroup)
            if (std::string(one) == name) groups = 1;
        set.push_back({std::string("modOrlanCompressor.") + name, groups});
    }
    set.push_back({"oversampling", 1});
    return set;
}

// A reduced set of fifteen entries: seven for routing, four compressor settings, three of the
// output gain stage and the oversampling. Such presets set the level with modOutGain and have no
// "outgain".
EntrySet shortWithOutputGain() {
    EntrySet set = routingEntries(false);
    for (const char* name : {"attack", "ratio", "release", "threshold"})
        set.push_back({std::string("modOrlanCompressor.") + name, 1});
    for (const char* name : {"gain", "mute", "phaseinvert"})
        set.push_back({std::string("modOutGain.") + name, 1});
    set.push_back({"oversampling", 1});
    return set;
}

// A reduced set of fourteen entries: here the level is the compressor's own "outgain", and
// "vintcomp" takes the place of the output gain stage's entries.
EntrySet shortWithVintageSwitch() {
    EntrySet set = routingEntries(false);
    for (const char* name : {"attack", "outgain", "ratio", "release", "threshold", "vintcomp"})
        set.push_back({std::string("modOrlanCompressor.") + name, 1});
    set.push_back({"oversampling", 1});
    return set;
}

// Presets differ in which entries they hold, and a parameter that a preset lacks returns to its
// default when the preset is selected. The sets of keys and their group counts are therefore part
// of the sound and are tested along with the names.
TEST_F(SharedDataTest, TheFactoryBankHoldsItsThirteenPresetsWithTheirEntrySets) {
    CAudioPresetBank bank;
    ASSERT_EQ(takeMessage(bank.loadResource(CString("FactoryROM.cbf"))), "");
    EXPECT_EQ(utf8(bank.name), "Factory ROM");
    // The order is that of the host's programs. Other tests select by these positions, such as 1,
    // 4 and 6, so moving a preset affects them too.
    const std::vector<std::pair<std::string, EntrySet>> expected = {
        {"zz99:Default", fullSet()},
        {"zz99:Perky Rap", shortWithOutputGain()},
        {"zz99:Relaxed Rap", shortWithOutputGain()},
        {"zz99:Smooth Vocals", shortWithOutputGain()},
        {"zz99:Drum Slam", fullSet({"attack", "ratio", "release", "threshold"})},
        {"zz99:Sticky MasterComp", shortWithVintageSwitch()},
        {"zz99:Acoustic Guitar", shortWithOutputGain()},
        {"zz99:Electric Guitar", shortWithOutputGain()},
        {"zz99:Vintage Bus Compressor", shortWithVintageSwitch()},
        {"zz99:Drum Bus", fullSet({"attack", "outgain", "ratio", "release", "threshold", "vintcomp"})},
        {"zz99:Vintage MasterComp",
         fullSet({"attack", "outgain", "ratio", "release", "threshold", "vintcomp"})},
        {"zz99:Bright Limiter", fullSet()},
        {"zz99:De-Esser", fullSet()},
    };
    ASSERT_EQ(bank.presets.count(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const CAudioPreset& preset = *bank.presets[int(i)];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(utf8(preset.name), expected[i].first);
        EntrySet entries;
        for (auto* node : preset.entries) {
            const std::string key = utf8(node->key());
            // decode does double duty: it tests that the entry is well formed and storable, and
            // the number of its rows is the group count for the comparison.
            entries.push_back({key, int(decode("audio.modMain.", key, node->value()).values.size())});
        }
        // The expected sets are put together by topic, so they are sorted first. The entries read
        // from the bank are not sorted here: they have to come in key order by themselves.
        EntrySet sorted = expected[i].second;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(entries, sorted);
    }

    // The Default preset's values, as stored doubles.
    const CAudioPreset& preset = *bank.presets[0];
    // The key must be in the preset, as the result of find is used directly. The Default preset
    // has the full set, which includes every key asked for below.
    auto values = [&](const char* key) {
        return decode("audio.modMain.", key, preset.entries.find(CString(key))->value()).values;
    };
    // Builds the expected value for a setting that is the same in all eight groups.
    auto eight = [](std::vector<double> row) { return std::vector<std::vector<double>>(8, row); };
    EXPECT_EQ(values("modOrlanCompressor.threshold"), eight({-15}));
    EXPECT_EQ(values("modOrlanCompressor.ratio"), eight({0.5714285714285714}));
    // The Default preset is not the same as the definitions' defaults: attack is 0.025 here and
    // 0.01 there, release 0.175 against 0.25, punch 0.7 against 1.
    EXPECT_EQ(values("modOrlanCompressor.attack"), eight({0.025}));
    // Stored doubles are compared exactly, so the last digits matter: 0.17500000000000002 is a
    // different double from 0.175.
    EXPECT_EQ(values("modOrlanCompressor.release"), eight({0.17500000000000002}));
    EXPECT_EQ(values("modOrlanCompressor.punch"), eight({0.7000000000000001}));
    EXPECT_EQ(values("modOrlanCompressor.outgain"), eight({1}));
    EXPECT_EQ(values("modOrlanCompressor.feedback"), eight({0}));
    EXPECT_EQ(values("modOrlanCompressor.vintcomp"), eight({0}));
    EXPECT_EQ(values("modOrlanCompressor.eq-params.freq"), eight({31, 125, 500, 2000, 8000}));
    EXPECT_EQ(values("modOrlanCompressor.eq-params.gain"), eight({1}));
    EXPECT_EQ(values("modOrlanCompressor.eq-params.bw"), eight({2}));
    EXPECT_EQ(values("modOrlanCompressor.eq-params.mode"), eight({0}));
    EXPECT_EQ(values("modOrlanCompressor.eq-params.prevmode"), eight({0}));
    EXPECT_EQ(decode("audio.modMain.", "modOrlanCompressor.eq-params.mode-name",
                     preset.entries.find(CString("modOrlanCompressor.eq-params.mode-name"))->value())
                  .texts,
              std::vector<std::vector<std::string>>(8, {"Off"}));
    EXPECT_EQ(decode("audio.modMain.", "io-params.group-names",
                     preset.entries.find(CString("io-params.group-names"))->value())
                  .texts,
              (std::vector<std::vector<std::string>>{{"1", "2", "3", "4", "5", "6", "7", "8"}}));
    EXPECT_EQ(
        decode("audio.modMain.", "io-params.in-channel-names",
               preset.entries.find(CString("io-params.in-channel-names"))->value())
            .texts,
        (std::vector<std::vector<std::string>>{{"L", "R", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "IN9",
                                                "IN10", "IN11", "IN12", "IN13", "IN14", "IN15", "IN16"}}));
    using Rows = std::vector<std::vector<double>>;
    // Routing values have one row for the single group, with one element per channel. In this row
    // channels 0 and 1 belong to group 0, channels 2 and 3 to group 1, and so on.
    EXPECT_EQ(values("io-params.grouping"), (Rows{{0, 0, 1, 1, 2, 2, 3, 3}}));
    EXPECT_EQ(values("io-params.in-routing"), (Rows{{1, 2, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(values("io-params.out-routing"), (Rows{{1, 2, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(values("io-params.ms-pairs"), (Rows{std::vector<double>(8, 0)}));
    EXPECT_EQ(values("io-params.sidechain-mute"), (Rows{std::vector<double>(8, 0)}));
    EXPECT_EQ(values("io-params.sidechain"), (Rows{{0, 1, 2, 3, 4, 5, 6, 7}}));
    EXPECT_EQ(values("io-params.show-all-channels"), (Rows{{0}}));
    EXPECT_EQ(values("oversampling"), (Rows{{1}}));
}

// The lists are read with the same decoder as the factory bank, but their keys are relative to a
// smaller part of the parameters, so each list has its own definition prefix.
TEST_F(SharedDataTest, ThePresetListsHoldPresetsOfTheirRegistries) {
    struct Row {
        const char* resource;
        // Put in front of an entry's key to get the definition name, with the closing dot
        // included.
        const char* definitions;
        std::vector<std::string> names;
    };
    const std::vector<Row> rows = {
        {"AppDataLocal_triode-presets", "audio.modMain.modOrlanCompressor.triode-params.", {"QLCI:M1"}},
        {"AppDataLocal_corvane-presets",
         "audio.modMain.modOrlanCompressor.corvane-params.",
         {"QLEU:Classic", "QLEU:Warm", "QLEU:Drive"}},
        {"AppDataLocal_eq-presets",
         "audio.modMain.modOrlanCompressor.eq-params.",
         {"QLBE:Off", "QLBE:HF Comp", "QLBE:LF Comp", "QLBE:De-Esser", "QLBE:Warm"}},
        {"AppDataGlobal_routing-presets",
         "audio.modMain.io-params.",
         {"QLAP:Default Stereo", "QLAP:2.1 Stereo", "QLAP:5.1 Surround", "QLAP:Dual Mono",
          "QLAP:Mid-Side Stereo", "QLAP:Mono To Stereo", "QLAP:Stereo Side-Chain", "QLAP:Mono Side-Chain",
          "QLAP:Force Mono"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resource);
        COwnedArray<CAudioPresetBank> banks;
        loadList(row.resource, banks);
        // An assertion that failed inside loadList has left just that helper, so the count has to
        // be tested here before the first bank is used.
        ASSERT_EQ(banks.count(), 1);
        std::vector<std::string> names;
        for (const CAudioPreset* preset : banks[0]->presets) {
            names.push_back(utf8(preset->name));
            EXPECT_GT(preset->entries.count(), 0);
            // The result is dropped on purpose: the call is made for the expectations inside
            // decode.
            for (auto* node : preset->entries) decode(row.definitions, utf8(node->key()), node->value());
        }
        EXPECT_EQ(names, row.names);
    }
    // The triode list is one bank with an empty name; the triode selector's converter shows its
    // one preset.
    COwnedArray<CAudioPresetBank> triode;
    loadList("AppDataLocal_triode-presets", triode);
    EXPECT_EQ(utf8(triode[0]->name), "");
    auto* names = find<CAudioParamConverterPreset>("audio.paramcvt.enum-triode");
    ASSERT_NE(names, nullptr);
    const CAudioParamInfo& selector =
        definitionOf("plugin.modMain.modOrlanCompressor.corvane-params.triode")->info();
    // The list has one preset, so value 0 shows its name, without the "QLCI:" in front, and value
    // 1 has no preset to show and gives "Reserve". The answer must be the same for all four values
    // of type.
    for (int type : {0, 1, 2, 3}) {
        EXPECT_EQ(utf8(names->formatText(selector, 0, 0, selector.data, type)), "M1");
        EXPECT_EQ(utf8(names->formatText(selector, 0, 1, selector.data, type)), "Reserve");
    }
    // The eq and routing lists are one bank with an empty name too.
    COwnedArray<CAudioPresetBank> eq;
    loadList("AppDataLocal_eq-presets", eq);
    EXPECT_EQ(utf8(eq[0]->name), "");
    // The routing list can tell mid/side and side-chain use; each preset holds the routing entries,
    // "show-all-channels" only in the two that show every channel, the side-chain entries only in
    // the last three.
    COwnedArray<CAudioPresetBank> routing;
    loadList("AppDataGlobal_routing-presets", routing);
    EXPECT_EQ(utf8(routing[0]->name), "");
    const auto& presets = routing[0]->presets;
    EXPECT_TRUE(presets[0]->isCompatible(false, false));
    // The first argument admits mid/side use and the second side-chain use. Preset 4 is the
    // mid/side one: allowing side-chain alone does not admit it, while allowing mid/side does.
    EXPECT_FALSE(presets[4]->isCompatible(false, true));
    EXPECT_TRUE(presets[4]->isCompatible(true, false));
    // Presets 6 and 7 use the side-chain, so they behave the other way round.
    for (int i : {6, 7}) {
        EXPECT_FALSE(presets[i]->isCompatible(true, false)) << i;
        EXPECT_TRUE(presets[i]->isCompatible(false, true)) << i;
    }
    for (int i = 0; i < presets.count(); ++i) {
        SCOPED_TRACE(utf8(presets[i]->name));
        std::vector<std::string> keys;
        for (auto* node : presets[i]->entries) keys.push_back(utf8(node->key()));
        std::vector<std::string> expected = {"group-names", "grouping", "in-channel-names",
                                             "in-routing",  "ms-pairs", "out-routing"};
        if (i == 3 || i == 4) expected.push_back("show-all-channels");
        // Presets 6, 7 and 8, the last three of the nine.
        if (i >= 6) {
            expected.push_back("sidechain");
            expected.push_back("sidechain-mute");
        }
        // The keys read from the preset come in key order, so the expected ones are sorted to
        // match after the additions.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
    }
}

// Follows the path a preset takes when it is loaded: the registry's prefix and the entry's key
// give a parameter name, the registry defines that parameter, and the whole preset then passes the
// registry's own checks.
TEST_F(SharedDataTest, EveryPresetEntryGetsAValidInfoThroughItsRegistry) {
    ASSERT_NE(makePlugin(), nullptr);
    auto* collector = inPlugin<CAudioParamCollector>("plugin.param-collector");
    ASSERT_NE(collector, nullptr);
    // Started before any parameter is asked for, so the parameters below are created in a running
    // collector.
    collector->start();
    struct Source {
        const char* resource;
        const char* registry;
    };
    for (const Source& source : {Source{"FactoryROM.cbf", "plugin.param-registry"},
                                 Source{"AppDataLocal_triode-presets", "plugin.param-registry-triode"},
                                 Source{"AppDataLocal_corvane-presets", "plugin.param-registry-corvane"},
                                 Source{"AppDataLocal_eq-presets", "plugin.param-registry-eq"},
                                 Source{"AppDataGlobal_routing-presets", "plugin.param-registry-io"}}) {
        SCOPED_TRACE(source.resource);
        auto* registry = inPlugin<CAudioParamRegistry>(source.registry);
        ASSERT_NE(registry, nullptr);
        COwnedArray<CAudioPresetBank> banks;
        // The factory bank is a resource with one bank and has its own loader, while the others
        // are lists of banks. The new bank is added to the same array, so both cases continue with
        // banks[0].
        if (std::string(source.resource) == "FactoryROM.cbf")
            ASSERT_EQ(takeMessage(banks.addNew()->loadResource(CString(source.resource))), "");
        else
            loadList(source.resource, banks);
        for (const CAudioPreset* preset : banks[0]->presets) {
            // Every preset carries its registry's id.
            CString id, own;
            CAudioParamRegistry::splitPresetName(preset->name, id, own);
            // A preset name has the form id, colon, own name: "QLAP:Dual Mono" splits into "QLAP"
            // and "Dual Mono". The id has to be that of the registry the list is meant for.
            EXPECT_EQ(id, registry->id()) << utf8(preset->name);
            for (auto* node : preset->entries) {
                CString fullName = registry->hierarchyPrefix();
                // The key is appended without a separator, so the prefix has to bring its closing
                // dot: "plugin.modMain." and "oversampling" make "plugin.modMain.oversampling".
                fullName.append(node->key());
                SCOPED_TRACE(utf8(fullName));
                CAudioParam* param = collector->getParam(fullName);
                CAudioParamLockScope scope(nullptr, &collector->controlLock, false);
                // The control lock's scope is handed to the registry and stays in place until the
                // end of this pass of the loop.
                ASSERT_TRUE(registry->defineParam(param, &scope, CAudioParamChangeContext()));
                // The parameter's own lock is taken after the control lock and released before it;
                // info is read while both scopes are open. Code that takes both should keep this
                // order.
                CCriticalSectionLock guard(param->lock);
                EXPECT_TRUE(param->info.valid);
                EXPECT_TRUE(param->info.isStorable);
            }
        }
        // The registry's checks accept every preset whole.
        for (const CAudioPreset* preset : banks[0]->presets)
            EXPECT_EQ(takeMessage(registry->checkPresetEntries(preset->entries, false, true,
                                                               CAudioParamChangeContext(), -1)),
                      "")
                << utf8(preset->name);
    }
}

// A second plug-in instance of the same shared tree, released with the test.
struct Instance {
    // Makes the same empty root that the fixture has, so that a test can put a second "plugin"
    // beside the first over one shared tree.
    Instance() {
        root = new CObject();
        root->initAsRoot();
    }
    // Everything created below root goes with it, so pointers taken from this instance must not be
    // used after this point.
    ~Instance() { CObject::destroyTree(root); }
    CObject* root;
};

// One run through a session: start with the first program, select others, edit one, write the
// bank, read it in a second instance and compare. The later steps depend on the program and values
// that the earlier ones left.
TEST_F(SharedDataTest, ARegistryReadsTheFactoryBankSwitchesProgramsAndRestoresABankItWrote) {
    ASSERT_NE(makePlugin(), nullptr);
    auto* collector = inPlugin<CAudioParamCollector>("plugin.param-collector");
    auto* registry = inPlugin<CAudioParamRegistry>("plugin.param-registry");
    ASSERT_TRUE(collector && registry);
    // The persistent instance name exists before the start, as the process graph makes it.
    collector->getParam(CString("plugin.modMain.instance-name"));
    collector->start();

    // The factory bank is the host's programs; the instance starts with the first one.
    EXPECT_EQ(registry->getPresetCount(), 13);
    EXPECT_EQ(utf8(registry->getPresetName(0)), "zz99:Default");
    EXPECT_EQ(utf8(registry->getPresetName(12)), "zz99:De-Esser");
    EXPECT_EQ(utf8(registry->getCurrentPresetName()), "zz99:Default");
    const std::string compressor = "plugin.modMain.modOrlanCompressor.";
    auto param = [&](const std::string& name) { return collector->getParam(CString(name.c_str())); };
    CAudioParam* threshold = param(compressor + "threshold");
    CAudioParam* punch = param(compressor + "punch");
    CAudioParam* outputGain = param("plugin.modMain.modOutGain.gain");
    // The first program stores eight groups for this parameter. The count is compared again after
    // the next program, which stores one.
    ASSERT_EQ(threshold->values.groupCount(), 8);
    EXPECT_EQ(rowOf(threshold->values, 7), std::vector<double>{-15});
    // The value comes from the program, as the parameter's definition has 1 for its default. That
    // makes it possible to see below that another program resets it.
    EXPECT_EQ(rowOf(punch->values, 3), std::vector<double>{0.7000000000000001});

    // A program with one group of settings and the output gain stage.
    registry->selectPreset(1, nullptr);
    EXPECT_EQ(registry->getCurrentPreset(), 1);
    // The parameter holds the name without the registry id, whereas getPresetName gives it with
    // the id in front.
    EXPECT_EQ(utf8(param("plugin.modMain.preset-name")->getStringValue(0, 0)), "Perky Rap");
    // Selecting a program also takes over its number of groups: eight shrink to one, and no
    // settings of the previous program's other groups remain.
    EXPECT_EQ(threshold->values.groupCount(), 1);
    EXPECT_EQ(rowOf(threshold->values, 0), std::vector<double>{-22});
    // A gain is stored as a factor computed from decibels, about 1.585 for 4 dB, so it is compared
    // with a tolerance; the threshold is stored in decibels and compared exactly.
    EXPECT_NEAR(rowOf(outputGain->values, 0)[0], decibelsOf(4), 1e-12);
    // Punch is not in the program: it returns to its template.
    EXPECT_EQ(rowOf(punch->values, 0), std::vector<double>{1.0});

    // Program 4, changed, goes out in a bank stream with a persistent instance name.
    registry->selectPreset(4, nullptr);
    EXPECT_EQ(rowOf(threshold->values, 0), std::vector<double>{-28});
    // The change goes to the parameter directly, without the collector's queue, and is not
    // followed by a program switch. The bank written next therefore has to pick it up from the
    // current values.
    threshold->applyChange(RealChange(threshold, 0, 0, {-33}).change, nullptr, CAudioParamChangeContext());
    CAudioParam* pairs = param("plugin.modMain.io-params.ms-pairs");
    // Two values starting at element 0 set the first two channels in one change.
    pairs->applyChange(RealChange(pairs, 0, 0, {1, 1}).change, nullptr, CAudioParamChangeContext());
    param("plugin.modMain.instance-name")->setStringValue(0, 0, CString("Drums"), nullptr, nullptr, nullptr);
    CMemoryWriteBuffer stream;
    // Written while program 4 is still selected and edited.
    ASSERT_EQ(takeMessage(registry->acquireBank(false, stream)), "");
    // A capture of the current state serves as the reference for the second instance, since it
    // holds every stored entry and not just the two or three values changed here.
    CAudioPreset written;
    registry->capturePreset(written, false, -1);
    // The instance name is persistent but not storable, so no factory preset has it; a capture
    // made this way has to include it.
    EXPECT_NE(written.entries.find(CString("instance-name")), nullptr);

    // Another instance takes the bank, switches to that program and holds the same values.
    Instance other;
    CObject* plugin = nullptr;
    ASSERT_EQ(takeMessage(other.root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                                  nullptr)),
              "");
    auto* otherCollector =
        dynamic_cast<CAudioParamCollector*>(other.root->findObject(CString("plugin.param-collector")));
    auto* otherRegistry =
        dynamic_cast<CAudioParamRegistry*>(other.root->findObject(CString("plugin.param-registry")));
    ASSERT_TRUE(otherCollector && otherRegistry);
    // The same order as for the first instance: the instance name has to exist before the start.
    otherCollector->getParam(CString("plugin.modMain.instance-name"));
    otherCollector->start();
    // Kept in a variable because the reader below is given a pointer into it.
    const Bytes bytes = contentOf(stream);
    CMemoryReader in(bytes.data(), int(bytes.size()));
    ASSERT_EQ(takeMessage(otherRegistry->activateBank(in, true)), "");
    // The program is selected after the bank has been taken in, so its values come from the new
    // session and not from the factory bank.
    otherRegistry->selectPreset(4, nullptr);
    CAudioPreset restored;
    otherRegistry->capturePreset(restored, false, -1);
    // Equal counts together with a match for each written key mean that the two captures have the
    // same keys, with none added on the way.
    ASSERT_EQ(restored.entries.count(), written.entries.count());
    for (auto* node : written.entries) {
        auto* match = restored.entries.find(node->key());
        ASSERT_NE(match, nullptr) << utf8(node->key());
        EXPECT_TRUE(match->value() == node->value()) << utf8(node->key());
    }
    // The edited value and not the factory's -28, which shows that the edit travelled inside the
    // bank.
    EXPECT_EQ(rowOf(otherCollector->getParam(CString((compressor + "threshold").c_str()))->values, 0),
              std::vector<double>{-33});
    EXPECT_EQ(utf8(otherCollector->getParam(CString("plugin.modMain.instance-name"))->getStringValue(0, 0)),
              "Drums");
    EXPECT_EQ(utf8(otherRegistry->getCurrentPresetName()), "zz99:Drum Slam");
}

// The factory bank exists once for all instances, and a session is that same bank until something
// in it changes. The test follows both states through two instances: shared at first, then
// separate for the one that edits, without any effect on the other or on the factory bank.
TEST_F(SharedDataTest, InstancesShareTheFactoryBankAndASessionCopiesItOnTheFirstChange) {
    ASSERT_NE(makePlugin(), nullptr);
    auto* collector = inPlugin<CAudioParamCollector>("plugin.param-collector");
    auto* registry = inPlugin<CAudioParamRegistry>("plugin.param-registry");
    ASSERT_TRUE(collector && registry);
    collector->getParam(CString("plugin.modMain.instance-name"));
    collector->start();
    // Held by a pointer so that the test can end this instance before its own end.
    auto other = std::make_unique<Instance>();
    CObject* plugin = nullptr;
    ASSERT_EQ(takeMessage(other->root->createChild(plugin, CString("plugin"), CString("plugin"), true,
                                                   nullptr, nullptr)),
              "");
    auto* otherCollector =
        dynamic_cast<CAudioParamCollector*>(other->root->findObject(CString("plugin.param-collector")));
    auto* otherRegistry =
        dynamic_cast<CAudioParamRegistry*>(other->root->findObject(CString("plugin.param-registry")));
    ASSERT_TRUE(otherCollector && otherRegistry);
    otherCollector->getParam(CString("plugin.modMain.instance-name"));
    otherCollector->start();
    // The registry's lock is held during the save, as the caller has to take it. The bytes serve
    // as a fingerprint of the whole session for a later comparison.
    auto sessionStream = [](CAudioParamRegistry* r) {
        CMemoryWriteBuffer out;
        CCriticalSectionLock guard(r->lock);
        EXPECT_EQ(takeMessage(r->saveSessionBank(out)), "");
        return contentOf(out);
    };

    // One factory bank in the process, and both sessions are that bank.
    EXPECT_EQ(CFactoryBankCache::count(), 1);
    // Pointer comparisons: equal contents would not show that the bank is shared.
    EXPECT_EQ(registry->factoryBank(), otherRegistry->factoryBank());
    EXPECT_EQ(registry->sessionBank(), registry->factoryBank());
    EXPECT_EQ(otherRegistry->sessionBank(), registry->factoryBank());
    // Taken before the first instance changes anything, to be compared with the same instance's
    // session after the change.
    const Bytes factorySession = sessionStream(otherRegistry);

    // Edited, renamed and switched away from, program 4 is the first instance's own.
    const std::string compressor = "plugin.modMain.modOrlanCompressor.";
    CAudioParam* threshold = collector->getParam(CString((compressor + "threshold").c_str()));
    registry->selectPreset(4, nullptr);
    // Selecting a program reads the bank and does not count as a change, so the session is still
    // shared.
    EXPECT_TRUE(registry->sharesSessionBank());
    threshold->applyChange(RealChange(threshold, 0, 0, {-33}).change, nullptr, CAudioParamChangeContext());
    registry->renamePreset(4, CString("Mine"), nullptr);
    EXPECT_FALSE(registry->sharesSessionBank());
    // The edit of the threshold so far lives in the parameter. Switching away has to put it into
    // program 4 of the session; its -33 is looked for in the other instance at the end.
    registry->selectPreset(0, nullptr);
    // Renaming replaces the own name and leaves the registry id in front.
    EXPECT_EQ(utf8(registry->getPresetName(4)), "zz99:Mine");
    EXPECT_NE(registry->sessionBank(), registry->factoryBank());

    // The other instance sees none of it.
    EXPECT_TRUE(otherRegistry->sharesSessionBank());
    EXPECT_EQ(utf8(otherRegistry->getPresetName(4)), "zz99:Drum Slam");
    // Byte for byte the same as before the other instance's edits, which covers every preset and
    // not just the renamed one.
    EXPECT_EQ(sessionStream(otherRegistry), factorySession);
    otherRegistry->selectPreset(4, nullptr);
    EXPECT_EQ(rowOf(otherCollector->getParam(CString((compressor + "threshold").c_str()))->values, 0),
              std::vector<double>{-28});
    // The factory bank keeps its name for program 4 although the first instance's session has
    // another one.
    EXPECT_EQ(utf8(registry->factoryBank()->preset(4)->name), "zz99:Drum Slam");

    // A change of the current program alone, saved as the host saves a chunk, goes out edited and
    // comes back edited in the other instance, which then holds a session of its own.
    registry->selectPreset(6, nullptr);
    threshold->applyChange(RealChange(threshold, 0, 0, {-41}).change, nullptr, CAudioParamChangeContext());
    CMemoryWriteBuffer chunk;
    // Program 6 is still the current one and has not been left since the edit, so the writer has
    // to include the current values in the chunk.
    ASSERT_EQ(takeMessage(registry->acquireBank(false, chunk)), "");
    const Bytes bytes = contentOf(chunk);
    CMemoryReader in(bytes.data(), int(bytes.size()));
    ASSERT_EQ(takeMessage(otherRegistry->activateBank(in, true)), "");
    // Taking in a bank that differs from the factory's gives this instance a session of its own.
    EXPECT_FALSE(otherRegistry->sharesSessionBank());
    otherRegistry->selectPreset(6, nullptr);
    EXPECT_EQ(rowOf(otherCollector->getParam(CString((compressor + "threshold").c_str()))->values, 0),
              std::vector<double>{-41});
    // Program 4 was edited before program 6 and left by a switch, so this covers the other way in
    // which an edit reaches the session.
    otherRegistry->selectPreset(4, nullptr);
    EXPECT_EQ(rowOf(otherCollector->getParam(CString((compressor + "threshold").c_str()))->values, 0),
              std::vector<double>{-33});
    EXPECT_EQ(utf8(otherRegistry->getCurrentPresetName()), "zz99:Mine");

    // The bank lives while an instance holds it.
    other.reset();
    // One holder is left, so the cache still counts the bank and its contents can still be read.
    EXPECT_EQ(CFactoryBankCache::count(), 1);
    EXPECT_EQ(utf8(registry->factoryBank()->preset(4)->name), "zz99:Drum Slam");
}

// ---- The process graph ------------------------------------------------------------------------

TEST_F(SharedDataTest, EveryTagOfTheDescriptionIsARegisteredClassTag) {
    // These two tags are allowed in a description without appearing in any of the class tables, so
    // they are put in by hand. The tables end with a row whose tag is null or empty.
    std::set<std::string> registered{"content", "template"};
    for (const CClassTagEntry* rows : {CCoreClassTags::rows(), CAudioClassTags::rows(),
                                       CParamInterfaceClassTags::rows(), CUIClassTags::rows()})
        for (const CClassTagEntry* row = rows; row->tag && *row->tag; ++row) registered.insert(row->tag);
    std::set<std::string> used;
    // A std::function, captured by reference, so that the lambda can call itself. The shared
    // object's own tag is not collected, just those of the objects below it.
    const std::function<void(CObject*)> walk = [&](CObject* object) {
        for (int i = 0; i < object->childCount(); ++i) {
            used.insert(utf8(object->child(i)->tag()));
            walk(object->child(i));
        }
    };
    walk(shared);
    // Collecting into a set first means that an unknown tag is reported once, however often the
    // description uses it.
    for (const std::string& tag : used) EXPECT_TRUE(registered.count(tag)) << tag;
    // The graph's classes are all there.
    for (const char* tag :
         {"audio:process-def", "audio:process-link", "audio:process-bypass-state", "audio:modOutput",
          "audio:modResampler", "audio:modProcessSwitch", "audio:modMeter", "audio:modSpectrum"})
        EXPECT_TRUE(used.count(tag)) << tag;
}

// Code asks for these definitions by fixed path, so moving one into another container or giving it
// another tag would go unnoticed until the process is created.
TEST_F(SharedDataTest, TheDefinitionsThatCodeCreatesByPathAreDirectlyUnderAudio) {
    const std::pair<const char*, const char*> rows[] = {
        {"audio.modMain", "audio:process-def"},
        {"audio.modOutput", "audio:modOutput"},
        {"audio.modUpsamplerInterpolator", "audio:modInterpolator"},
        {"audio.modDownsamplerDecimator", "audio:modDecimator"},
        {"audio.modResamplerFilterSteep", "audio:modProcessSwitch"},
        {"audio.modResamplerFilterSoft", "audio:modProcessSwitch"},
    };
    for (const auto& [path, tag] : rows) {
        auto* def = find<CAudioProcessDefBase>(path);
        if (def) {
            EXPECT_EQ(utf8(def->tag()), tag) << path;
        }
    }
    // The process switches offer the IIR half-band filter and the FIR low-pass.
    for (const char* path : {"audio.modResamplerFilterSteep", "audio.modResamplerFilterSoft"}) {
        CObject* filterSwitch = find<CObject>(path);
        ASSERT_NE(filterSwitch, nullptr);
        // Each item pairs a value of the switch's "index" with a child: 0 selects .mod1 and 1
        // selects .mod2. The paths begin with a dot and are relative to the switch.
        EXPECT_EQ(attribute(filterSwitch, "process-list"), "0:.mod1;1:.mod2");
        auto* iir = dynamic_cast<CAudioProcessDefBase*>(filterSwitch->findObject(CString(".mod1")));
        auto* fir = dynamic_cast<CAudioProcessDefBase*>(filterSwitch->findObject(CString(".mod2")));
        ASSERT_TRUE(iir && fir) << path;
        EXPECT_EQ(utf8(iir->tag()), "audio:modFilterIIR");
        EXPECT_EQ(utf8(fir->tag()), "audio:modFilterFIR");
        // Binds the choice to the linear-phase setting: off is 0 and runs the IIR filter, on is 1
        // and runs the FIR filter. A missing remap gives an empty string here and fails the
        // comparison.
        EXPECT_EQ(remapsOf(*dynamic_cast<CAudioProcessDefBase*>(filterSwitch))["index"],
                  "plugin.modMain.lp-oversampling-enable");
    }
    // The steep and soft switches are built alike and differ in the generator array of their IIR
    // stage.
    EXPECT_EQ(attribute(find<CObject>("audio.modResamplerFilterSteep.mod1"), "gen-array"),
              "shared::audio.fltarray.hbf-steep5");
    EXPECT_EQ(attribute(find<CObject>("audio.modResamplerFilterSoft.mod1"), "gen-array"),
              "shared::audio.fltarray.hbf-soft");
}

// The order of the list is the order of processing, so the pairs have to nest: the mid/side coder
// and decoder enclose the resamplers, and these enclose the compressor and the bypass.
TEST_F(SharedDataTest, TheMainProcessChainsItsChildrenInProcessingOrder) {
    auto* main = find<CAudioProcessDef>("audio.modMain");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isAutoLinks);
    std::vector<std::string> chain, outOfOrder;
    // Splits the children by their flag and keeps the order of the description within each part,
    // so both lists can be compared as they are.
    for (const CAudioProcessDefBase* child : main->childDefs)
        (child->isOutOfOrder ? outOfOrder : chain).push_back(utf8(child->getAttrString(CString("name"))));
    EXPECT_EQ(chain, (std::vector<std::string>{"modInRouter", "modMSEncoder", "modDenormMod", "modUpsampler",
                                               "modMainPre", "modSidechainMute", "modOrlanCompressor",
                                               "modBypass", "modDownsampler", "modMSDecoder",
                                               "modLatencyUniformer", "modOutRouter"}));
    EXPECT_EQ(outOfOrder, (std::vector<std::string>{"modSidechain", "modMeterOut", "modMeterIODiff"}));
    auto* compressor = find<CAudioProcessDef>("audio.modMain.modOrlanCompressor");
    ASSERT_NE(compressor, nullptr);
    // The compressor is stacked but names no stack parameter, and unlike the main process it does
    // not chain its children automatically: its links are written out in the description.
    EXPECT_TRUE(compressor->isStacked);
    EXPECT_TRUE(compressor->stackParam->isEmpty());
    EXPECT_FALSE(compressor->isAutoLinks);
}

// Every path a process binds leads to what it expects: remap targets and stack parameters to
// parameter definitions, the links' ends to children of their container, the bypass states'
// parameters to definitions (or, for a visualisation slot's "-enable", to a meter or spectrum
// process of the container), and the filter modules' "gen-array" to a generator array.
TEST_F(SharedDataTest, EveryPathTheGraphBindsResolves) {
    // Counted over the whole walk and compared at the end, so that the test cannot pass by
    // visiting too little.
    int processes = 0;
    eachProcessDef(find<CObject>("audio"), [&](CAudioProcessDefBase& def) {
        ++processes;
        const std::string name = processNameOf(def);
        SCOPED_TRACE(name);
        // The parameters that the module itself has. A remap is meaningful just for one of these
        // or for the stack parameter.
        std::set<std::string> allocated;
        for (auto it = def.paramAllocs.begin(); it != def.paramAllocs.end(); ++it)
            allocated.insert(utf8(it->value()->paramName()));
        const std::map<std::string, std::string> remaps = remapsOf(def);
        for (const auto& [from, to] : remaps) {
            // The target has to be a defined parameter, since the module will read its values from
            // there.
            EXPECT_NE(definitionAt(to), nullptr) << from << " -> " << to;
            const std::string stacked =
                utf8(CAudioProcessDefBase::resolvePath(*def.stackParam, CString(name.c_str())));
            EXPECT_TRUE(allocated.count(from) || stacked == name + "." + from)
                << from << " is not the module's";
        }
        if (!def.stackParam->isEmpty()) {
            // A stack parameter can be one of the process's own names and be remapped in turn. If
            // the resolved path lies below the process, the part behind the name and its dot is
            // looked up among the remaps, and the target is used where there is one.
            std::string stack =
                utf8(CAudioProcessDefBase::resolvePath(*def.stackParam, CString(name.c_str())));
            if (stack.rfind(name + ".", 0) == 0) {
                auto remapped = remaps.find(stack.substr(name.size() + 1));
                if (remapped != remaps.end()) stack = remapped->second;
            }
            EXPECT_NE(definitionAt(stack), nullptr) << "stack parameter " << stack;
        }
        if (def.tag() == "audio:modFilterIIR" || def.tag() == "audio:modFilterFIR") {
            CAudioFilterGenArray* array = nullptr;
            // The attribute holds a path; the object it leads to is returned through array, which
            // stays null on failure and is tested before use.
            EXPECT_EQ(takeMessage(def.findObjectByAttr(array, CString("gen-array"), true)), "");
            if (array) {
                EXPECT_GT(array->items().count(), 0);
            }
        }
        auto* container = dynamic_cast<CAudioProcessDef*>(&def);
        // The rest concerns links and bypass states, which containers alone have. Leaving the
        // lambda here does not stop the walk.
        if (!container) return;
        std::map<std::string, const CAudioProcessDefBase*> children;
        for (const CAudioProcessDefBase* child : container->childDefs)
            children[utf8(child->getAttrString(CString("name")))] = child;
        for (CObject* link : childrenTagged(container, "audio:process-link")) {
            for (const char* end : {"src", "dst"}) {
                const std::string text = attribute(link, end);
                // An end is a process name, optionally followed by "/" and a port: "modBypass/1"
                // would give "modBypass" and "1". Without a slash find returns npos and the whole
                // text is the name. "*" is accepted besides the children's names.
                const std::string process = text.substr(0, text.find('/'));
                EXPECT_TRUE(process == "*" || children.count(process)) << end << " " << text;
                if (text.find('/') != std::string::npos) {
                    const std::string port = text.substr(text.find('/') + 1);
                    EXPECT_TRUE(port == "0" || port == "1") << end << " " << text;
                }
            }
        }
        for (CObject* state : childrenTagged(container, "audio:process-bypass-state")) {
            const std::string param = utf8(CAudioProcessDefBase::resolvePath(
                state->getAttrString(CString("param")), CString(name.c_str())));
            const std::string suffix = "-enable";
            // Cuts the container's name with its dot from the front and "-enable" from the back:
            // in "plugin.modMain", "plugin.modMain.modMeterOut-enable" gives "modMeterOut". This
            // takes for granted that a parameter with that ending lies below the container. Other
            // parameters give an empty stem, which no child has for a name.
            const std::string stem =
                param.size() > suffix.size() && param.substr(param.size() - suffix.size()) == suffix
                    ? param.substr(name.size() + 1, param.size() - name.size() - 1 - suffix.size())
                    : std::string();
            // The stem decides the case. "modMeterOut" is a child, so the state belongs to a
            // visualisation; "plugin.modMain.bypass-enable" gives "bypass", which is no child, so
            // an ordinary definition is required instead.
            auto viz = children.find(stem);
            if (viz != children.end()) {
                EXPECT_TRUE(viz->second->tag() == "audio:modMeter" ||
                            viz->second->tag() == "audio:modSpectrum")
                    << param;
                // The state's name has to begin with this text, so that visualisation states can
                // be recognised by name as well.
                EXPECT_EQ(utf8(state->getAttrString(CString("name"))).rfind("process-bypass-state-viz", 0),
                          0u);
            } else {
                EXPECT_NE(definitionAt(param), nullptr) << "bypass state on " << param;
            }
        }
    });
    // An exact number, so adding or removing a process definition in the description means
    // changing it here.
    EXPECT_EQ(processes, 39);
    EXPECT_NE(find<CAudioParamDef>("audio.param-enable-viz"), nullptr);
}

// A module parameter reads its own definition or the definition of the run-time parameter it is
// bound to (its remap target, or a definition of the same name below the process's own). The FIR
// low-pass stages are the one exception: their "count" and "index" have no storage and fall back
// to one filter of item 0.
TEST_F(SharedDataTest, EveryParameterAllocationHasALocalOrGlobalDefinition) {
    const std::set<std::string> undefined{
        "audio.modResamplerFilterSteep.mod2.count", "audio.modResamplerFilterSteep.mod2.index",
        "audio.modResamplerFilterSoft.mod2.count", "audio.modResamplerFilterSoft.mod2.index"};
    // A total over all processes, compared with a lower bound at the end to show that the walk
    // found the allocations.
    int allocations = 0;
    eachProcessDef(find<CObject>("audio"), [&](CAudioProcessDefBase& def) {
        const std::map<std::string, std::string> remaps = remapsOf(def);
        // An ordered set, so that the keys come out in ascending order below, whatever the order
        // of the allocations.
        std::set<int32_t> keys;
        for (auto it = def.paramAllocs.begin(); it != def.paramAllocs.end(); ++it) {
            ++allocations;
            const CAudioParamAllocDef* alloc = it->value();
            const std::string paramName = utf8(alloc->paramName());
            const std::string where = utf8(def.fullName()) + "." + paramName;
            keys.insert(alloc->index());
            const CAudioParamDef* local = alloc->paramDef;
            if (local) {
                // A module's own definition has to be its direct child. If it belonged to another
                // process, two modules would depend on one definition without any remap saying so.
                EXPECT_EQ(local->parent(), &def) << where << ": a module's own definition is its child";
                EXPECT_FALSE(local->info().isGlobal) << where;
            }
            auto remapped = remaps.find(paramName);
            // The remap target takes the place of the process's own name: with a remap the
            // definition is looked for there and nowhere else, without one at the process's name
            // followed by the parameter's.
            const CAudioParamDef* global = remapped != remaps.end()
                                               ? definitionAt(remapped->second)
                                               : definitionAt(processNameOf(def) + "." + paramName);
            // Works in both directions: a parameter without any definition has to be in the list
            // of exceptions, and one in the list must really have none, so a stale exception fails
            // too.
            EXPECT_EQ(!(local || global), undefined.count(where) == 1) << where;
        }
        // Allocation keys are the module's parameter keys 0, 1, ... in order.
        int32_t expected = 0;
        // Compares the sorted keys with a running count. Keys 0, 1, 3 would fail at the third,
        // where 3 meets an expected 2.
        for (int32_t key : keys) EXPECT_EQ(key, expected++) << utf8(def.fullName());
    });
    EXPECT_GT(allocations, 100);
}

// Parameters choose a filter by its index in these arrays, so a gap or a swapped item would
// silently select another filter.
TEST_F(SharedDataTest, EveryGeneratorArrayIsNumberedFromZeroAndNamesGenerators) {
    int arrays = 0;
    const std::function<void(CObject*)> walk = [&](CObject* object) {
        if (auto* array = dynamic_cast<CAudioFilterGenArray*>(object)) {
            ++arrays;
            SCOPED_TRACE(utf8(array->fullName()));
            // Each child has to have become an item; one of another type or one that was not taken
            // up makes the counts differ.
            EXPECT_EQ(array->items().count(), array->childCount());
            for (int i = 0; i < array->childCount(); ++i) {
                auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(array->child(i));
                ASSERT_NE(item, nullptr);
                // The item's own number has to equal its position, which is also what getItemGen
                // relies on in the comparison below.
                EXPECT_EQ(item->index(), i);
                EXPECT_NE(item->generator(), nullptr);
                EXPECT_EQ(array->getItemGen(i), item->generator());
            }
        }
        for (int i = 0; i < object->childCount(); ++i) walk(object->child(i));
    };
    walk(shared);
    // The same five arrays as in the table that follows, so a new one has to be added to both.
    EXPECT_EQ(arrays, 5);
    // Four of the sizes equal the state counts of the enumerations of the same kind in the
    // converter test: 6 for the standard filters, 7 and 4 for the half-band filters and 9 for the
    // key filters. An enumeration and its array have to grow together, as an index into one is an
    // index into the other.
    const std::pair<const char*, int> sizes[] = {{"audio.fltarray.std", 6},
                                                 {"audio.fltarray.firlp", 1},
                                                 {"audio.fltarray.hbf-steep5", 7},
                                                 {"audio.fltarray.hbf-soft", 4},
                                                 {"audio.keyfilters", 9}};
    for (const auto& [path, size] : sizes)
        if (auto* array = find<CAudioFilterGenArray>(path)) {
            EXPECT_EQ(array->items().count(), size) << path;
        }
}

// A child without "bypass-state-id" belongs to state 0 of its container, which in this description
// is a visualisation or vintage state: every child says which state removes it, -1 for none, and
// every id that a child or link names is a state of the container.
TEST_F(SharedDataTest, EveryChildAndLinkNamesABypassStateOfItsContainerOrNone) {
    int containers = 0;
    eachProcessDef(find<CObject>("audio"), [&](CAudioProcessDefBase& def) {
        auto* container = dynamic_cast<CAudioProcessDef*>(&def);
        if (!container) return;
        ++containers;
        SCOPED_TRACE(utf8(container->fullName()));
        // All states are collected first, because the children and links tested below refer to
        // them by id.
        std::set<int32_t> states;
        for (CObject* state : childrenTagged(container, "audio:process-bypass-state")) {
            ASSERT_TRUE(state->hasAttr(CString("id")));
            // insert reports through second whether the id was new, so a repeated id fails at its
            // second use.
            EXPECT_TRUE(states.insert(state->getAttrInt(CString("id"))).second) << "id given twice";
            EXPECT_EQ(attribute(state, "value"), "1.0");
        }
        for (const CAudioProcessDefBase* child : container->childDefs) {
            const std::string name = utf8(child->getAttrString(CString("name")));
            // The attribute itself is required, even for -1, because leaving it out means state 0
            // and not none.
            EXPECT_TRUE(child->hasAttr(CString("bypass-state-id"))) << name;
            // A non-negative id has to be one of the container's states; of the negative ones just
            // -1 is accepted.
            if (child->bypassStateId >= 0)
                EXPECT_TRUE(states.count(child->bypassStateId)) << name;
            else
                EXPECT_EQ(child->bypassStateId, -1) << name;
        }
        for (CObject* link : childrenTagged(container, "audio:process-link")) {
            const std::string ids = attribute(link, "bypass-state-id");
            // For a link, unlike for a child, leaving out the attribute is allowed and means that
            // no state is named.
            if (ids.empty()) continue;
            for (size_t at = 0; at < ids.size();) {
                // A link may name several states, separated by spaces. For "0 2" the first pass
                // takes "0" and moves to position 2, and the second finds no further space and
                // takes the rest, "2". Repeated spaces give an empty piece, which is skipped
                // before stoi could throw on it.
                size_t end = ids.find(' ', at);
                if (end == std::string::npos) end = ids.size();
                if (end > at) {
                    EXPECT_TRUE(states.count(std::stoi(ids.substr(at, end - at))))
                        << attribute(link, "src") << " -> " << attribute(link, "dst");
                }
                at = end + 1;
            }
        }
    });
    // The main process and the compressor inside it. A further container would have to be added to
    // this number.
    EXPECT_EQ(containers, 2);
}

} // namespace
