// libFuzzer target: arbitrary bytes that pass the description check are built into an object tree,
// as the application loads its descriptions, and every run-time template of the tree is then
// instantiated below the object that defines it. Every class the product holds is registered
// (those that read the user's settings, the shared attribute, the CC table, the preset converter and
// the parameter registry, are not), the timers and the event bridges have their window classes and
// a headless message loop, and the tree has a notify server and a shared root beside it. Building may fail
// with an error, but never reads outside the bytes, leaks, recurses or expands without end; the loop is
// pumped once afterwards so that what the build posted is delivered, and then everything is destroyed again.
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CDescriptionReader.h"
#include "Core/CDescriptionStrings.h"
#include "Core/CErrorList.h"
#include "Core/CLogListener.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/Log.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tml;

namespace {

// At most this many instances are made from one input.
constexpr int kMaxInstances = 64;

class QuietLog : public CLogListener {
public:
    void onLogLine(const CString&) override {}
};

void drop(CErrorList* error) {
    delete error;
}

void require(bool condition) {
    if (!condition) std::abort();
}

// Registers the classes and the window classes once; the loop serves the fuzzing thread.
CHeadlessMessageLoop& setUp() {
    static CHeadlessMessageLoop* loop = [] {
        auto* made = new CHeadlessMessageLoop(0);
        static QuietLog quiet;
        setLogListener(&quiet);
        require(!CTimerClass::init(CString("Orlan Fuzz ")));
        require(!CBridgeWindowClass::init(CString("Orlan Fuzz ")));
        CArray<const CClassTagEntry*> rows;
        CArray<const CClassTagEntry*> all;
        CClassTagTable::collect(all);
        for (const CClassTagEntry* row : all)
            if (std::strcmp(row->tag, "core:shared-attribute") != 0 &&
                std::strcmp(row->tag, "audio:cctable") != 0 &&
                std::strcmp(row->tag, "audio:cvt-preset") != 0 &&
                std::strcmp(row->tag, "audio:param-registry") != 0)
                rows.add(row);
        require(!CClassRegistry::registerRows(rows));
        return made;
    }();
    return *loop;
}

// The run-time templates defined at or below object, with the objects that define them.
void collectTemplates(CObject* object, CArray<CObject*>& definers, CArray<CObject*>& templates) {
    for (int i = 0; i < object->childCount(); ++i) {
        CObject* child = object->child(i);
        if (child->templateBody()) {
            definers.add(object);
            templates.add(child);
        }
        collectTemplates(child, definers, templates);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CErrorList* invalid = CDescriptionReader::check(data, size);
    if (invalid) {
        delete invalid;
        return 0;
    }
    CHeadlessMessageLoop& loop = setUp();

    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    require(!CDescriptionReader::parseHeader(data, size, strings, top, true));

    CObject* shared = new CObject();
    shared->initAsRoot();
    CObject::setSharedRoot(shared);
    CObject* root = new CObject();
    root->initAsRoot();
    root->setNotifyServer(new CNotifyServer());

    // Built in place, as an embedded description is: template bodies point into the input.
    CDescriptionReader reader(data, size, top, strings);
    drop(root->buildFromDescription(reader, strings, true, true, true, false, false));

    // Each template found is instantiated once below its definer by its name; the instances may
    // define templates of their own, which the next round instantiates in turn.
    int instances = 0;
    CArray<CObject*> done;
    for (bool found = true; found && instances < kMaxInstances;) {
        found = false;
        CArray<CObject*> definers;
        CArray<CObject*> templates;
        collectTemplates(root, definers, templates);
        for (int i = 0; i < templates.count() && instances < kMaxInstances; ++i) {
            if (done.indexOf(templates[i]) >= 0) continue;
            done.add(templates[i]);
            found = true;
            ++instances;
            // Building destroys only objects it has just made (a child whose build failed), so
            // what was collected stays in place for the round.
            const CString templateName(templates[i]->getAttrString(CString("name")));
            CObject* child = nullptr;
            drop(definers[i]->createChild(child, templateName, CString("instance"), false, nullptr, nullptr));
        }
    }

    loop.advance(1000);
    loop.pump();

    CObject::destroyTree(root);
    CObject::setSharedRoot(nullptr);
    CObject::destroyTree(shared);
    strings->release();
    return 0;
}
