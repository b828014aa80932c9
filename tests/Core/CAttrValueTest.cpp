/*
 * Exercises an attribute value that keeps one own form and caches converted forms beside it, and
 * the map that stores such values by name. A flag word ties the tests together: bits 1, 2, 4, 8
 * and 0x10 mark a valid boolean, real, integer, text and pointer form, and the two protocol bits,
 * together 0x60, say whether the value is queued and whether its handler is known. Setting a value
 * replaces the form bits, while a successful read in another form adds one. Reads therefore change
 * the flags, and the order of reads and flag checks in a test matters.
 */
#include "Core/CAttrValue.h"
#include "Core/CAttrMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using tml::CAttrMap;
using tml::CAttrValue;
using tml::CErrorList;
using tml::CString;

namespace {

// Narrows each unit to one byte, which is enough for the ASCII texts compared here; a unit above
// 0xFF would lose its upper bits.
std::string text8(const CString& s) {
    std::string out;
    for (int i = 0; i < s.length(); ++i) out += char(s.unitAt(i));
    return out;
}

// Switches the empty string to 16-bit units before filling it, so that even plain ASCII is held
// wide and both storage widths can be tested with the same text. The cast keeps bytes from 0x80 up
// from being sign-extended.
CString wide(const char* text) {
    CString s;
    s.makeWide();
    for (const char* p = text; *p; ++p) s.appendUnit((unsigned char)*p);
    return s;
}

// Serves only as an address that the tests store and compare.
CErrorList* noHandler(tml::CObject*, CAttrValue*) {
    return nullptr;
}

} // namespace

TEST(CAttrValue, SetFromTextDetectsTheType) {
    struct Case {
        const char* text;
        CAttrValue::Type type;
        int32_t integer; // for integers
        bool boolean;    // for booleans
    };
    // Leading zeros do not mean octal: "012" is 12 and "08" is valid. "#", "$" and "0x" in either
    // case start hexadecimal digits, and a minus may come before them, so "-#10" is -16. A sign or
    // prefix without digits, a plus and blanks all leave text. Large numbers wrap at 32 bits:
    // 4294967296 is 2 to the 32nd and gives 0.
    const Case cases[] = {
        {"0", CAttrValue::kInt, 0, false},          {"-0", CAttrValue::kInt, 0, false},
        {"00", CAttrValue::kInt, 0, false},         {"0x0", CAttrValue::kInt, 0, false},
        {"08", CAttrValue::kInt, 8, false},         {"012", CAttrValue::kInt, 12, false},
        {"#ff", CAttrValue::kInt, 255, false},      {"$FF", CAttrValue::kInt, 255, false},
        {"0XfF", CAttrValue::kInt, 255, false},     {"-#10", CAttrValue::kInt, -16, false},
        {"4294967296", CAttrValue::kInt, 0, false}, {"-2147483648", CAttrValue::kInt, INT32_MIN, false},
        {"0a", CAttrValue::kText, 0, false},        {"-", CAttrValue::kText, 0, false},
        {"#", CAttrValue::kText, 0, false},         {"0x", CAttrValue::kText, 0, false},
        {"$", CAttrValue::kText, 0, false},         {"-$", CAttrValue::kText, 0, false},
        {"+5", CAttrValue::kText, 0, false},        {" 5", CAttrValue::kText, 0, false},
        {"5 ", CAttrValue::kText, 0, false},        {"1.5", CAttrValue::kText, 0, false},
        {"TRUE", CAttrValue::kText, 0, false},      {"true", CAttrValue::kBool, 0, true},
        {"false", CAttrValue::kBool, 0, false},     {"", CAttrValue::kEmpty, 0, false},
    };
    for (const Case& c : cases) {
        for (bool isWide : {false, true}) {
            SCOPED_TRACE(std::string("'") + c.text + (isWide ? "' (16-bit)" : "'"));
            CAttrValue v;
            v.setFromText(isWide ? wide(c.text) : CString(c.text));
            ASSERT_EQ(v.type(), c.type);
            // Only the form of the own kind is valid after a set.
            EXPECT_EQ(v.flags(), c.type == CAttrValue::kEmpty ? 0u : 1u << c.type);
            if (c.type == CAttrValue::kInt) {
                EXPECT_EQ(v.getInt(), c.integer);
            }
            if (c.type == CAttrValue::kBool) {
                EXPECT_EQ(v.getBool(), c.boolean);
            }
            if (c.type == CAttrValue::kText) {
                EXPECT_EQ(text8(v.getString()), c.text);
                // Text keeps the width it came with; detection does not convert it.
                EXPECT_EQ(v.getString().isWide(), isWide);
            }
        }
    }
}

