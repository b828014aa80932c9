/*
 * Collects what one edit changed, keyed by parameter name and then by group. captureBefore has to
 * come first for a group, as captureAfter only fills a group record that already exists. The
 * history compares two records with matches and folds the later one into the earlier with
 * takeAfterFrom; clone copies a whole record.
 */
#include "Audio/CAudioParamUndoData.h"

#include "Audio/CAudioParamStorage.h"

namespace tml {

CAudioParamUndoData* CAudioParamUndoData::clone() const {
    CAudioParamUndoData* copy = new CAudioParamUndoData(title, mergeFlag, mergeId);
    for (auto* node : entries) {
        Entry& entry = copy->entries.findOrInsert(node->key())->value();
        for (CAudioParamUndoValues* values : node->value().groups) entry.groups.add(values->clone());
        for (auto* edit : node->value().editsBegun)
            entry.editsBegun.findOrInsert(edit->key())->value() = edit->value();
    }
    return copy;
}

CAudioParamUndoValues* CAudioParamUndoData::findGroup(const CString& paramName, int32_t group) const {
    auto* node = entries.find(paramName);
    if (!node) return nullptr;
    for (CAudioParamUndoValues* values : node->value().groups)
        if (values->group == group) return values;
    return nullptr;
}

void CAudioParamUndoData::captureBefore(const CString& paramName, int32_t group,
                                        const CAudioParamStorage& storage, bool absent) {
    Entry& entry = entries.findOrInsert(paramName)->value();
    for (CAudioParamUndoValues* values : entry.groups)
        if (values->group == group) return; // the before row is that of the first change
    CAudioParamUndoValues* values = new CAudioParamUndoValues();
    values->group = group;
    values->captureBefore(storage, absent);
    entry.groups.add(values);
}

void CAudioParamUndoData::captureAfter(const CString& paramName, int32_t group,
                                       const CAudioParamStorage& storage, bool absent) {
    CAudioParamUndoValues* values = findGroup(paramName, group);
    // After a format change the new row could not be read with the format kept for the before row,
    // so the last after row taken stays.
    if (!values || !(values->format == storage.format())) return;
    values->captureAfter(storage, absent);
}

// Hands out pointers into the entries themselves, so they hold only while this record and its
// entries exist.
void CAudioParamUndoData::getEntries(CArray<EditsBegun*>& out) {
    out.setCount(0);
    for (auto* node : entries) out.add(&node->value().editsBegun);
}

// An entry can exist without groups, so submitting tests this sum, not the number of entries, to
// recognize a record that captured nothing.
int CAudioParamUndoData::groupCount() const {
    int count = 0;
    for (auto* node : entries) count += node->value().groups.count();
    return count;
}

bool CAudioParamUndoData::matches(const CAudioParamUndoData& other) const {
    // Equal counts plus each name found on the other side mean that both records name the same
    // parameters.
    if (entries.count() != other.entries.count()) return false;
    for (auto* node : entries) {
        auto* theirs = other.entries.find(node->key());
        if (!theirs) return false;
        const auto& mine = node->value().groups;
        const auto& them = theirs->value().groups;
        if (mine.count() != them.count()) return false;
        for (int i = 0; i < mine.count(); ++i)
            if (mine[i]->group != them[i]->group || mine[i]->afterCount != them[i]->afterCount ||
                !(mine[i]->format == them[i]->format))
                return false;
    }
    return true;
}

void CAudioParamUndoData::takeAfterFrom(const CAudioParamUndoData& other) {
    for (auto* node : entries) {
        auto* theirs = other.entries.find(node->key());
        if (!theirs) continue;
        const auto& mine = node->value().groups;
        const auto& them = theirs->value().groups;
        // Pairs the rows by index, which relies on matches having confirmed the same groups in the
        // same order; the before rows stay untouched.
        for (int i = 0; i < mine.count() && i < them.count(); ++i) mine[i]->takeAfterFrom(*them[i]);
    }
}

} // namespace tml
