#pragma once
// What the class registry holds for a tag: its description, a fresh object made by its creator, and
// the attribute and event names its description binds.
#include "Core/CClassRegistry.h"
#include "Core/CString.h"
#include "Core/FileTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tml::classrecordtest {

using filetest::utf8;

inline CClassDescription* descriptionOf(const char* tag) {
    const CCreatorEntry* entry = CClassRegistry::find(CString(tag));
    EXPECT_NE(entry, nullptr) << tag;
    return entry ? entry->description : nullptr;
}

// A fresh object of the tag's class, made as a description makes it, before any init.
inline CObject* createByTag(const char* tag) {
    const CCreatorEntry* entry = CClassRegistry::find(CString(tag));
    return entry ? entry->creator(entry->description) : nullptr;
}

// The attribute names the description binds (none without a description).
inline std::set<std::string> attrNames(const CClassDescription* description) {
    std::set<std::string> names;
    if (description)
        for (auto* entry = description->attrMap().begin().node(); entry; entry = entry->next())
            names.insert(utf8(entry->key()));
    return names;
}

inline std::set<std::string> attrNames(const char* tag) {
    return attrNames(descriptionOf(tag));
}

// Event name to whether the handler gets the argument list.
inline std::map<std::string, bool> eventForms(const CClassDescription* description) {
    std::map<std::string, bool> forms;
    if (description)
        for (auto* entry = description->eventMap().begin().node(); entry; entry = entry->next())
            forms[utf8(entry->key())] = entry->value().flag == 1;
    return forms;
}

inline std::map<std::string, bool> eventForms(const char* tag) {
    return eventForms(descriptionOf(tag));
}

} // namespace tml::classrecordtest
