#pragma once
// The class-tag table: one constant row per class tag, with the function that creates an object of
// the class and the function that fills its class description. Each subsystem keeps its own rows
// in its own source (a constant array ended by the end row, returned by a function such as
// CCoreClassTags::rows); the program lists the subsystems it holds in kProductClassTagTables, and
// collect gathers their rows into one list in ascending byte order of the tag.
//
// A row is written with classRow (Core/ObjectClass.h), which takes both functions from the class:
//   const CClassTagEntry kUIRows[] = {
//       classRow<CKnob>("ui:knob"),
//       classRow<CStdEventBridge, &CStdEventBridge::create>("ui:ui-event-bridge"),
//       CClassTagTable::kEndRow,
//   };
//
// The table is only read: collecting allocates nothing but the caller's array and cannot fail.
// Registration (CClassRegistry::registerRows) walks the collected rows and rejects a tag that
// stands twice with the message of CObject::registerCreator.
#include "Core/CArray.h"

namespace tml {

class CObject;
class CClassDescription;
class CClassTagTable;

class CClassTagEntry {
public:
    // The class tag, NUL-terminated 8-bit text; the end row has an empty tag.
    const char* tag;
    // Makes a new object of the class with the given description; null in the end row.
    CObject* (*creator)(CClassDescription* description);
    // Fills the description with the attribute and event names the class handles; null in the
    // end row.
    void (*describe)(CClassDescription* description);

private:
    // Rows are made from one class by classRow, so that the creator and the describe function
    // cannot belong to different classes.
    constexpr CClassTagEntry(const char* tag_, CObject* (*creator_)(CClassDescription*),
                             void (*describe_)(CClassDescription*))
        : tag(tag_), creator(creator_), describe(describe_) {}

    template <typename T> friend constexpr CClassTagEntry classRow(const char* tag);
    template <typename T, T* (*Create)(CClassDescription*)>
    friend constexpr CClassTagEntry classRow(const char* tag);
    friend class CClassTagTable;
};

class CClassTagTable {
public:
    // The rows of one subsystem, ended by the end row.
    using RowsFunction = const CClassTagEntry* (*)();

    // The row that ends a table.
    static constexpr CClassTagEntry kEndRow{"", nullptr, nullptr};

    // Appends every row of every table of kProductClassTagTables to out (which is emptied first)
    // and sorts the whole list by tag. Rows with the same tag keep the order of their tables, so a
    // duplicate is rejected at its second occurrence.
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

// The row tables of the subsystems that the program holds, in the order in which collect gathers
// them, ended by null. The product defines the list (Sources/Product/ProductClassTagTables.cpp)
// and every program that needs all its classes links it (the plug-in, orlan-desc, the core tests);
// the library's weak default is empty, so a program that links no list has no class tags.
extern const CClassTagTable::RowsFunction kProductClassTagTables[];

} // namespace tml
