// The parameter info record: a new info, copies that own their names, rows and items, the info
// stream (which arrives from the other side of the message interface and is checked like every
// stored form), and the parsers of a definition's range and default texts.
#include "ParameterTestSupport.h"

#include "Audio/CAudioParamInfo.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace tml;
using namespace tml::audiotest;

// Valid is a separate flag, so a new info is marked unusable by that flag as well as by its empty
// arrays, and code that fills one in has to set it on purpose.
TEST(AudioParamInfo, ANewInfoIsEmptyAndInvalid) {
    CAudioParamInfo info;
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.format.revision, 0);
    EXPECT_EQ(info.converters.count(), 0);
    EXPECT_EQ(info.minimumValues.count(), 0);
    EXPECT_EQ(info.defaultRows.count(), 0);
    EXPECT_EQ(info.data.count(), 0);
}

TEST(AudioParamInfo, ACopyOwnsItsRowsAndItemsAndSharesTheConverters) {
    auto info = std::make_unique<CAudioParamInfo>();
    info->valid = true;
    info->format = formatOf(1, 1, 4);
    info->isStorable = true;
    info->name = "shared::audio.modMain.preset-name";
    info->converterNames.add(CString("shared::audio.paramcvt.text"));
    // A made-up address is enough because the test compares the pointer and does not follow it. It
    // also guards ownership: when the source is destroyed below, an info that deleted its
    // converters would try to free address 0x80.
    CAudioParamConverter* const converter = reinterpret_cast<CAudioParamConverter*>(uintptr_t(0x80));
    info->converters.add(converter);
    info->minimumValues.add(0);
    info->maximumValues.add(8388608.0);
    // Items 3 and 7, named by the default row.
    for (int i = 1; i <= 7; ++i) info->data.addString(CString(("text " + std::to_string(i)).c_str()));
    // Removing five of the seven items leaves a pool with gaps, items 3 and 7. The rows refer to
    // items by number, so a copy that renumbered them to 1 and 2 would break both references.
    for (int i : {1, 2, 4, 5, 6}) info->data.removeItem(i);
    CAudioParamValueArray* row = info->defaultRows.addNew();
    row->add(3);
    row->add(7);

    CAudioParamInfo copy(*info);
    // The source is destroyed before the checks, so a copy that merely pointed at its names, rows
    // or items would now be reading freed memory.
    info.reset();
    EXPECT_TRUE(copy.valid);
    EXPECT_EQ(copy.format, formatOf(1, 1, 4));
    EXPECT_TRUE(copy.isStorable);
    EXPECT_EQ(utf8(copy.name), "shared::audio.modMain.preset-name");
    EXPECT_EQ(utf8(*copy.converterNames[0]), "shared::audio.paramcvt.text");
    EXPECT_EQ(copy.converters[0], converter);
    EXPECT_EQ(copy.maximumValues[0], 8388608.0);
    ASSERT_EQ(copy.defaultRows.count(), 1);
    // The stored value is a double that names an item: 3 is read from row 0, cast to an integer
    // and looked up in the copy's own pool, which must still know it as 3.
    EXPECT_EQ(utf8(copy.data.getString(int32_t((*copy.defaultRows[0])[0]))), "text 3");
    EXPECT_EQ(utf8(copy.data.getString(int32_t((*copy.defaultRows[0])[1]))), "text 7");
    // The copy also takes over the numbering. Three of the lower numbers would be enough for its
    // items, yet the next one gets 8, one past the highest in use, and the free numbers 1, 2, 4, 5
    // and 6 stay free.
    EXPECT_EQ(copy.data.addString(CString("next")), 8);

    // Assigning replaces every field.
    CAudioParamInfo other;
    // The target starts with two rows of its own. After the assignment it must hold the one row of
    // the source; appending would give three.
    other.defaultRows.addNew()->add(1);
    other.defaultRows.addNew()->add(2);
    other = copy;
    EXPECT_EQ(other.defaultRows.count(), 1);
    // The three items are 3, 7 and the "next" added to the copy as 8.
    EXPECT_EQ(other.data.count(), 3);
}

