// Building trees from compiled descriptions, run-time templates and damaged descriptions.
#include "ObjectTestSupport.h"

#include "Core/CTemplateBody.h"

#include <typeinfo>

using namespace tml;
using namespace tml::objecttest;

namespace {

using Names = std::vector<std::string>;

std::string resourceBytes(const char* name) {
    CResourceData data;
    if (!CResourceMap::find(CString(name), data)) return std::string();
    return std::string(reinterpret_cast<const char*>(data.data), size_t(data.size));
}

CAttrMap textMap(std::initializer_list<std::pair<const char*, const char*>> entries) {
    CAttrMap map;
    for (const auto& [key, text] : entries) map.setFromText(key, CString(text));
    return map;
}

} // namespace

TEST_F(ObjectTest, ElementValuesThatAreEmptyOrFalseOnlyReplaceExistingAttributes) {
    load("Test/Objects/Tree.xml");
    CObject* data = at("data");
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasAttr(CString("flag")));
    EXPECT_FALSE(data->hasAttr(CString("empty")));
    EXPECT_EQ(data->getAttrInt(CString("count")), 16);
    CObject* note = at("data.note");
    EXPECT_FALSE(note->hasAttr(CString("kept")));
    EXPECT_EQ(attr(note, "text"), "k");

    // A template's "false" replaces a value the instance already has.
    ASSERT_EQ(shared->loadDescription(CString("Test/Objects/Templates.xml"), true), nullptr);
    CObject* loose = nullptr;
    CAttrMap given = textMap({{"flag", "true"}});
    ASSERT_EQ(root->createChild(loose, CString("loose"), CString("l"), false, nullptr, &given), nullptr);
    EXPECT_TRUE(loose->hasAttr(CString("flag")));
    EXPECT_FALSE(loose->getAttrBool(CString("flag")));
    ASSERT_EQ(root->createChild(loose, CString("loose"), CString("l"), false, nullptr, nullptr), nullptr);
    EXPECT_FALSE(loose->hasAttr(CString("flag")));
}

TEST_F(ObjectTest, TemplateNodesBecomeRunTimeTemplates) {
    RecordingListener listener;
    setLogListener(&listener);
    load("Test/Objects/Templates.xml");
    setLogListener(nullptr);

    CObject* widget = root->ownTemplate(CString("widget"));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget, at("widget"));
    EXPECT_EQ(utf8(widget->tag()), "template");
    EXPECT_EQ(widget->initState(), CObject::kBuilt);
    ASSERT_NE(widget->templateBody(), nullptr);
    EXPECT_EQ(utf8(widget->templateBody()->baseTag()), "core:object");
    EXPECT_TRUE(widget->templateBody()->isInPlace());
    EXPECT_EQ(widget->childCount(), 0);

    // An element named like a template is still made through the creator map: a plain object
    // without the template's attributes.
    CObject* plain = at("plain-widget");
    EXPECT_EQ(typeid(*plain), typeid(CObject));
    EXPECT_EQ(utf8(plain->tag()), "widget");
    EXPECT_FALSE(plain->hasAttr(CString("x")));
    EXPECT_EQ(listener.lines, (Names{"Creating CObject \"plain-widget\" (tag \"widget\")"}));

    // Templates are visible from their definer and everything below it.
    CObject* deep = at("holder.deep");
    EXPECT_TRUE(deep->hasTemplate(CString("local")));
    EXPECT_TRUE(deep->hasTemplate(CString("widget")));
    EXPECT_FALSE(root->hasTemplate(CString("local")));
    EXPECT_FALSE(root->hasTemplate(CString("core:object")));

    // Destroying a template object takes it out of its definer's map.
    CObject::destroyTree(root->ownTemplate(CString("loose")));
    EXPECT_EQ(root->ownTemplate(CString("loose")), nullptr);
    EXPECT_FALSE(deep->hasTemplate(CString("loose")));
}

