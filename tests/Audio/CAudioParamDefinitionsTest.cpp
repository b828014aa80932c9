// The allocation, scope and remap definitions that tie a module's parameters to run-time
// parameters: what they read and the errors they report.
#include "ParameterTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"

using namespace tml;
using namespace tml::audiotest;

namespace {

// Creates allocation, scope and remap definitions under the shared object and reads back what
// their attributes gave. Each object is added, given its attributes and then initialised; a remap
// also needs its content children in place before initChilds runs, since that call reads them and
// reports when no pair was found. The fixture's remap helper runs this sequence and returns the
// pairs together with the message, so failing inputs can be checked for the pairs they leave
// behind.
class ParamDefinitionsTest : public ParameterTest {
protected:
    // A remap definition with its attributes and "content" children of the given "value" texts;
    // its pairs as "from>to", and the message of its initChilds.
    std::pair<std::vector<std::string>, std::string>
    remap(std::initializer_list<std::pair<const char*, const char*>> attributes,
          std::initializer_list<const char*> contents) {
        CObject* object = nullptr;
        EXPECT_EQ(shared->addChild(object, CString("audio:param-remap"), CString("remap"), false), nullptr);
        for (const auto& [name, value] : attributes)
            EXPECT_EQ(object->setAttribute(CString(name), CString(value), false), nullptr);
        // This step succeeds even when the attributes give no pair, because content children may
        // still supply one.
        EXPECT_EQ(takeMessage(object->init()), "");
        for (const char* value : contents)
            EXPECT_EQ(create(object, "content", "content", {{"value", value}}), "");
        // The message is returned and not asserted, so that cases expected to fail can use the
        // same helper.
        const std::string message = takeMessage(object->initChilds());
        std::vector<std::string> pairs;
        for (const auto* pair : dynamic_cast<CAudioParamRemapDef*>(object)->pairs())
            pairs.push_back(utf8(pair->from) + ">" + utf8(pair->to));
        return {pairs, message};
    }
};

} // namespace

TEST_F(ParamDefinitionsTest, AnAllocationNamesAModuleParameter) {
    CObject* object = nullptr;
    ASSERT_EQ(
        create(shared, "audio:param-alloc", "alloc", {{"param-name", "threshold"}, {"index", "3"}}, &object),
        "");
    const auto* alloc = dynamic_cast<CAudioParamAllocDef*>(object);
    ASSERT_NE(alloc, nullptr);
    EXPECT_EQ(utf8(alloc->paramName()), "threshold");
    // The same address means that the accessor returns the attribute's own string and not a copy.
    EXPECT_EQ(&alloc->paramName(), &object->getAttrString(CString("param-name")));
    EXPECT_EQ(alloc->index(), 3);
    // Reading the attributes does not link the allocation to a parameter definition or a scope;
    // both pointers start out null.
    EXPECT_EQ(alloc->paramDef, nullptr);
    EXPECT_EQ(alloc->scope, nullptr);

    ASSERT_EQ(create(shared, "audio:param-alloc", "alloc", {{"param-name", "ratio"}}, &object), "");
    // The index is optional and falls back to 0, while the name is required: missing and empty
    // names give the same error below.
    EXPECT_EQ(dynamic_cast<CAudioParamAllocDef*>(object)->index(), 0);
    EXPECT_EQ(create(shared, "audio:param-alloc", "alloc", {{"index", "1"}}),
              "Invalid parameter name specified.");
    EXPECT_EQ(create(shared, "audio:param-alloc", "alloc", {{"param-name", ""}}),
              "Invalid parameter name specified.");
}