namespace {

using Doubles = std::vector<double>;

Doubles doublesOf(const CArray<double>& values) {
    return Doubles(values.begin(), values.end());
}

// Loads an info from bytes in memory and returns the message of the result, which is empty on
// success. The reader is local, so a temporary passed as the bytes outlives it.
std::string loadInfo(CAudioParamInfo& info, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    return takeMessage(info.load(in));
}

// Copies the rows out into plain vectors, so that two infos are compared by the numbers in their
// rows and not by the addresses of the row arrays.
std::vector<Doubles> infoRowsOf(const CAudioParamInfo& info) {
    std::vector<Doubles> rows;
    for (const CAudioParamValueArray* row : info.defaultRows) rows.emplace_back(row->begin(), row->end());
    return rows;
}

// An info of the format with the named converters of the fixture, ready for the parsers.
CAudioParamInfo parserInfo(int32_t elementSize, int32_t dataType,
                           std::initializer_list<const char*> converters) {
    CAudioParamInfo info;
    info.format = formatOf(elementSize, dataType);
    for (const char* name : converters) info.converterNames.add(CString(name));
    // The names have to be resolved before a parser runs, since the parsers read their tokens
    // through the converters. EXPECT is used because the fatal ASSERT macros cannot stand in a
    // function that returns a value.
    EXPECT_EQ(takeMessage(info.parseConverterNames()), "");
    return info;
}

// The head of an info stream up to the components: valid, flags, names, the format.
ByteWriter streamHead(int32_t elementSize, int32_t dataType) {
    // The caller appends the rest: for each component a converter name and its range, minimum
    // first, then the row count and the defaults. The damaged streams below are built this way,
    // each going wrong at one chosen point after a good beginning or in the format itself.
    ByteWriter w;
    w.i32s({1, 1, 1, 0, 0, 0}).str("Ratio").str("audio.ratio").str("").i32s({elementSize, dataType, 0, 0, 3});
    return w;
}

} // namespace

TEST_F(ParameterTest, TheInfoStreamCarriesEveryFieldAndResolvesConverters) {
    CAudioParamInfo band = definition("band");
    band.valid = true;
    band.format.revision = 7;
    band.visualName = "Band";
    // The bytes are kept for two uses: as the input of the load, and as the reference for what the
    // loaded info writes out again.
    const Bytes bytes = streamOf(band);

    CAudioParamInfo received;
    // The receiver already holds a row and an item, so a load that added to the old contents
    // instead of replacing them would show up in the row comparison and in the item count of 0.
    received.defaultRows.addNew()->add(42);
    received.data.addString(CString("stale"));
    ASSERT_EQ(loadInfo(received, bytes), "");
    EXPECT_TRUE(received.valid);
    EXPECT_EQ(received.format, band.format);
    EXPECT_TRUE(received.format.isSingleGroup);
    EXPECT_EQ(utf8(received.visualName), "Band");
    EXPECT_EQ(utf8(received.name), "audio.band");
    ASSERT_EQ(received.converters.count(), 3);
    // The stream carries names, not pointers. The receiver looks each name up and must arrive at
    // the very converter the fixture holds, hence the comparison of addresses.
    EXPECT_EQ(received.converters[1], &converter("gain"));
    EXPECT_EQ(utf8(*received.converterNames[2]), "audio.paramcvt.bw");
    EXPECT_EQ(infoRowsOf(received), infoRowsOf(band));
    EXPECT_EQ(received.data.count(), 0);
    // Writing the received info again must give the same bytes, which covers streamed fields that
    // have no check of their own here.
    EXPECT_EQ(streamOf(received), bytes);

    // Flags and names travel as they are.
    CAudioParamInfo persistent = definition("persistent");
    persistent.valid = true;
    CAudioParamInfo other;
    ASSERT_EQ(loadInfo(other, streamOf(persistent)), "");
    EXPECT_TRUE(other.isPersistent && other.isGlobal && other.isDiscrete == persistent.isDiscrete);
    EXPECT_FALSE(other.isStorable);
    EXPECT_EQ(utf8(other.registryName), "audio.registry");
}

TEST_F(ParameterTest, DataTypedDefaultsTravelWithOneItemPerValue) {
    CAudioParamInfo names = definition("channel-names");
    names.valid = true;
    // Both defaults name item 2.
    (*names.defaultRows[0])[0] = 2;
    // Row 0 now names item 2 twice, and the new row holds 1.4, which is taken as item 1. The three
    // values are "R", "R" and "L".
    names.defaultRows.addNew()->add(1.4);
    const Bytes bytes = streamOf(names);

    CAudioParamInfo received;
    ASSERT_EQ(loadInfo(received, bytes), "");
    // Writing gives each value an item of its own, numbered in row order: the two references to
    // item 2 become items 1 and 2, and 1.4 becomes item 3. The receiver thus holds two separate
    // items with the text "R", and no fractional reference survives.
    EXPECT_EQ(infoRowsOf(received), (std::vector<Doubles>{{1, 2}, {3}}));
    EXPECT_EQ(received.data.count(), 3);
    EXPECT_EQ(utf8(received.data.getString(1)), "R");
    EXPECT_EQ(utf8(received.data.getString(2)), "R");
    EXPECT_EQ(utf8(received.data.getString(3)), "L");
    EXPECT_EQ(doublesOf(received.maximumValues), (Doubles{8388608.0}));

    CAudioParamInfo blobs = definition("blobs");
    blobs.valid = true;
    // The same receiver is used again, so its string rows and items must give way to the raw ones,
    // and the item numbers start again at 1.
    ASSERT_EQ(loadInfo(received, streamOf(blobs)), "");
    EXPECT_EQ(received.format.dataType, CAudioParamFormat::kRaw);
    EXPECT_EQ(infoRowsOf(received), (std::vector<Doubles>{{1}, {2}}));
    EXPECT_EQ(received.data.getItem(2)->getType(), CAudioParamFormat::kRaw);
}

