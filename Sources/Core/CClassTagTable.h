#pragma once
// The class-tag table: one constant row per class tag, with the function that creates an object of
// the class and the function that fills its class description. Each subsystem keeps its own rows
// in its own source (a constant array ended by the end row, returned by a function such as
// CCoreClassTags::rows) and is listed once in CClassTagTable.cpp; collect gathers the rows of every
// subsystem into one list in ascending byte order of the tag.
//
// The table is only read: collecting allocates nothing but the caller's array and cannot fail.
// Registration (CClassRegistry::registerRows) walks the collected rows and rejects a tag that
// stands twice with the message of CObject::registerCreator.
#include "Core/CArray.h"

namespace tml {

class CObject;
class CClassDescription;

struct CClassTagEntry {
    // The class tag, NUL-terminated 8-bit text; the end row has an empty tag (or null).
    const char* tag;
    // Makes a new object of the class with the given description; null in the end row.
    CObject* (*creator)(CClassDescription* description);
    // Lists the attribute and event names the class handles; null in the end row.
    void (*describe)(CClassDescription* description);
};

class CClassTagTable {
public:
    // The rows of one subsystem, ended by the end row.
    using RowsFunction = const CClassTagEntry* (*)();

    // Appends every row of every subsystem to out (which is emptied first) and sorts the whole
    // list by tag. Rows with the same tag keep the order of their subsystems, so a duplicate is
    // rejected at its second occurrence.
    static void collect(CArray<const CClassTagEntry*>& out);
    // Appends the rows of one table, up to its end row.
    static void appendRows(CArray<const CClassTagEntry*>& out, const CClassTagEntry* rows);
    // Sorts rows in ascending byte order of the tag (stable).
    static void sort(CArray<const CClassTagEntry*>& rows);
    // The first tag of sorted rows that stands twice, or null.
    static const char* findDuplicate(const CArray<const CClassTagEntry*>& rows);
    // True for the end row: no creator.
    static bool isEndRow(const CClassTagEntry& row) { return row.creator == nullptr; }
};

} // namespace tml
