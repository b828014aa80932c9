#pragma once
// Helpers of the object tests: recording test classes, a class registry and shared root set up for
// each test, and error texts.
#include "Core/CClassRegistry.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tml::objecttest {

using filetest::takeEntries;
using filetest::utf8;

// What the recording classes did, in order.
inline std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

inline std::string nameOf(const CObject* object) {
    return utf8(object->getAttrString(CString("name")));
}

// Records its lifecycle and its handlers of "x", "y" and "z" ("x a=1": handler of x on a, value 1).
// A handler of "fail" fails when the value reads as true.
class TRecorder : public CObject {
    TML_OBJECT_CLASS(TRecorder)

public:
    ~TRecorder() override { calls().push_back("delete " + m_nameAtDeletion()); }

    CErrorList* init() override {
        TML_CHECK(CObject::init());
        calls().push_back("init " + nameOf(this));
        return nullptr;
    }
    CErrorList* postInit() override {
        TML_CHECK(CObject::postInit());
        calls().push_back("postInit " + nameOf(this));
        return nullptr;
    }
    CErrorList* initChilds() override {
        TML_CHECK(CObject::initChilds());
        calls().push_back("initChilds " + nameOf(this));
        return nullptr;
    }
    CErrorList* deinit() override {
        calls().push_back("deinit " + nameOf(this));
        return CObject::deinit();
    }

    CErrorList* onX(CAttrValue* value) { return record("x", value); }
    CErrorList* onY(CAttrValue* value) { return record("y", value); }
    CErrorList* onZ(CAttrValue* value) { return record("z", value); }
    CErrorList* onFail(CAttrValue* value) {
        if (value->getBool())
            return TML_ERROR(fullName(), "@tmlstr_Test_fail Handler of '%1' failed.", fullName());
        return nullptr;
    }

    static void describe(CClassBinder<TRecorder>& binder) {
        TML_BIND_ATTR(binder, "x", onX);
        TML_BIND_ATTR(binder, "y", onY);
        TML_BIND_ATTR(binder, "z", onZ);
        TML_BIND_ATTR(binder, "fail", onFail);
    }

protected:
    CErrorList* record(const char* attr, CAttrValue* value) {
        calls().push_back(std::string(attr) + " " + nameOf(this) + "=" + utf8(value->getString()));
        return nullptr;
    }

private:
    std::string m_nameAtDeletion() const { return nameOf(this); }
};

// A derived class that binds "x" again.
class TDerived : public TRecorder {
    TML_OBJECT_CLASS(TDerived)

public:
    CErrorList* onDerivedX(CAttrValue* value) { return record("derived-x", value); }
    static void describe(CClassBinder<TDerived>& binder) { TML_BIND_ATTR(binder, "x", onDerivedX); }
};

// Another class beside TRecorder, for failed casts.
class TOther : public CObject {};

// The rows the tests register: "core:object" (the tag the compiled fixtures use) makes recorders.
inline const CClassTagEntry* testRows() {
    static const CClassTagEntry rows[] = {
        classRow<TRecorder>("core:object"),
        classRow<TDerived>("test:derived"),
        classRow<TOther>("test:other"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class RecordingListener : public CLogListener {
public:
    std::vector<std::string> lines;
    void onLogLine(const CString& line) override { lines.push_back(utf8(line)); }
};

// Registers class-tag rows and makes a shared root (so that trees stay writable) and a root of the
// test's own; the teardown destroys both trees and empties the registry.
class TreeTestBase : public ::testing::Test {
protected:
    void setUpTrees(std::initializer_list<const CClassTagEntry*> tables) {
        setUpTrees(std::vector<const CClassTagEntry*>(tables));
    }
    void setUpTrees(const std::vector<const CClassTagEntry*>& tables) {
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        for (const CClassTagEntry* table : tables) CClassTagTable::appendRows(rows, table);
        CClassTagTable::sort(rows);
        ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);
        shared = new CObject();
        shared->initAsRoot();
        CObject::setSharedRoot(shared);
        root = new CObject();
        root->initAsRoot();
        calls().clear();
    }
    void TearDown() override {
        setLogListener(nullptr);
        CObject::destroyTree(root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(shared);
        CClassRegistry::clear();
        calls().clear();
    }

    // Adds a child and runs its lifecycle as createChild does.
    template <typename T = CObject> T* add(CObject* parent, const char* tag, const char* name) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
        if (!child) return nullptr;
        EXPECT_EQ(child->init(), nullptr);
        EXPECT_EQ(child->postInit(), nullptr);
        EXPECT_EQ(child->initChilds(), nullptr);
        return dynamic_cast<T*>(child);
    }

    // Creates an object by tag below parent with the attributes given and runs its lifecycle;
    // the message of the first failing step, empty for success. object receives the object.
    std::string create(CObject* parent, const char* tag, const char* name,
                       std::initializer_list<std::pair<const char*, const char*>> attributes,
                       CObject** object = nullptr) {
        CObject* made = nullptr;
        EXPECT_EQ(parent->addChild(made, CString(tag), CString(name), false), nullptr);
        if (object) *object = made;
        if (!made) return "not made";
        for (const auto& [attribute, value] : attributes)
            EXPECT_EQ(made->setAttribute(CString(attribute), CString(value), false), nullptr);
        std::string message = filetest::takeMessage(made->init());
        if (message.empty()) message = filetest::takeMessage(made->postInit());
        if (message.empty()) message = filetest::takeMessage(made->initChilds());
        return message;
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
};

// Each test starts with the test rows registered and the two trees of TreeTestBase.
class ObjectTest : public TreeTestBase {
protected:
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({testRows()});
    }

    // Loads a compiled fixture into the root and expects success.
    void load(const char* resource) {
        std::vector<std::string> errors = takeEntries(root->loadDescription(CString(resource), true));
        ASSERT_TRUE(errors.empty()) << errors[0];
    }

    CObject* at(const char* path) const { return root->findObject(CString(path)); }
    std::string attr(const CObject* object, const char* name) const {
        return utf8(object->getAttrString(CString(name)));
    }
};

// The first entry (the message) of an error list, which is deleted; empty for success.
inline std::string message(CErrorList* list) {
    std::vector<std::string> entries = takeEntries(list);
    return entries.empty() ? std::string() : entries[0];
}

} // namespace tml::objecttest