TEST_F(ParamDefinitionsTest, AScopeGivesOnlyTheFlagsItsTextsGive) {
    struct Case {
        const char* group0;
        const char* element0;
        bool hasGroup0, isGroup0, hasElement0, isElement0;
    };
    // An empty text counts as not given and leaves both flags false. Any other text counts as
    // given, but only "1" and "true" in exactly that form mean true: "TRUE", "yes" and " 1" are
    // given and false.
    const Case cases[] = {
        {"", "true", false, false, true, true},   {"1", "TRUE", true, true, true, false},
        {"true", "yes", true, true, true, false}, {"0", "1", true, false, true, true},
        {"false", "", true, false, false, false}, {"True", " 1", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group0) + "/" + c.element0);
        CObject* object = nullptr;
        ASSERT_EQ(create(shared, "audio:param-scope", "scope",
                         {{"param-name", "gain"}, {"is-group0", c.group0}, {"is-element0", c.element0}},
                         &object),
                  "");
        const auto* scope = dynamic_cast<CAudioParamScopeDef*>(object);
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(utf8(scope->paramName()), "gain");
        EXPECT_EQ(scope->hasGroup0(), c.hasGroup0);
        EXPECT_EQ(scope->isGroup0(), c.isGroup0);
        EXPECT_EQ(scope->hasElement0(), c.hasElement0);
        EXPECT_EQ(scope->isElement0(), c.isElement0);
    }
    // A flag alone is not enough; without a parameter name the scope is refused.
    EXPECT_EQ(create(shared, "audio:param-scope", "scope", {{"is-group0", "1"}}),
              "Invalid parameter name specified.");
}

TEST_F(ParamDefinitionsTest, ARemapTakesItsOwnPairAndThoseOfItsContentChildren) {
    EXPECT_EQ(remap({{"orig", "index"}, {"new", "/plugin.modMain.lp-oversampling-enable"}}, {}),
              (std::pair<std::vector<std::string>, std::string>{
                  {"index>/plugin.modMain.lp-oversampling-enable"}, ""}));
    // The definition's own pair comes first, then those of the children in order. Empty pieces are
    // dropped when splitting, so the double blank adds nothing and "a==b" reads as a to b. The
    // repeated pair is kept.
    EXPECT_EQ(remap({{"orig", "x"}, {"new", "y"}}, {"a=b  c=d", "", "a==b"}),
              (std::pair<std::vector<std::string>, std::string>{{"x>y", "a>b", "c>d", "a>b"}, ""}));
    // Without "new" the attributes give no pair, and the child's pair alone is enough to succeed.
    EXPECT_EQ(remap({{"orig", "x"}}, {"p=q"}),
              (std::pair<std::vector<std::string>, std::string>{{"p>q"}, ""}));

    EXPECT_EQ(remap({{"orig", "index"}, {"new", ""}}, {}),
              (std::pair<std::vector<std::string>, std::string>{{}, "No remappings defined."}));
    EXPECT_EQ(remap({}, {""}),
              (std::pair<std::vector<std::string>, std::string>{{}, "No remappings defined."}));
    // A bad part fails with the child's whole text; the pairs read before it stay.
    EXPECT_EQ(remap({{"orig", "x"}, {"new", "y"}}, {"a=b a=b=c"}),
              (std::pair<std::vector<std::string>, std::string>{
                  {"x>y", "a>b"}, "Invalid remapping string 'a=b a=b=c' defined."}));
    // A part needs exactly two non-empty pieces around '='. "=b" and "ab" leave one, and "a=b=c"
    // above leaves three.
    EXPECT_EQ(remap({}, {"=b"}), (std::pair<std::vector<std::string>, std::string>{
                                     {}, "Invalid remapping string '=b' defined."}));
    EXPECT_EQ(remap({}, {"ab"}), (std::pair<std::vector<std::string>, std::string>{
                                     {}, "Invalid remapping string 'ab' defined."}));
}

TEST_F(ParamDefinitionsTest, RemapsBuiltFromADescriptionAreReadByTag) {
    // A child of another tag is not read.
    CObject* object = nullptr;
    ASSERT_EQ(shared->addChild(object, CString("audio:param-remap"), CString("remap"), false), nullptr);
    ASSERT_EQ(takeMessage(object->init()), "");
    // Both attributes hold text that would be a valid pair, so the error below shows that the
    // child was passed over for its tag.
    EXPECT_EQ(create(object, "audio:param-alloc", "alloc", {{"param-name", "a=b"}, {"value", "a=b"}}), "");
    EXPECT_EQ(takeMessage(object->initChilds()), "No remappings defined.");
}