TEST_F(ParameterTest, AnInvalidInfoIsFourZeroBytesAndClearsOnlyTheValidFlag) {
    // The fixture's definitions come with the valid flag unset; the tests that want a full stream
    // set it themselves first.
    const CAudioParamInfo invalid = definition("release");
    EXPECT_EQ(streamOf(invalid), (Bytes{0, 0, 0, 0}));

    CAudioParamInfo received = definition("ratio");
    received.valid = true;
    // Four bytes are the whole stream of an invalid info. A leading 0 ends the load at once, so
    // there is nothing to replace the name and the rows with, and they stay.
    ASSERT_EQ(loadInfo(received, Bytes{0, 0, 0, 0}), "");
    EXPECT_FALSE(received.valid);
    EXPECT_EQ(utf8(received.name), "audio.ratio");
    EXPECT_EQ(infoRowsOf(received), (std::vector<Doubles>{{0.25}, {0.5}}));

    received.valid = true;
    // The leading number is both flag and version: 0 means invalid, 1 starts a full info, and
    // other numbers such as 2 or -1 are refused. A refusal leaves the valid flag as it was, unlike
    // the 0 above.
    EXPECT_EQ(loadInfo(received, ByteWriter().i32(2)), "Unsupported data set version 2.");
    EXPECT_EQ(loadInfo(received, ByteWriter().i32(-1)), "Unsupported data set version -1.");
    EXPECT_TRUE(received.valid);
}

