// Runs the built orlan-presets tool on preset sources written here, against the product's compiled
// shared description: what a bank and a list hold, and the source errors that stop the build.
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tml;

namespace {

// The converted string is kept in a local because chars8 points into it, and it must outlive the
// copy made on the next line.
std::string utf8(const CString& text) {
    const CString bytes = text.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

// Turns a call's error result into text, empty on success. Comparing that with "" lets a failing
// check print the reason instead of a pointer.
std::string message(CErrorList* error) {
    CString text;
    CErrorList::takeText(error, text, false);
    return utf8(text);
}

// Each test works in its own temporary directory, which holds the source, the tool's error output
// and its result. run fills it, and readOutput then loads the result through the product's own
// bank classes, so the file is checked as the product would read it.
class OrlanPresetsTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlan-presets-test-XXXXXX";
        // mkdtemp has filled in the X characters of the array in place; m_dir is set only once the
        // directory exists.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    struct Result {
        // The tool's exit code, or -1 if the command did not end by a normal exit.
        int status;
        std::string err;
    };
    // Writes the source and runs the tool on it; the output file is m_dir/out.
    Result run(const std::string& source) {
        const std::string sourcePath = m_dir + "/source.presets";
        // The temporary stream is closed at the end of the statement, so the tool finds the
        // complete source on disk.
        std::ofstream(sourcePath, std::ios::binary) << source;
        const std::string err = m_dir + "/stderr";
        // ORLAN_PRESETS_TOOL and ORLAN_SHARED_DATA are string macros that have to be set when this
        // test is compiled. The redirection empties the error file on each run, so a result never
        // holds messages from an earlier one.
        const std::string command = std::string(ORLAN_PRESETS_TOOL) + " '" + ORLAN_SHARED_DATA + "' '" +
                                    sourcePath + "' '" + output() + "' 2>" + err;
        const int status = std::system(command.c_str());
        std::ifstream in(err, std::ios::binary);
        // std::system returns a wait status, not the exit code: an exit with 1 typically reads as
        // 256 until WEXITSTATUS extracts it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }
    std::string output() const { return m_dir + "/out"; }

    // Reads the output's banks: one bank ("abnk") or a list ("alst").
    void readOutput(bool list, COwnedArray<CAudioPresetBank>& banks) {
        // An ASSERT in a helper returns from the helper alone and the calling test goes on, so
        // callers assert the bank count before they index the array.
        CFileReader file;
        ASSERT_EQ(message(file.open(CString(output().c_str()), 0)), "");
        if (list) {
            ASSERT_EQ(message(CAudioPresetBank::loadListBlock(file, banks)), "");
        } else {
            CAudioPresetBank* bank = new CAudioPresetBank();
            // The bank goes into the array before it is loaded, so an early return from the ASSERT
            // below does not lose the only pointer to it.
            banks.add(bank);
            ASSERT_EQ(message(bank->loadBlock(file)), "");
        }
    }

    std::string m_dir;
};

// An entry's stored form: its definition name and its groups of values.
struct Stored {
    std::string definition;
    std::vector<std::vector<double>> groups;
};

// Decodes an entry in the order in which it is stored: first the definition name, then the groups
// of values. The format is not taken from the entry, so the caller has to pass the one that fits
// the parameter.
Stored storedOf(const CMemoryBlock& entry, const CAudioParamFormat& format) {
    Stored out;
    CMemoryReader reader(entry.data(), entry.size());
    CString name;
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(message(reader.readString(name)), "");
    out.definition = utf8(name);
    CAudioParamStorage storage;
    // The format has to be in place before load, which gets no other word on how to read the
    // bytes.
    storage.setFormat(format);
    EXPECT_EQ(message(storage.load(reader)), "");
    for (int g = 0; g < storage.groupCount(); ++g) {
        const double* row = storage.row(g);
        // A row is one run of numbers, elementSize of them for each element; with the size of 1
        // used here there is one number per element.
        out.groups.emplace_back(row, row + storage.elementCount(g) * format.elementSize);
    }
    return out;
}

// Describes real numbers with one value per element. singleGroup is set for parameters that have
// just one group, such as oversampling and ms-pairs.
CAudioParamFormat realFormat(bool singleGroup = false) {
    CAudioParamFormat format;
    format.elementSize = 1;
    format.dataType = CAudioParamFormat::kReal;
    format.isSingleGroup = singleGroup;
    return format;
}

TEST_F(OrlanPresetsTool, ABankHoldsExactlyTheListedEntriesInTheStoredFormOfTheirParameters) {
    // The source covers the ways to write values: "* 3" repeats one value for three groups, a
    // semicolon starts a new group, a comma separates elements within a group, and "2.5k" stands
    // for 2500.
    const Result result = run("# a comment\n"
                              "form bank\n"
                              "registry plugin.param-registry\n"
                              "bank Test Bank\n"
                              "\n"
                              "preset zz99:First\n"
                              "  oversampling = 3\n"
                              "  modOrlanCompressor.threshold * 3 = -20\n"
                              "  modOrlanCompressor.ratio = 4:1;2:1\n"
                              "preset zz99:Second\n"
                              "  modOrlanCompressor.eq-params.freq = 100,2.5k\n");
    ASSERT_EQ(result.status, 0) << result.err;
    COwnedArray<CAudioPresetBank> banks;
    readOutput(false, banks);
    ASSERT_EQ(banks.count(), 1);
    const CAudioPresetBank& bank = *banks[0];
    EXPECT_EQ(utf8(bank.name), "Test Bank");
    ASSERT_EQ(bank.presets.count(), 2);

    const CAudioPreset& first = *bank.presets[0];
    EXPECT_EQ(utf8(first.name), "zz99:First");
    // Only the listed entries, although the instance has more stored parameters.
    std::vector<std::string> keys;
    for (auto it = first.entries.begin(); it != first.entries.end(); ++it) keys.push_back(utf8(it->key()));
    // The keys come out in sorted order, not in that of the source, where oversampling stands
    // first.
    EXPECT_EQ(keys, (std::vector<std::string>{"modOrlanCompressor.ratio", "modOrlanCompressor.threshold",
                                              "oversampling"}));
    const Stored threshold =
        storedOf(first.entries.find(CString("modOrlanCompressor.threshold"))->value(), realFormat());
    // The key is relative to the instance, while the stored definition name is the full path with
    // "audio.modMain." in front.
    EXPECT_EQ(threshold.definition, "audio.modMain.modOrlanCompressor.threshold");
    EXPECT_EQ(threshold.groups, (std::vector<std::vector<double>>{{-20}, {-20}, {-20}}));
    const Stored ratio =
        storedOf(first.entries.find(CString("modOrlanCompressor.ratio"))->value(), realFormat());
    // Ratios are stored as their inverse: 4:1 becomes 0.25 and 2:1 becomes 0.5, one group each
    // because of the semicolon.
    EXPECT_EQ(ratio.groups, (std::vector<std::vector<double>>{{0.25}, {0.5}}));
    const Stored oversampling =
        storedOf(first.entries.find(CString("oversampling"))->value(), realFormat(true));
    EXPECT_EQ(oversampling.definition, "audio.modMain.oversampling");
    EXPECT_EQ(oversampling.groups, (std::vector<std::vector<double>>{{3}}));

    const CAudioPreset& second = *bank.presets[1];
    // Nothing carries over from the preset before: the second one has only the entry written under
    // it.
    EXPECT_EQ(second.entries.count(), 1);
    const Stored freq =
        storedOf(second.entries.find(CString("modOrlanCompressor.eq-params.freq"))->value(), realFormat());
    // One group of two elements, in contrast to the two groups of one that the semicolon gave the
    // ratio.
    EXPECT_EQ(freq.groups, (std::vector<std::vector<double>>{{100, 2500}}));
}

TEST_F(OrlanPresetsTool, AListHoldsEveryBankOfItsRegistry) {
    // The first bank line has no name and the second bank has no presets; both must still reach
    // the file. Presets of this registry start with QLAP, a prefix the next test shows to be
    // refused for plugin.param-registry.
    const Result result = run("form list\n"
                              "registry plugin.param-registry-io\n"
                              "bank\n"
                              "preset QLAP:Pairs\n"
                              "  ms-pairs = 1,1\n"
                              "  group-names = A,B\n"
                              "bank Second\n");
    ASSERT_EQ(result.status, 0) << result.err;
    COwnedArray<CAudioPresetBank> banks;
    readOutput(true, banks);
    ASSERT_EQ(banks.count(), 2);
    EXPECT_EQ(utf8(banks[0]->name), "");
    ASSERT_EQ(banks[0]->presets.count(), 1);
    const CAudioPreset& preset = *banks[0]->presets[0];
    EXPECT_EQ(utf8(preset.name), "QLAP:Pairs");
    EXPECT_EQ(preset.entries.count(), 2);
    EXPECT_EQ(storedOf(preset.entries.find(CString("ms-pairs"))->value(), realFormat(true)).groups,
              (std::vector<std::vector<double>>{{1, 1}}));
    EXPECT_TRUE(
        preset.isEntryActive(preset.entries.find(CString("ms-pairs"))->value(), CAudioPreset::kMidSide));
    EXPECT_EQ(banks[1]->presets.count(), 0);
}

TEST_F(OrlanPresetsTool, SourceErrorsStopTheBuildAtTheirLine) {
    const std::string head = "form bank\nregistry plugin.param-registry\nbank B\npreset zz99:P\n";
    struct Case {
        std::string source;
        std::string error;
        int status;
    };
    const std::vector<Case> cases = {
        {head + "  modOrlanCompressor.nothing = 1\n",
         ":5: 'plugin.modMain.modOrlanCompressor.nothing' has no definition", 1},
        {head + "  modOrlanCompressor.resgain = 1\n",
         ":5: 'modOrlanCompressor.resgain' is not stored with presets", 1},
        {head + "  modOrlanCompressor.threshold = 10\n",
         ":5: value 10 of 'modOrlanCompressor.threshold' lies outside its range -54 to 0", 1},
        {head + "  oversampling * 2 = 1\n", ":5: 'oversampling' has one group", 1},
        {head + "  modOrlanCompressor.ratio = 2:1:1\n", ":5: values of 'modOrlanCompressor.ratio': ", 1},
        {head + "  oversampling = 1\n  oversampling = 2\n",
         ":6: entry 'oversampling' stands twice in the preset", 1},
        {"form bank\nregistry plugin.param-registry\nbank B\npreset QLAP:P\n",
         ":4: preset 'QLAP:P' is not named for the registry's id 'zz99'", 1},
        {"form bank\nregistry plugin.audio-env\nbank B\npreset zz99:P\n",
         ":2: 'plugin.audio-env' is not a parameter registry of the instance", 1},
        {"form bank\nregistry plugin.param-registry\nbank A\nbank B\n",
         ":4: a bank file holds exactly one bank", 1},
        {"form bank\nbank B\npreset zz99:P\n", ":3: a preset before the registry", 1},
        {"registry plugin.param-registry\nbogus\n", ":2: unknown statement 'bogus'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // All cases share one directory, so the output is removed first; a file found afterwards
        // can then only come from this run.
        std::filesystem::remove(output());
        const Result result = run(c.source);
        EXPECT_EQ(result.status, c.status);
        // The expected text starts at the colon before the line number, so the source path in
        // front of it does not matter.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // A refused source must leave no file behind, not even a partial one that a later build
        // step could pick up.
        EXPECT_FALSE(std::filesystem::exists(output()));
    }
}

} // namespace
