// Paths, child selectors, full names of paths, typed lookups and full-name tests.
#include "ObjectTestSupport.h"

using namespace tml;
using namespace tml::objecttest;

namespace {

// Loads an object tree and checks how textual paths, resolved mainly from plugin.audio, become
// objects, full names and typed lookups. Lookups that report errors return null on success and
// write what they found through their first argument, so the tests check both. The tree and the
// shared root belong to the base fixture.
class PathTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        load("Test/Objects/Paths.xml");
        audio = at("plugin.audio");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use audio
        // without checking it.
        ASSERT_NE(audio, nullptr);
    }

    // The full name of what a path designates from an object, "<null>" when nothing.
    std::string resolve(const CObject* from, const char* path) const {
        CObject* found = from->findObject(CString(path));
        if (!found) return "<null>";
        return found == root ? "<root>" : utf8(found->fullName());
    }

    CObject* audio = nullptr;
};

} // namespace

// '^' climbs one level, a leading '.' selects below the resolving object, and a plain name starts
// at its root. So '^^ab' goes from plugin.audio to plugin, to the root and down to ab, while '^^^'
// leaves the tree and finds nothing. Among the three x children '#+n' counts from the first and
// '#-n' from the last.
TEST_F(PathTest, PathsResolveFromTheResolvingObject) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", "<null>"},
        {".", "plugin.audio"},
        {"..", "plugin.audio"},
        {"^", "plugin"},
        {"^.", "plugin"},
        {"^^", "<root>"},
        {"^^^", "<null>"},
        {"^note", "plugin.note"},
        {"^^ab", "ab"},
        {".x", "plugin.audio.x"},
        {"x", "<null>"}, // absolute: the root has no x
        {"plugin.audio.x#1", "plugin.audio.x#1"},
        {"/plugin.note", "plugin.note"},
        {"plugin.", "<null>"}, // a name followed by a final '.'
        {"/", "<null>"},
        {"plugin.missing.x", "<null>"},
        {"shared::", "<null>"},
        {"shared::nothing/plugin", "plugin"}, // '/' goes back to the resolving object's own root
        {"x^ab", "<null>"},
        {"plugin/ab", "ab"},
        // Instance selectors among x, x#1 and x#2.
        {".x#+0", "plugin.audio.x"},
        {".x#", "plugin.audio.x#2"},
        {".x#-0", "plugin.audio.x#2"},
        {".x#+2", "plugin.audio.x#2"},
        {".x#+3", "<null>"},
        {".x#-2", "plugin.audio.x"},
        {".x#-3", "<null>"},
        {".x#+-1", "plugin.audio.x"},
        {".x#7", "<null>"},
        {".x#abc", "plugin.audio.x"},
        {".x#0x1", "plugin.audio.x#1"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(audio, c.path), c.expected) << c.path;
}

TEST_F(PathTest, SharedPathsStartAtTheSharedRoot) {
    CObject* settings = add(shared, "content", "settings");
    EXPECT_EQ(audio->findObject(CString("shared::settings")), settings);
    EXPECT_EQ(audio->findObject(CString("settings")), nullptr);
    // With no shared root the prefix leads nowhere and the full name is empty; with one, a missing
    // name would still give '.settings'.
    CObject::setSharedRoot(nullptr);
    EXPECT_EQ(audio->findObject(CString("shared::settings")), nullptr);
    EXPECT_EQ(utf8(audio->getFullName(CString("shared::settings"))), "");
    // The shared root is static state that outlives the test body. Failing EXPECT checks above
    // still let control get here.
    CObject::setSharedRoot(shared);
}

