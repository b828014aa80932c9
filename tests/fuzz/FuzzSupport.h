#pragma once
// What the fuzz targets that build framework objects share: a log that stays quiet, a check that
// stops the run at the broken expectation, and the set-up of a quiet framework with its stores in a
// fresh folder and one description loaded as the shared tree.
#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CResourceTable.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "Core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace fuzzsupport {

class QuietLog : public tml::CLogListener {
public:
    void onLogLine(const tml::CString&) override {}
};

// Stops the run with the place of the broken expectation.
inline void requireAt(bool condition, const char* file, int line) {
    if (condition) return;
    std::fprintf(stderr, "%s:%d: expectation broken\n", file, line);
    std::abort();
}

// Silences the log, points the per-user and all-users stores and the module's path into a fresh
// folder under /tmp (nothing of the user running the fuzzer is read or written), registers the
// classes of the given class-tag tables and loads the description as the shared tree.
inline void startQuietFramework(const char* folderPrefix,
                                std::initializer_list<const tml::CClassTagEntry*> classTables,
                                const char* description) {
    static QuietLog quiet;
    tml::setLogListener(&quiet);
    std::string folder = std::string("/tmp/") + folderPrefix + "-XXXXXX";
    requireAt(::mkdtemp(folder.data()) != nullptr, __FILE__, __LINE__);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", folder.c_str(), 1);
    tml::CSystem::setModulePath(tml::CString((folder + "/plugin.so").c_str()));
    tml::CResourceMap::fillFromLinkedTable();
    tml::CArray<const tml::CClassTagEntry*> rows;
    for (const tml::CClassTagEntry* table : classTables) tml::CClassTagTable::appendRows(rows, table);
    tml::CClassTagTable::sort(rows);
    requireAt(tml::CClassRegistry::registerRows(rows) == nullptr, __FILE__, __LINE__);
    auto* shared = new tml::CObject();
    shared->initAsRoot();
    tml::CObject::setSharedRoot(shared);
    requireAt(shared->loadDescription(tml::CString(description), true) == nullptr, __FILE__, __LINE__);
}

// Embeds the bank as the resource name, as the build embeds a factory bank: its size as four
// little-endian bytes, then the bank's block. One bank per program run.
inline void embedFactoryBank(const tml::CAudioPresetBank& bank, const char* name) {
    static std::string blob;
    static std::string resourceName;
    tml::CMemoryWriteBuffer out;
    requireAt(bank.saveBlock(out) == nullptr, __FILE__, __LINE__);
    tml::CMemoryBlock bytes;
    out.getData(bytes, true);
    blob.assign(4, '\0');
    for (int i = 0; i < 4; ++i) blob[size_t(i)] = char((uint32_t(bytes.size()) >> (8 * i)) & 0xFF);
    blob.append(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.size()));
    resourceName = name;
    static tml::CResourceTableEntry table[] = {
        {nullptr, ""},
        {nullptr, ""},
    };
    table[0] = {reinterpret_cast<const uint8_t*>(blob.data()), resourceName.c_str()};
    tml::CResourceMap::fill(table);
}

} // namespace fuzzsupport

#define require(condition) fuzzsupport::requireAt((condition), __FILE__, __LINE__)