TEST(CAttrValue, ReadsFollowTheConversionTable) {
    // The order matters: the flag check at the end shifts 1 by these numbers, so they must match
    // the bit positions of the value's own forms.
    enum Source { kBool, kReal, kInt, kText, kEmpty };
    struct Case {
        const char* label;
        Source source;
        bool b;
        double r;
        int32_t i;
        const char* t;
        // The expected reads; a read that fails gives the default and is marked false.
        bool boolOk, boolValue;
        bool realOk;
        double realValue;
        bool intOk;
        int32_t intValue;
        const char* textValue;
    };
    const double third = 1.0 / 3.0;
    // Reals round halves away from zero, so 2.5 gives 3 and -2.5 gives -3, and one outside the
    // 32-bit range gives INT32_MIN. Reals and booleans do not convert into each other, while an
    // integer converts to both. Text reads as a real with one comma or point but no exponent, and
    // a lone "-" counts as 0. Empty text fails as an integer and a boolean, whereas the empty
    // value succeeds as both.
    const Case cases[] = {
        {"bool true", kBool, true, 0, 0, "", true, true, false, 0.0, true, 1, "true"},
        {"bool false", kBool, false, 0, 0, "", true, false, false, 0.0, true, 0, "false"},
        {"real 0.7", kReal, false, 0.7, 0, "", false, false, true, 0.7, true, 1, "0.7000"},
        {"real -2.5", kReal, false, -2.5, 0, "", false, false, true, -2.5, true, -3, "-2.5000"},
        {"real 2.5", kReal, false, 2.5, 0, "", false, false, true, 2.5, true, 3, "2.5000"},
        {"real 1/3", kReal, false, third, 0, "", false, false, true, third, true, 0, "0.3333"},
        {"real 2", kReal, false, 2.0, 0, "", false, false, true, 2.0, true, 2, "2.0000"},
        {"real 0.5", kReal, false, 0.5, 0, "", false, false, true, 0.5, true, 1, "0.5000"},
        {"real -1.25", kReal, false, -1.25, 0, "", false, false, true, -1.25, true, -1, "-1.2500"},
        {"real -0.00004", kReal, false, -0.00004, 0, "", false, false, true, -0.00004, true, 0, "0.0000"},
        {"real 3e9", kReal, false, 3e9, 0, "", false, false, true, 3e9, true, INT32_MIN, "3000000000.0000"},
        {"int 0", kInt, false, 0, 0, "", true, false, true, 0.0, true, 0, "0"},
        {"int -7", kInt, false, 0, -7, "", true, true, true, -7.0, true, -7, "-7"},
        {"text 1,5", kText, false, 0, 0, "1,5", false, false, true, 1.5, false, 0, "1,5"},
        {"text 1.5x", kText, false, 0, 0, "1.5x", false, false, false, 0.0, false, 0, "1.5x"},
        {"text ,25", kText, false, 0, 0, ",25", false, false, true, 0.25, false, 0, ",25"},
        {"text 5.", kText, false, 0, 0, "5.", false, false, true, 5.0, false, 0, "5."},
        {"text -", kText, false, 0, 0, "-", false, false, true, 0.0, false, 0, "-"},
        {"text 1e3", kText, false, 0, 0, "1e3", false, false, false, 0.0, false, 0, "1e3"},
        {"text 1.2.3", kText, false, 0, 0, "1.2.3", false, false, false, 0.0, false, 0, "1.2.3"},
        {"text #1f", kText, false, 0, 0, "#1f", false, false, false, 0.0, true, 31, "#1f"},
        {"text empty", kText, false, 0, 0, "", false, false, true, 0.0, false, 0, ""},
        {"empty", kEmpty, false, 0, 0, "", true, false, true, 0.0, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto make = [&c](CAttrValue& v) {
            switch (c.source) {
            case kBool:
                v.setBool(c.b);
                break;
            case kReal:
                v.setReal(c.r);
                break;
            case kInt:
                v.setInt(c.i);
                break;
            case kText:
                // Stores the text without detecting a type; through setFromText "#1f" would become
                // an integer and the text conversions would not be reached.
                v.setText(CString(c.t));
                break;
            case kEmpty:
                v.setEmpty();
                break;
            }
        };
        CAttrValue v;
        make(v);
        // This and the start values below differ from the defaults false, 0 and null, so a failed
        // read passes only if it writes the default itself.
        bool b = true;
        EXPECT_EQ(v.readBool(b), c.boolOk);
        EXPECT_EQ(b, c.boolValue);
        double r = -1;
        EXPECT_EQ(v.readReal(r), c.realOk);
        EXPECT_DOUBLE_EQ(r, c.realValue);
        int32_t i = -1;
        EXPECT_EQ(v.readInt(i), c.intOk);
        EXPECT_EQ(i, c.intValue);
        // Every row yields a string, which is why the text bit 8 is part of the expected flags in
        // all of them.
        EXPECT_EQ(text8(v.getString()), c.textValue);
        void* p = &b;
        EXPECT_FALSE(v.readPointer(p));
        EXPECT_EQ(p, nullptr);
        // The reads that succeeded are cached, the failed ones are not.
        const uint32_t own = c.source == kEmpty ? 0u : 1u << int(c.source);
        // For the text "1,5" the own bit is 8 and the real read adds 2, giving 0x0A. For the
        // integer -7 all four reads succeed, giving 0x0F.
        const uint32_t cached = (c.boolOk ? 1u : 0u) | (c.realOk ? 2u : 0u) | (c.intOk ? 4u : 0u) | 8u;
        EXPECT_EQ(v.flags(), own | cached);
    }
}

TEST(CAttrValue, TextWordTestIsWholeAndCaseSensitive) {
    const struct {
        const char* text;
        bool ok, value;
    } cases[] = {{"0", true, false},      {"false", true, false}, {"1", true, true},
                 {"true", true, true},    {"True", false, false}, {"yes", false, false},
                 {"truex", false, false}, {"", false, false}};
    for (const auto& c : cases) {
        for (bool isWide : {false, true}) {
            SCOPED_TRACE(c.text);
            CAttrValue v;
            // Set as text on purpose, so that "0" and "1" go through the word comparison and not
            // through an integer.
            v.setText(isWide ? wide(c.text) : CString(c.text));
            // Starts as the opposite of the expected result, so the read has to write it in every
            // row, failed ones included.
            bool b = !c.value;
            EXPECT_EQ(v.readBool(b), c.ok);
            EXPECT_EQ(b, c.value);
        }
    }
}

TEST(CAttrValue, PointerConvertsToNothingAndNothingToAPointer) {
    int target = 0;
    CAttrValue v;
    v.setPointer(&target);
    EXPECT_EQ(v.getPointer(), &target);
    EXPECT_FALSE(v.getBool());
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.getReal(), 0.0);
    const CString& s = v.getString();
    // The address is compared, not the content: a failed text read returns the shared empty string
    // instead of creating one in the value.
    EXPECT_EQ(&s, &CString::empty());
    // Four failed reads have left the pointer bit as the only one set.
    EXPECT_EQ(v.flags(), uint32_t(CAttrValue::kPointerValid));

    CAttrValue number;
    number.setInt(5);
    EXPECT_EQ(number.getPointer(), nullptr);
}