TEST_F(ObjectTest, InstancesTakeGivenAttributesThenTheTemplateThenOverrides) {
    load("Test/Objects/Templates.xml");
    calls().clear();
    CObject* deep = at("holder.deep");
    CAttrMap given = textMap({{"x", "given"}, {"y", "given-y"}});
    CAttrMap overrides = textMap({{"z", "override"}});
    TRecorder* instance = nullptr;
    ASSERT_EQ(deep->createChild(instance, CString("widget"), CString("w"), true, &overrides, &given),
              nullptr);
    ASSERT_NE(instance, nullptr);

    EXPECT_EQ(attr(instance, "x"), "template"); // the template replaces a given value
    EXPECT_EQ(attr(instance, "y"), "given-y");  // unless it refers to it ("{?kept}")
    EXPECT_EQ(attr(instance, "z"), "override"); // overrides win
    EXPECT_EQ(utf8(instance->tag()), "core:object");
    EXPECT_EQ(instance->sourceTemplate(), root->ownTemplate(CString("widget")));
    EXPECT_EQ(instance->initState(), CObject::kChildsDone);
    EXPECT_EQ(utf8(instance->fullName()), "holder.deep.w");
    CObject* knob = at("holder.deep.w.knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(attr(knob, "x"), "override"); // the template's children see the final values
    EXPECT_EQ(attr(at("holder.deep.w.part"), "v"), "1");
    EXPECT_EQ(calls(),
              (Names{"init w", "z w=override", "y w=given-y", "x w=template", "init knob", "x knob=override",
                     "postInit knob", "initChilds knob", "postInit w", "initChilds w"}));

    // A second instance of the same template is numbered like any other child.
    ASSERT_EQ(deep->createChild(instance, CString("widget"), CString("w"), true, nullptr, nullptr), nullptr);
    EXPECT_EQ(utf8(instance->fullName()), "holder.deep.w#1");
    EXPECT_EQ(attr(instance, "y"), "kept");
}

TEST_F(ObjectTest, CreateChildFailures) {
    load("Test/Objects/Templates.xml");
    CObject* deep = at("holder.deep");
    TRecorder* recorder = reinterpret_cast<TRecorder*>(1);
    EXPECT_EQ(
        message(deep->createChild(recorder, CString("test:derived"), CString("d"), true, nullptr, nullptr)),
        "Run-time template 'test:derived' does not exist.");
    // Without a template required, the creator map makes the class directly.
    ASSERT_EQ(deep->createChild(recorder, CString("test:derived"), CString("d"), false, nullptr, nullptr),
              nullptr);
    EXPECT_NE(dynamic_cast<TDerived*>(recorder), nullptr);

    // "loose" makes plain objects: not a TRecorder, so the new object is destroyed again.
    EXPECT_EQ(message(deep->createChild(recorder, CString("loose"), CString("l"), true, nullptr, nullptr)),
              "Object of invalid class created (child tag 'loose', child name 'l').");
    EXPECT_EQ(recorder, nullptr);
    EXPECT_EQ(deep->findChild(CString("l")), nullptr);
    CObject* object = nullptr;
    ASSERT_EQ(deep->createChild(object, CString("loose"), CString("l"), true, nullptr, nullptr), nullptr);
    EXPECT_EQ(utf8(object->tag()), "loose");
    EXPECT_EQ(attr(object, "kind"), "loose");

    // A failing lifecycle leaves the child in the tree with the out pointer set.
    CAttrMap failing = textMap({{"fail", "true"}});
    EXPECT_EQ(message(deep->createChild(recorder, CString("widget"), CString("f"), true, nullptr, &failing)),
              "Handler of 'holder.deep.f' failed.");
    EXPECT_EQ(recorder, deep->findChild(CString("f")));
}

TEST_F(ObjectTest, TemplatesOfTheSharedRootAreVisibleFromOtherTrees) {
    ASSERT_EQ(shared->loadDescription(CString("Test/Objects/Templates.xml"), true), nullptr);
    EXPECT_TRUE(root->hasTemplate(CString("widget")));
    EXPECT_FALSE(root->hasTemplate(CString("local"))); // below the shared root, not its own
    CObject* plugin = nullptr;
    ASSERT_EQ(root->createChild(plugin, CString("widget"), CString("plugin"), true, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(attr(at("plugin.knob"), "x"), "template-z");
}

TEST_F(ObjectTest, LoadingWithoutLifecycleLeavesTheTargetsOwnStateAlone) {
    ASSERT_EQ(root->loadDescription(CString("Test/Objects/Tree.xml"), false), nullptr);
    EXPECT_EQ(root->initState(), CObject::kConstructed);
    EXPECT_EQ(at("a")->initState(), CObject::kBuilt);

    CObject* other = add(root, "content", "other");
    EXPECT_FALSE(message(other->loadDescription(CString("Test/Objects/Missing.xml"), true)).empty());
    EXPECT_EQ(other->childCount(), 0);
}

TEST_F(ObjectTest, DescriptionsReadFromFilesCopyTheirTemplateBodies) {
    filetest::ScratchFolder folder;
    const std::string path = folder / "Templates.xml";
    filetest::writeFile(path, resourceBytes("Test/Objects/Templates.xml"));
    ASSERT_EQ(root->loadDescription(CString(path.c_str()), true), nullptr);
    CObject* widget = root->ownTemplate(CString("widget"));
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->templateBody()->isInPlace());
    // The file's buffer is gone; the instance is built from the copy.
    TRecorder* instance = nullptr;
    ASSERT_EQ(root->createChild(instance, CString("widget"), CString("w"), true, nullptr, nullptr), nullptr);
    EXPECT_EQ(attr(at("w.knob"), "x"), "template-z");
}

TEST_F(ObjectTest, DamagedDescriptionsFailBeforeAnythingIsBuilt) {
    const std::string bytes = resourceBytes("Test/Objects/Templates.xml");
    ASSERT_GT(bytes.size(), 16u);
    filetest::ScratchFolder folder;
    const std::string path = folder / "Damaged.xml";
    const std::string expected = "Compiled description '" + path + "' is damaged (";

    // Every truncation fails.
    for (size_t size = 0; size < bytes.size(); ++size) {
        filetest::writeFile(path, bytes.substr(0, size));
        const std::string text = message(root->loadDescription(CString(path.c_str()), true));
        ASSERT_EQ(text.substr(0, expected.size()), expected) << size;
        ASSERT_EQ(root->childCount(), 0) << size;
    }
    // A trailing byte fails too.
    filetest::writeFile(path, bytes + '\0');
    EXPECT_EQ(message(root->loadDescription(CString(path.c_str()), true)).substr(0, expected.size()),
              expected);

    // Any single damaged byte either fails cleanly or builds something; nothing reads out of bounds.
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = char(value);
            filetest::writeFile(path, damaged);
            CObject* target = new CObject();
            target->initAsRoot();
            CErrorList* error = target->loadDescription(CString(path.c_str()), true);
            if (error) CErrorList::logAndDelete(error);
            CObject::destroyTree(target);
        }
    }
}
