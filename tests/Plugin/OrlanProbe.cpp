// The probe build's own exports (tools/orlan-probe.h): what orlan-host asks of the plug-in library
// in tests, and the set-up that makes its start-up fail. Built only into the probe library, never
// into the product.
#include "orlan-probe.h"

#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CLibraryEntry.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/CTimerClass.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "Platform/CHeadlessSystemBackend.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CFileDialog.h"

#include <cstdio>
#include <string>

using namespace tml;

namespace {

// The converted bytes stay in a local because chars8() points into them. The length is passed
// along, so the copy doesn't depend on a terminating zero.
std::string utf8(const CString& text) {
    const CString bytes = text.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

// Stands in for the processor check and refuses every machine, so a test can reach that failure on
// any hardware.
bool noProcessor() {
    return false;
}

// "core:object" a second time: registering the table fails at this row.
const CClassTagEntry kDuplicateRows[] = {
    classRow<CObject>("core:object"),
    CClassTagTable::kEndRow,
};

// Counts all descendants by recursion, leaving out the object itself: a root with two children,
// one of which has a child of its own, gives (1 + 1) + (1 + 0) = 3. The object must not be null.
int countBelow(const CObject* object) {
    int count = 0;
    for (int i = 0; i < object->childCount(); ++i) count += 1 + countBelow(object->child(i));
    return count;
}

// Writes each parent before its children, one line per object, indented by two spaces per level.
// The caller starts at depth 1, so direct children of the root get two spaces and theirs four.
void describeTree(std::string& out, const CObject* object, int depth) {
    for (int i = 0; i < object->childCount(); ++i) {
        const CObject* child = object->child(i);
        out += std::string(size_t(2 * depth), ' ') + "shared::" + utf8(child->fullName()) + " (" +
               utf8(child->tag()) + ", " + std::to_string(child->attributes().count()) + " attributes)\n";
        describeTree(out, child, depth + 1);
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void orlanProbeSetLogFile(const char* path) {
    setLogFilePath(path);
}

__attribute__((visibility("default"))) void orlanProbeFailProcessorCheck() {
    setProcessorCheck(&noProcessor);
}

// The rows have static storage, so the pointer handed over stays valid after this call returns.
__attribute__((visibility("default"))) void orlanProbeAddDuplicateClassTag() {
    CApplication::setAdditionalClassTags(kDuplicateRows);
}

// Fills the numeric fields first, since the text report below is built from them. The caller must
// pass a valid state.
__attribute__((visibility("default"))) void orlanProbeGetState(OrlanProbeState* state) {
    const CObject* shared = CObject::sharedRoot();
    state->attached = CLibraryEntry::isAttached();
    state->applicationExists = CApplication::instance() != nullptr;
    state->classTags = CClassRegistry::creatorCount();
    state->resources = CResourceMap::count();
    // -1 means there is no shared root, while 0 means a root without children.
    state->sharedObjects = shared ? countBelow(shared) : -1;
    state->uiScale = uiScale;
    // The cast gives null when another backend is current; the count is then -1, not 0.
    auto* backend = dynamic_cast<CHeadlessSystemBackend*>(&CSystemBackend::current());
    state->errorWindows = backend ? int(backend->errorWindows().size()) : -1;

    std::string report;
    // An attached library without an application object is reported as a failed start-up.
    if (!state->attached)
        report += "start-up: not run\n";
    else
        report += std::string("start-up: ") + (state->applicationExists ? "succeeded" : "failed") + "\n";
    report += "module path: " + utf8(CSystem::modulePath()) + "\n";
    report += "ui-scale: " + utf8(CString::fromReal(uiScale, 2)) + "\n";
    auto registered = [](bool here) { return here ? " (registered)" : " (not registered here)"; };
    report += "window classes: timer '" + utf8(CTimerClass::className()) + "'" +
              registered(CTimerClass::isRegistered()) + ", event bridge '" +
              utf8(CBridgeWindowClass::className()) + "'" + registered(CBridgeWindowClass::isRegistered()) +
              ", file dialog '" + utf8(CFileDialog::className()) + "'" +
              registered(CFileDialog::isRegistered()) + "\n";
    report += "fatal-error windows shown: " + std::to_string(state->errorWindows) + "\n";
    CArray<const CClassTagEntry*> rows;
    CClassTagTable::collect(rows);
    report += "class tags: " + std::to_string(state->classTags);
    const char* separator = " (";
    for (const CClassTagEntry* row : rows) {
        // Collected rows that the registry doesn't know are left out of the list.
        if (!CClassRegistry::find(CString(row->tag))) continue;
        report += separator + std::string(row->tag);
        // The first name opens the bracket and later ones follow a comma, as in "class tags: 2 (a,
        // b)".
        separator = ", ";
    }
    report += state->classTags ? ")\n" : "\n";
    report += "embedded resources: " + std::to_string(state->resources) + "\n";
    if (!shared) {
        report += "shared tree: none\n";
    } else {
        report += "shared tree: " + std::to_string(state->sharedObjects) + " objects below the root\n";
        describeTree(report, shared, 1);
    }
    // A report longer than the buffer is cut and still null-terminated. The "%s" keeps percent
    // signs in names from being read as formats.
    std::snprintf(state->report, sizeof state->report, "%s", report.c_str());
}

} // extern "C"