TEST(CAttrValue, RealAndPointerFormsStayApartThroughSetsCopiesAndAssignments) {
    // The two forms share their storage: a value of one kind never reads as the other.
    int target = 0;
    CAttrValue v;
    // A real with nonzero bytes, so a pointer read that ignored the flags would return something
    // other than null.
    v.setReal(-0.75);
    EXPECT_EQ(v.getPointer(), nullptr);
    v.setPointer(&target);
    EXPECT_EQ(v.getReal(), 0.0);
    EXPECT_EQ(v.getPointer(), &target);
    v.setReal(1.5);
    EXPECT_EQ(v.getPointer(), nullptr);
    EXPECT_EQ(v.getReal(), 1.5);

    CAttrValue pointer;
    pointer.setPointer(&target);
    CAttrValue pointerCopy(pointer);
    EXPECT_EQ(pointerCopy.getPointer(), &target);
    EXPECT_EQ(pointerCopy.getReal(), 0.0);
    // The destination held a real with its valid bit set; the bit has to go along with the bytes,
    // or the pointer would be read as a number.
    v.assign(pointer);
    EXPECT_EQ(v.getPointer(), &target);
    EXPECT_EQ(v.getReal(), 0.0);

    // An integer read as a real keeps both forms; a copy and an assignment carry them.
    CAttrValue number;
    number.setInt(7);
    EXPECT_EQ(number.getReal(), 7.0);
    CAttrValue numberCopy(number);
    // Integer 4 and real 2 together, 6 in the flag word.
    EXPECT_EQ(numberCopy.flags(), uint32_t(CAttrValue::kIntValid | CAttrValue::kRealValid));
    EXPECT_EQ(numberCopy.getReal(), 7.0);
    EXPECT_EQ(numberCopy.getInt(), 7);
    // The cached real now lies where the pointer was, so the pointer form must become invalid.
    pointer.assign(number);
    EXPECT_EQ(pointer.getPointer(), nullptr);
    EXPECT_EQ(pointer.getReal(), 7.0);
}