// The rows fit one rule: the full name of the deepest object reached, a '.', then the rest of the
// path. '^zz' gives plugin.zz, and 'missing' gets no further than the root, hence the leading '.'.
// An empty path, a climb past the root or a final separator gives an empty text.
TEST_F(PathTest, FullNamesOfPathsAlsoWhenNothingIsThere) {
    struct Case {
        const CObject* from;
        const char* path;
        const char* expected;
    } cases[] = {
        {audio, "", ""},
        {audio, "..", "plugin.audio"},
        {audio, "^", "plugin"},
        {audio, "^^^", ""},
        {root, "^", ""},
        {audio, "missing", ".missing"},
        {audio, "missing.x", ".missing.x"},
        {audio, "shared::missing", ".missing"},
        {audio, "plugin.zz.yy", "plugin.zz.yy"},
        {audio, "^zz", "plugin.zz"},
        {audio, "plugin.audio.x#1", "plugin.audio.x#1"},
        {audio, "plugin.", ""},
        {audio, "plugin/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(c.from->getFullName(CString(c.path))), c.expected) << c.path;
}

TEST_F(PathTest, CheckedLookupsCastAndReportWithTheStandardTexts) {
    TRecorder* recorder = nullptr;
    EXPECT_EQ(root->findObjectChecked(recorder, CString("plugin.audio")), nullptr);
    EXPECT_EQ(recorder, audio);

    // The object exists but is no TRecorder: the failed cast writes null over the pointer left by
    // the lookup above.
    EXPECT_EQ(message(root->findObjectChecked(recorder, CString("plugin.note"))),
              "Incompatible type of object 'plugin.note' ('plugin.note')");
    EXPECT_EQ(recorder, nullptr);

    CObject* object = audio;
    // Finding nothing keeps the output as it was, unlike a failed cast. The message quotes the
    // path as given, then its full name.
    EXPECT_EQ(message(audio->findObjectChecked(object, CString("missing.x"))),
              "Unable to find object 'missing.x' ('.missing.x')");
    EXPECT_EQ(object, audio); // untouched

    // Casts reach derived classes.
    CObject* derived = add(audio, "test:derived", "d");
    EXPECT_EQ(audio->findObjectChecked(recorder, CString(".d")), nullptr);
    EXPECT_EQ(recorder, derived);
}

TEST_F(PathTest, LookupsThroughAttributes) {
    CObject* plugin = at("plugin");
    EXPECT_FALSE(plugin->hasAttr(CString("blank"))); // an empty value adds nothing

    TRecorder* recorder = nullptr;
    EXPECT_EQ(plugin->findObjectByAttr(recorder, CString("target"), true), nullptr);
    EXPECT_EQ(recorder, audio);

    // A missing object is an error even when the attribute isn't required; the flag decides only
    // whether an empty or absent attribute is one. The missing object is also the one case that
    // leaves the result alone.
    struct Case {
        const char* attribute;
        bool required;
        const char* expected;
        bool resultNull;
    } cases[] = {
        {"wrong", true,
         "Name attribute 'wrong' refers to object 'plugin.note' ('plugin.note') of incompatible type.", true},
        {"nothing", false,
         "Name attribute 'nothing' refers to a non-existent object 'plugin.missing' ('plugin.missing')",
         false},
        {"none", true, "Object name attribute 'none' cannot be empty.", true},
        {"blank", true, "Object name attribute 'blank' cannot be empty.", true},
        {"none", false, "", true},
    };
    for (const Case& c : cases) {
        // Set before each call, so a null afterwards must come from that call.
        recorder = static_cast<TRecorder*>(audio);
        EXPECT_EQ(message(plugin->findObjectByAttr(recorder, CString(c.attribute), c.required)), c.expected)
            << c.attribute;
        EXPECT_EQ(recorder == nullptr, c.resultNull) << c.attribute;
    }
    EXPECT_FALSE(plugin->hasAttr(CString("none"))); // reading inserts nothing
}

// Names are compared by whole parts: 'plug' begins the text 'plugin.audio' and 'a' begins 'ab',
// yet neither counts as an ancestor.
TEST_F(PathTest, FullNameTests) {
    CObject* ab = at("ab");
    struct Case {
        const CObject* object;
        const char* fullName;
        bool descendant;
        bool selfOrDescendant;
    } cases[] = {
        {audio, "", true, true},       {audio, "plugin", true, true}, {audio, "plugin.audio", false, true},
        {audio, "plug", false, false}, {ab, "a", false, false},       {audio, "plugin.audio.x", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->isDescendantOf(CString(c.fullName)), c.descendant) << c.fullName;
        EXPECT_EQ(c.object->isSelfOrDescendantOf(CString(c.fullName)), c.selfOrDescendant) << c.fullName;
    }
}