TEST_F(ParameterTest, ADamagedInfoStreamFailsAndChangesNothing) {
    CAudioParamInfo target = definition("ratio");
    target.valid = true;
    // The target's own stream serves as its fingerprint: after a failed load it must write exactly
    // these bytes again.
    const Bytes before = streamOf(target);
    const char* ratio = "audio.paramcvt.ratio2";
    const char* text = "audio.paramcvt.text";
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Counts are checked against the bytes left before they are used. For the huge element, one
    // converter name of 21 letters with its 4-byte length and two 8-byte numbers make the 41 bytes
    // reported. Four rows need at least 4 bytes each for their value counts, 16 in total, so 12
    // remaining bytes are refused.
    const struct {
        const char* what;
        Bytes bytes;
        const char* message; // the start of the message
    } cases[] = {
        {"no element", streamHead(0, 0).i32(0), "Invalid parameter format (element size 0, data type 0)."},
        {"unknown type", streamHead(1, 3), "Invalid parameter format (element size 1, data type 3)."},
        {"string pair", streamHead(2, 1), "Invalid parameter format (element size 2, data type 1)."},
        {"huge element", streamHead(100000000, 0).str(ratio).f64s({1, 2}),
         "Invalid element size 100000000 (41 bytes left)."},
        {"nan range", streamHead(1, 0).str(ratio).f64s({nan, 0.05}).i32(0),
         "The range of component 0 is not a number."},
        {"unknown converter", streamHead(1, 0).str("audio.nothing").f64s({0.999, 0.05}).i32(0),
         "Audio parameter converter 'audio.nothing' not found."},
        {"negative rows", streamHead(1, 0).str(ratio).f64s({0.999, 0.05}).i32(-1),
         "Invalid default row count -1 (0 bytes left)."},
        {"too many rows", streamHead(1, 0).str(ratio).f64s({0.999, 0.05}).i32(4).i32s({1, 0, 0}),
         "Invalid default row count 4 (12 bytes left)."},
        {"too many values", streamHead(1, 0).str(ratio).f64s({0.999, 0.05}).i32s({1, 2}).f64(0.5),
         "Invalid value count 2 in default row 0 (8 bytes left)."},
        {"negative values", streamHead(1, 0).str(ratio).f64s({0.999, 0.05}).i32s({1, -3}),
         "Invalid value count -3 in default row 0 (0 bytes left)."},
        {"nan default", streamHead(1, 0).str(ratio).f64s({0.999, 0.05}).i32s({1, 1}).f64(nan),
         "Value 0 of default row 0 is not a number."},
        {"missing item",
         streamHead(1, 1).str(text).f64s({0, 8388608}).i32s({1, 1, 1, 1}).str("L").i32s({1, 2}),
         "Value 0 of default row 0 names item 2, which the stream's data do not hold."},
        {"pool too large", streamHead(1, 1).str(text).f64s({0, 8388608}).i32s({1, 1000, 1, 1}),
         "Invalid item count 1000"},
        {"truncated", streamHead(1, 0).str(ratio).f64(0.999), "Premature end"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one failure from influencing the next.
        CAudioParamInfo info = target;
        const std::string message = loadInfo(info, c.bytes);
        // The expected text is compared with the beginning of the message, so cases such as
        // "Premature end" do not depend on the details that follow it.
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.what << ": " << message;
        EXPECT_EQ(streamOf(info), before) << c.what;
        EXPECT_TRUE(info.valid) << c.what;
    }

    // Every shorter piece of a good stream fails and changes nothing.
    CAudioParamInfo names = definition("channel-names");
    names.valid = true;
    const Bytes good = streamOf(names);
    // The cuts start at 4 bytes, where the leading number is complete and says that a full info
    // follows; the failure then has to come from a later field. The last cut lacks a single byte.
    // As the stream carries strings and items, the cuts also fall inside lengths, texts and the
    // pool.
    for (size_t n = 4; n < good.size(); ++n) {
        CAudioParamInfo info = target;
        EXPECT_NE(loadInfo(info, Bytes(good.begin(), good.begin() + long(n))), "") << n;
        EXPECT_EQ(streamOf(info), before) << n;
    }
}

TEST_F(ParameterTest, DefaultValuesFollowTheirGrammar) {
    // A comma separates values, a semicolon starts a new row, and with an element size above 1 a
    // single blank separates the components of a value. Nothing may be empty or left over: "1;"
    // fails because the new row has no value. Rows read before the error stay. An element that
    // breaks off is filled with zeros, so "1 2;3" leaves {3, 0}, and position 5 is the end of the
    // text, where the blank was expected.
    const struct {
        int32_t elementSize;
        const char* converter;
        const char* text;
        std::vector<Doubles> rows; // the rows, also after a failure
        const char* message;
    } cases[] = {
        {1, "real", "0", {{0}}, ""},
        {1, "real", "1,2;3", {{1, 2}, {3}}, ""},
        {1, "real", "-1.5,2,5;;", {{-1.5, 2, 5}}, "Default values parsing error."},
        {1, "real", "1;", {{1}}, "Default values parsing error."},
        {1, "real", "", {}, "Default values parsing error."},
        {1, "real", ",1", {}, "Default values parsing error."},
        {1, "real", "1,,2", {{1}}, "Default values parsing error."},
        {1, "real", "1,2;x", {{1, 2}}, "Default values parsing error."},
        // With one component a blank belongs to the token, which the converter then reads.
        {1, "real", "1 2", {}, "Default values parsing error."},
        {1, "text", "1 2", {{0}}, ""},
        {2, "real", "1 2,3 4", {{1, 2, 3, 4}}, ""},
        {2, "real", "1 2;3 4,5 6", {{1, 2}, {3, 4, 5, 6}}, ""},
        {2, "real", "1,2", {{1, 0}}, "Not enough default elements at pos 1."},
        {2, "real", "1 2;3", {{1, 2}, {3, 0}}, "Not enough default elements at pos 5."},
        {2, "real", "1 2 3", {{1, 2}}, "Default values parsing error."},
        {2, "real", "1  2", {{1, 0}}, "Default values parsing error."},
        {2, "real", "1 2 ", {{1, 2}}, "Default values parsing error."},
    };
    for (const auto& c : cases) {
        std::string path = std::string("audio.paramcvt.") + c.converter;
        // Two converters are given in all cases. With element size 1 the first one reads the
        // tokens, and the second does no harm.
        CAudioParamInfo info =
            parserInfo(c.elementSize, CAudioParamFormat::kReal, {path.c_str(), path.c_str()});
        EXPECT_EQ(takeMessage(info.parseDefValues(CString(c.text))), c.message) << "'" << c.text << "'";
        EXPECT_EQ(infoRowsOf(info), c.rows) << "'" << c.text << "'";
    }

    // For data types the row does not hold the text. Each token becomes an item of the pool and
    // the value is its number, counted from 1, so "L,R" gives the row {1, 2}.
    CAudioParamInfo strings = parserInfo(1, CAudioParamFormat::kString, {"audio.paramcvt.text"});
    ASSERT_EQ(takeMessage(strings.parseDefValues(CString("L,R"))), "");
    EXPECT_EQ(infoRowsOf(strings), (std::vector<Doubles>{{1, 2}}));
    EXPECT_EQ(utf8(strings.data.getString(2)), "R");

    CAudioParamInfo raw = parserInfo(1, CAudioParamFormat::kRaw, {"audio.paramcvt.text"});
    ASSERT_EQ(takeMessage(raw.parseDefValues(CString("a;b"))), "");
    EXPECT_EQ(infoRowsOf(raw), (std::vector<Doubles>{{1}, {2}}));
    // The raw items exist so that the values have something to name, but the text "a" is not
    // stored in them: the item is empty.
    EXPECT_EQ(raw.data.getRaw(1).size(), 0);
}

TEST_F(ParameterTest, RangesComeFromTheConvertersOfEachComponent) {
    CAudioParamInfo pair =
        parserInfo(2, CAudioParamFormat::kReal, {"audio.paramcvt.real", "audio.paramcvt.gain"});
    EXPECT_EQ(takeMessage(pair.convertMinMaxValues(CString("0 0"), CString("1"))),
              "Not enough maximum values defined 1 (should be 2).");
    // The minimums were converted and stored before the missing maximum was noticed, so a failure
    // here leaves a partly filled range. The gain converter turns 0 into the factor 1.
    EXPECT_EQ(doublesOf(pair.minimumValues), (Doubles{0.0, 1.0}));

    // A part the converter cannot read takes the converter's fallback; the larger minimum stays.
    ASSERT_EQ(takeMessage(pair.convertMinMaxValues(CString(" 5   loud  "), CString("-5 20 99"))), "");
    EXPECT_EQ(doublesOf(pair.minimumValues), (Doubles{5.0, 1.0}));
    ASSERT_EQ(pair.maximumValues.count(), 2);
    EXPECT_EQ(pair.maximumValues[0], -5.0);
    // Gain turns 20 into the factor 10 by calculation, so the comparison allows for rounding in
    // the last digits.
    EXPECT_DOUBLE_EQ(pair.maximumValues[1], 10.0);

    CAudioParamInfo single = parserInfo(1, CAudioParamFormat::kReal, {"audio.paramcvt.real"});
    // For real values a range of zero width is an error, while a minimum above the maximum, as in
    // the pair above, is accepted.
    EXPECT_EQ(takeMessage(single.convertMinMaxValues(CString("0"), CString("0"))),
              "Zero default min-max values difference detected in element 0.");
    EXPECT_EQ(takeMessage(single.convertMinMaxValues(CString(""), CString("1"))),
              "Not enough minimum values defined 0 (should be 1).");

    CAudioParamInfo strings = parserInfo(1, CAudioParamFormat::kString, {"audio.paramcvt.text"});
    // For strings the given texts do not matter: "3" and "3" would be a zero difference for reals,
    // but the range becomes the fixed 0 to 8388608, the one item numbers travel with.
    ASSERT_EQ(takeMessage(strings.convertMinMaxValues(CString("3"), CString("3"))), "");
    EXPECT_EQ(doublesOf(strings.minimumValues), (Doubles{0.0}));
    EXPECT_EQ(doublesOf(strings.maximumValues), (Doubles{8388608.0}));

    // Converter names beyond the element size are resolved and kept; too few fail.
    CAudioParamInfo extra =
        parserInfo(1, CAudioParamFormat::kReal, {"audio.paramcvt.real", "audio.paramcvt.gain"});
    EXPECT_EQ(extra.converters.count(), 2);
    CAudioParamInfo few;
    few.format = formatOf(2, CAudioParamFormat::kReal);
    few.converterNames.add(CString("shared::audio.paramcvt.real"));
    EXPECT_EQ(takeMessage(few.parseConverterNames()), "Not enough converters defined 1 (should be 2).");
    // The one name that was there has been resolved and stays in the list although the call
    // failed.
    EXPECT_EQ(few.converters.count(), 1);
    // The list is emptied by hand, so the count of 1 at the end comes from the second parse alone:
    // the first name resolves, then "audio" stops the parse.
    few.converters.setCount(0);
    few.converterNames.add(CString("audio"));
    EXPECT_EQ(takeMessage(few.parseConverterNames()), "Audio parameter converter 'audio' not found.");
    EXPECT_EQ(few.converters.count(), 1);
}