TEST(CAttrValue, RealToIntegerOutOfRangeGivesTheSmallestInteger) {
    // The first number is below 2147483648 but rounds up to it, one past the largest integer. NaN
    // compares false with any bound, so a range test has to be written to catch it.
    for (double x : {2147483647.6, -2147483649.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
        CAttrValue v;
        v.setReal(x);
        EXPECT_EQ(v.getInt(), INT32_MIN) << x;
        // Some text, without failing.
        EXPECT_TRUE(v.getString().length() > 0);
    }
    CAttrValue edge;
    // Rounding comes before the range decision: this lies slightly below the smallest integer but
    // rounds to it, just as 2147483647.4 below rounds to the largest.
    edge.setReal(-2147483648.4);
    EXPECT_EQ(edge.getInt(), INT32_MIN);
    edge.setReal(2147483647.4);
    EXPECT_EQ(edge.getInt(), INT32_MAX);
}

TEST(CAttrValue, SetsKeepTheProtocolBitsAndDropCachedForms) {
    CAttrValue v;
    v.setQueued(true);
    v.setHandlerKnown(true);
    v.setHandler(&noHandler);
    v.setInt(3);
    // The protocol bits 0x60 plus 4 for the integer.
    EXPECT_EQ(v.flags(), 0x64u);
    EXPECT_EQ(v.getString(), CString("3"));
    EXPECT_EQ(v.getReal(), 3.0);
    // The text and real reads have added 8 and 2.
    EXPECT_EQ(v.flags(), 0x6Eu);

    v.setFromText(CString("hello"));
    // Both cached forms and the integer bit are gone, since they described the old value; only
    // text remains beside 0x60.
    EXPECT_EQ(v.flags(), 0x68u);
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.flags(), 0x68u); // the failed conversion is not cached

    v.setFromText(CString("true"));
    EXPECT_EQ(v.flags(), 0x61u);
    v.setFromText(CString(""));
    // An empty value has no form bit at all, which is how it differs from a text of length zero.
    EXPECT_EQ(v.flags(), 0x60u);
    EXPECT_EQ(v.type(), CAttrValue::kEmpty);
    v.setReal(1.5);
    v.setBool(false);
    v.setPointer(nullptr);
    // Of three sets in a row only the last leaves a form bit, 0x10, and a null pointer counts as a
    // valid pointer form.
    EXPECT_EQ(v.flags(), 0x70u);
    EXPECT_TRUE(v.isQueued());
    EXPECT_TRUE(v.isHandlerKnown());
    EXPECT_EQ(v.handler(), &noHandler);
}

