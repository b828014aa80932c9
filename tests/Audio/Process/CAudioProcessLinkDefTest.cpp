/*
 * Checks how a process link definition parses its attributes, by building one in a fresh object
 * tree per test and calling init on it. Each table row goes through the link helper, which hands
 * back both the object and the init error text, so a row can check the message and the parsed
 * fields together. An empty error text stands for success.
 */
#include "../ParamTestSupport.h"

#include "Audio/Process/CAudioProcessLinkDef.h"

#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::takeMessage;
using audiotest::utf8;

class LinkDefTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override { setUpTrees({CAudioClassTags::rows()}); }

    // A link definition with the attributes given (null: absent), initialised; the error text.
    CAudioProcessLinkDef* link(const char* src, const char* dst, const char* state, const char* bypass,
                               std::string& error) {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString("audio:process-link"), CString("link"), false), nullptr);
        const auto set = [&](const char* key, const char* value) {
            // An empty string is still set, so the tables can tell an attribute that is present
            // but empty from one that is absent.
            if (value) {
                EXPECT_EQ(object->setAttribute(CString(key), CString(value), false), nullptr);
            }
        };
        set("src", src);
        set("dst", dst);
        set("state-id", state);
        set("bypass-state-id", bypass);
        error = takeMessage(object->init());
        // The object is returned even when init failed, so a caller can still read its fields;
        // callers do not delete it.
        return dynamic_cast<CAudioProcessLinkDef*>(object);
    }
};

TEST_F(LinkDefTest, EndsSplitIntoProcessAndPort) {
    struct Case {
        const char* src;
        const char* dst;
        const char* error;
        // The defaults let a row that expects an error stop after its message.
        const char* srcName = nullptr;
        int32_t srcPort = 0;
        const char* dstName = nullptr;
        int32_t dstPort = 0;
    };
    // A port may be decimal or hexadecimal with 0x, # or $, so "$1f" gives 31, while a leading
    // zero stays decimal: "010" gives 10, not 8. Without a slash the port is 0. "/x" has both ends
    // wrong and reports the port, so the port error takes precedence over the empty process name.
    for (const Case& c : {
             Case{"modA", "modB/2", "", "modA", 0, "modB", 2},
             Case{"modA/0x10", "*", "", "modA", 16, "*", 0},
             Case{"modA/#10", "*/1", "", "modA", 16, "*", 1},
             Case{"modA/010", "b", "", "modA", 10, "b", 0},
             Case{"*/1", "b/$1f", "", "*", 1, "b", 31},
             Case{"modA/", "b", "Invalid port in the 'src' attribute value 'modA/' specified."},
             Case{"modA/x", "b", "Invalid port in the 'src' attribute value 'modA/x' specified."},
             Case{"modA/-1", "b", "Invalid port in the 'src' attribute value 'modA/-1' specified."},
             Case{"modA/1/2", "b", "Invalid port in the 'src' attribute value 'modA/1/2' specified."},
             Case{"/1", "b", "Invalid process in the 'src' attribute value '/1' specified."},
             Case{"/x", "b", "Invalid port in the 'src' attribute value '/x' specified."},
             Case{"a", "b/", "Invalid port in the 'dst' attribute value 'b/' specified."},
             Case{"a", "/2", "Invalid process in the 'dst' attribute value '/2' specified."},
             Case{nullptr, nullptr, "No 'src' attribute defined."},
             Case{"", "b", "No 'src' attribute defined."},
             Case{"a", nullptr, "No 'dst' attribute defined."},
         }) {
        SCOPED_TRACE(c.src ? c.src : "(none)");
        std::string error;
        const CAudioProcessLinkDef* d = link(c.src, c.dst, nullptr, nullptr, error);
        EXPECT_EQ(error, c.error);
        // Rejected rows hold null expected names, which must not reach the string comparisons
        // below.
        if (*c.error) continue;
        EXPECT_EQ(utf8(d->srcName), c.srcName);
        EXPECT_EQ(d->srcPort, c.srcPort);
        EXPECT_EQ(utf8(d->dstName), c.dstName);
        EXPECT_EQ(d->dstPort, c.dstPort);
    }
}

TEST_F(LinkDefTest, StateAndBypassIds) {
    struct Case {
        const char* state;
        int32_t stateId;
        const char* error;
    };
    // Text that is not a number counts as no state, -1, without an error; only values below -1 are
    // refused.
    for (const Case& c :
         {Case{nullptr, -1, ""}, Case{"", -1, ""}, Case{"abc", -1, ""}, Case{"0", 0, ""}, Case{"5", 5, ""},
          Case{"-1", -1, ""}, Case{"-2", -2, "Invalid state identifier '-2' specified."}}) {
        std::string error;
        const CAudioProcessLinkDef* d = link("a", "b", c.state, nullptr, error);
        EXPECT_EQ(error, c.error) << (c.state ? c.state : "(none)");
        // Also checked for the refused row: the field keeps -2 after init has failed.
        EXPECT_EQ(d->stateId, c.stateId);
    }
    struct Ids {
        const char* text;
        std::vector<int32_t> ids;
    };
    // Unlike a bad state id, bad bypass entries are dropped silently: "x" and "-2" vanish, the
    // double space adds nothing, and 0x4 is read as 4.
    for (const Ids& c : {Ids{"1  3 x -2 0x4", {1, 3, 4}}, Ids{"", {}}, Ids{"0", {0}}}) {
        std::string error;
        const CAudioProcessLinkDef* d = link("a", "b", nullptr, c.text, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(std::vector<int32_t>(d->bypassStateIds.begin(), d->bypassStateIds.end()), c.ids) << c.text;
    }
}

} // namespace
} // namespace tml::processtest