TEST(CAttrValue, CachedTextIsTheValuesOwnString) {
    CAttrValue v;
    v.setReal(0.25);
    const CString& first = v.getString();
    const CString& second = v.getString();
    // Equal addresses show that the second read returns the stored string and does not build
    // another.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(text8(first), "0.2500");

    // A text value returns its own text with its width.
    CString w = wide("ab");
    // This unit does not fit into 8 bits, so the text cannot be narrowed without loss.
    w.appendUnit(0x20AC);
    v.setFromText(w);
    EXPECT_TRUE(v.getString().isWide());
    EXPECT_EQ(v.getString(), w);
}

TEST(CAttrValue, CopyFollowsTheMapCopyRule) {
    CAttrValue text;
    text.setFromText(wide("knob"));
    text.setQueued(true);
    text.setHandlerKnown(true);
    text.setHandler(&noHandler);
    // Linked to itself so that a copy that took over the link would show a non-null next.
    text.setNext(&text);
    (void)text.getReal(); // fails: not cached
    CAttrValue textCopy(text);
    EXPECT_EQ(textCopy.type(), CAttrValue::kText);
    EXPECT_EQ(textCopy.flags(), uint32_t(CAttrValue::kTextValid));
    EXPECT_EQ(textCopy.getString(), wide("knob"));
    EXPECT_TRUE(textCopy.getString().isWide());
    // The copy has a string of its own and does not depend on the source staying alive.
    EXPECT_NE(&textCopy.getString(), &text.getString());
    EXPECT_EQ(textCopy.next(), nullptr);
    EXPECT_EQ(textCopy.handler(), nullptr);

    // A non-text value drops its cached text and keeps its other cached forms.
    CAttrValue real;
    real.setReal(2.5);
    (void)real.getString();
    (void)real.getInt();
    real.setQueued(true);
    CAttrValue realCopy(real);
    // Real 2 and integer 4 remain; the text bit and the queued bit are dropped.
    EXPECT_EQ(realCopy.flags(), uint32_t(CAttrValue::kRealValid | CAttrValue::kIntValid));
    EXPECT_EQ(realCopy.getReal(), 2.5);
    EXPECT_EQ(realCopy.getInt(), 3);
    // The dropped text is built again from the real when it is asked for.
    EXPECT_EQ(text8(realCopy.getString()), "2.5000");

    // A copied map has equal values, none of them queued.
    CAttrMap map;
    map.findOrInsertAttr("a")->value().setFromText(CString("12"));
    map.findOrInsertAttr("b")->value().setFromText(CString("word"));
    // The name exists already, so this reaches the same entry and queues its value before the map
    // is copied.
    map.findOrInsertAttr("a")->value().setQueued(true);
    CAttrMap copy(map);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.getInt(CString("a")), 12);
    EXPECT_FALSE(copy.findAttr(CString("a"))->isQueued());
    EXPECT_EQ(copy.getString(CString("b")), CString("word"));
}

TEST(CAttrValue, AssignKeepsTheDestinationsProtocolBits) {
    CAttrValue source;
    source.setInt(-4);
    (void)source.getString();
    (void)source.getBool();
    // The source is queued and the destination below is not, while only the destination knows its
    // handler; after the assignment the flags show whose protocol bits were kept.
    source.setQueued(true);

    CAttrValue destination;
    destination.setFromText(CString("old text"));
    destination.setHandlerKnown(true);
    destination.assign(source);
    EXPECT_EQ(destination.type(), CAttrValue::kInt);
    // The source's text form is not copied; its boolean form is.
    EXPECT_EQ(destination.flags(),
              uint32_t(CAttrValue::kHandlerKnown | CAttrValue::kIntValid | CAttrValue::kBoolValid));
    // Any nonzero integer is true, so the copied boolean form of -4 is true.
    EXPECT_TRUE(destination.getBool());
    EXPECT_EQ(text8(destination.getString()), "-4");

    CAttrValue text;
    text.setFromText(wide("abc"));
    destination.assign(text);
    EXPECT_EQ(destination.flags(), uint32_t(CAttrValue::kHandlerKnown | CAttrValue::kTextValid));
    EXPECT_EQ(destination.getString(), wide("abc"));
    // The text has to survive although source and destination are the same object; releasing the
    // old text before copying would lose it.
    destination.assign(destination);
    EXPECT_EQ(destination.getString(), wide("abc"));
}

TEST(CAttrMap, LookupsOfAMissingNameInsertNothing) {
    CAttrMap map;
    map.setInt("present", 1);
    const CString missing("missing");
    EXPECT_EQ(map.findAttr(missing), nullptr);
    EXPECT_FALSE(map.getBool(missing));
    EXPECT_EQ(map.getInt(missing), 0);
    EXPECT_EQ(map.getReal(missing), 0.0);
    // Compares addresses: a missing name gives the shared empty string, so no entry is needed to
    // hold the result.
    EXPECT_EQ(&map.getString(missing), &CString::empty());
    EXPECT_EQ(map.getPointer(missing), nullptr);
    // Still only "present" after six lookups of the missing name.
    EXPECT_EQ(map.count(), 1);

    // Inserting gives a fresh empty value; a second insert finds it; keys are case-sensitive.
    CAttrMap::Node* node = map.findOrInsertAttr("sender");
    EXPECT_EQ(node->value().type(), CAttrValue::kEmpty);
    EXPECT_EQ(node->value().flags(), 0u);
    EXPECT_EQ(map.findOrInsertAttr("sender"), node);
    // This call itself inserts the capitalised name, which makes three entries: "present",
    // "sender" and "Sender".
    EXPECT_NE(map.findOrInsertAttr("Sender"), node);
    EXPECT_EQ(map.count(), 3);
    // An 8-bit key and a 16-bit key with the same units find the same entry.
    EXPECT_EQ(map.findAttr(wide("sender")), &node->value());
}

TEST(CAttrMap, SettersFillArgumentLists) {
    CAttrMap map;
    int object = 0;
    // Keeps "123" as text, while setFromText on the next line detects an integer in the same
    // characters.
    map.setString("event-name", CString("123"));
    map.setFromText("data", CString("123"));
    map.setBool("flag", true);
    map.setReal("level", 0.5);
    map.setPointer("listener", &object);
    EXPECT_EQ(map.findAttr(CString("event-name"))->type(), CAttrValue::kText);
    EXPECT_EQ(map.findAttr(CString("data"))->type(), CAttrValue::kInt);
    // The stored type does not limit reading: the text still converts to a number on request.
    EXPECT_EQ(map.getInt(CString("event-name")), 123);
    EXPECT_TRUE(map.getBool(CString("flag")));
    EXPECT_EQ(text8(map.getString(CString("level"))), "0.5000");
    EXPECT_EQ(map.getPointer(CString("listener")), &object);
}
