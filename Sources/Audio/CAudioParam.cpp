/*
 * Stores the values, defaults and info of one parameter and tells others when the values change.
 * Edits, resets and loads prepare a CAudioParamChange under the parameter's lock, leave the lock,
 * and pass the change to applyBuilt, which stores it and calls announce; a load of all groups
 * stores directly and only announces. announce serves the batch or change queue, the preset
 * selector, the bridges and the filters without holding the parameter's lock, so they can use the
 * parameter. A lock scope spans a whole changing operation, up to its last announcement. Binding
 * records come from pooled blocks kept by the parameter.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamBroadcast.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilterHooks.h"
#include "Audio/CAudioParamRegistryHooks.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COwnedArray.h"
#include "Core/Log.h"

namespace tml {

namespace {

// Template element e of a storage (element 0 beyond the template), or null without template values.
const double* templateElement(const CAudioParamStorage& storage, int32_t e) {
    // The pointer leads into the storage, so it is good only while the parameter's lock is held.
    // With 4 template elements of size 2, e = 3 gives offset 6, while e = 7 and e = -1 give offset
    // 0.
    const int32_t t = storage.templateElementCount();
    if (t == 0) return nullptr;
    if (e < 0 || e >= t) e = 0;
    return storage.templateValues().data() + size_t(e) * size_t(storage.format().elementSize);
}

// A change built while the parameter's lock is held and applied after it was left: it owns its
// values and, for the data-typed formats, the items they refer to.
struct PlannedChange {
    TML_POOL_OBJECT

    CAudioParamChange change;
    // change.values is not set until finish, because growing this array may move it.
    CAudioParamValueArray values;
    CAudioParamData data;

    // Appends count elements of source values (indices into pool for the data-typed formats).
    void addElements(const double* source, int32_t count, const CAudioParamData& pool) {
        // change.format must be set by now: it gives the element size and tells whether the values
        // are item indices. With size 2 and count 3, six numbers are appended.
        const int32_t s = change.format.elementSize > 0 ? change.format.elementSize : 0;
        const int start = values.count();
        values.resize(start + count * s);
        // An item index means something only in its own pool. The item is copied into data and its
        // new index stored, so the change stays valid when the source pool is altered after the
        // lock is left.
        for (int i = 0; i < count * s; ++i)
            values[start + i] = change.format.isDataTyped()
                                    ? data.copyItem(CAudioParamData::indexOf(source[i]), pool)
                                    : source[i];
        change.elementCount += count;
    }
    // Points the change at the values and the pool.
    const CAudioParamChange& finish() {
        change.values = change.elementCount > 0 ? values.data() : nullptr;
        change.data = &data;
        return change;
    }
};

// Changes applied in order, each with the scope and context given.
class ChangePlan {
public:
    // Starts without elements; left like that with resize set, the change empties its group.
    PlannedChange* add(int32_t group, int32_t first, bool resize, const CAudioParamFormat& format) {
        PlannedChange* planned = m_items.addNew();
        planned->change.group = group;
        planned->change.firstElement = first;
        planned->change.resize = resize;
        planned->change.format = format;
        return planned;
    }
    int count() const { return m_items.count(); }
    PlannedChange* operator[](int i) const { return m_items[i]; }

private:
    COwnedArray<PlannedChange> m_items;
};

void logUnexpected(const char* format, int32_t element, int32_t expected, const CString& name) {
    logLine(format, int(element), int(expected), name.narrowed().chars8());
}

} // namespace

// Points at the shared empty string, so *name can be read before a real name is set.
CAudioParam::CAudioParam() : name(&CString::empty()) {}

CAudioParam::~CAudioParam() {
    presetNameLinks.clear();
    blockChanges.clear();
    // Records live inside their blocks and are not freed one by one, so bindings taken from this
    // parameter end here. No destructor runs for them.
    for (int i = 0; i < m_bindingBlockCount; ++i) CPoolAllocator::free(m_bindingBlocks[i]);
}

CAudioControlLock* CAudioParam::controlLock() const {
    return collector ? &collector->controlLock : nullptr;
}

// ---- The change operation ------------------------------------------------------------------------

void CAudioParam::applyChange(const CAudioParamChange& change, CAudioParamLockScope* scope,
                              const CAudioParamChangeContext& context) {
    CAudioParamLockScope own(scope, controlLock(), context.deliverNow);
    applyBuilt(change, own, context);
    own.release();
}

// Stores under the parameter's lock, then announces without it. Callers hold a scope but must have
// left the lock, or the announcement would run under it.
void CAudioParam::applyBuilt(const CAudioParamChange& change, CAudioParamLockScope& scope,
                             const CAudioParamChangeContext& context) {
    // Declared outside the locked block because applied may point to it until announce returns.
    PlannedChange widened;
    const CAudioParamChange* applied = &change;
    CErrorList* refusal = nullptr;
    {
        CCriticalSectionLock guard(lock);
        const int32_t g = change.group;
        const int32_t n = values.elementCount(g);
        const int32_t f = change.firstElement;
        // A change that starts beyond the group's elements is widened to start at its end, the
        // missing elements taken from the template. Without template values the storage refuses it.
        if (g != CAudioParamChange::kRedefine && f > n && values.templateElementCount() > 0 &&
            (change.values || change.elementCount == 0)) {
            // Keeps group, format, resize and origin; the count starts at 0 because addElements
            // adds to it. Example: a group of 2 elements and a change of 1 element at 5 become a
            // change at 2 with 4 elements, of which 2, 3 and 4 come from the template.
            widened.change = change;
            widened.change.firstElement = n;
            widened.change.elementCount = 0;
            for (int32_t e = n; e < f; ++e) widened.addElements(templateElement(values, e), 1, values.data());
            if (change.elementCount > 0)
                widened.addElements(change.values, change.elementCount,
                                    change.data ? *change.data : CAudioParamData::empty());
            applied = &widened.finish();
        }
        if (context.undoData && !info.isUndoDisabled) {
            // Before, change and after lie under one lock, so no other change can slip into the
            // undo record.
            context.undoData->captureBefore(*name, g, values, false);
            refusal = values.applyChange(*applied);
            context.undoData->captureAfter(*name, g, values, false);
        } else {
            refusal = values.applyChange(*applied);
        }
    }
    if (refusal) CErrorList::logAndDelete(refusal);
    // The widened change is announced, so receivers also get the filled-in elements.
    announce(*applied, scope, context, true);
}

void CAudioParam::announce(const CAudioParamChange& change, CAudioParamLockScope& scope,
                           const CAudioParamChangeContext& context, bool withSelector) {
    // A batch takes the place of the collector's queue; the steps below run either way.
    if (context.batch)
        context.batch->addChange(this, change, context.time);
    else if (collector)
        collector->queueTimedChange(this, change, context.deliverNow, context.time);

    if (withSelector) {
        CAudioParamRegistryHooks* selector;
        {
            CCriticalSectionLock guard(lock);
            selector = presetSelector;
        }
        if (selector) selector->onSelectorChange(change, context);
    }

    if (collector) {
        // The broadcast lives on the stack and holds plain pointers to the change and the scope:
        // it is valid for this call only.
        CAudioParamBroadcast broadcast;
        broadcast.source = change.origin;
        broadcast.key = int64_t(reinterpret_cast<intptr_t>(this));
        broadcast.param = this;
        broadcast.change = &change;
        broadcast.scope = &scope;
        collector->notifyBridges(&broadcast);
    }

    // The list is read one entry at a time under the lock: a filter may be added meanwhile.
    for (int i = 0;; ++i) {
        CAudioParamFilterHooks* filter = nullptr;
        {
            CCriticalSectionLock guard(lock);
            if (i < m_filters.count()) filter = m_filters[i];
        }
        if (!filter) break;
        filter->onSourceChange(this, change, context);
    }
}

// ---- Info, texts, preset names, filters ----------------------------------------------------------

void CAudioParam::setInfo(const CAudioParamInfo& newInfo, CAudioParamLockScope* scope,
                          const CAudioParamChangeContext& context) {
    CAudioParamLockScope own(scope, controlLock(), context.deliverNow);
    CAudioParamRegistryHooks* selector = nullptr;
    // Only parameters with one real number per element can have a selector. The search runs before
    // the lock is taken, and an object of another type gives null.
    if (!newInfo.registryName.isEmpty() && newInfo.format.elementSize == 1 &&
        newInfo.format.dataType == CAudioParamFormat::kReal && collector)
        selector = dynamic_cast<CAudioParamRegistryHooks*>(collector->findObject(newInfo.registryName));

    CAudioParamFormat format;
    {
        CCriticalSectionLock guard(lock);
        // The same name, element size and data type count as the same definition: the call then
        // changes nothing, and other differences, such as new default rows, are not taken over.
        if (info.valid && info.name == newInfo.name &&
            info.format.elementSize == newInfo.format.elementSize &&
            info.format.dataType == newInfo.format.dataType)
            return;
        // The revision continues from the old info, whatever newInfo holds: after 4 comes 5.
        const int32_t revision = info.format.revision;
        info = newInfo;
        info.format.revision = revision + 1;
        info.valid = true;
        presetSelector = selector;
        format = info.format;
    }

    CAudioParamChangeContext rowContext = context;
    rowContext.undoData = nullptr;
    const int32_t s = format.elementSize > 0 ? format.elementSize : 1;
    for (int i = 0; i < newInfo.defaultRows.count(); ++i) {
        const CAudioParamValueArray* row = newInfo.defaultRows[i];
        CAudioParamChange change;
        // Row 0 goes out as kRedefine, as addFilter does with the template, the others under their
        // own number: three rows give kRedefine, 1 and 2.
        change.group = i == 0 ? CAudioParamChange::kRedefine : i;
        change.firstElement = 0;
        change.elementCount = row ? row->count() / s : 0;
        change.resize = true;
        change.format = format;
        change.values = change.elementCount > 0 ? row->data() : nullptr;
        change.data = &newInfo.data;
        applyBuilt(change, own, rowContext);
        // Locked only after applyBuilt, so the announcement ran without it. The defaults take the
        // same change as the values.
        CCriticalSectionLock guard(lock);
        if (CErrorList* refusal = defaults.applyChange(change)) CErrorList::logAndDelete(refusal);
    }
    own.release();
}

void CAudioParam::setStringValue(int32_t group, int32_t element, const CString& text, CObject* origin,
                                 CAudioParamUndoData* undoData, CAudioParamChangeQueue* batch) {
    CAudioParamData scratch;
    // A string value is stored as the index of its item. The change can point at these locals
    // because applyBuilt returns before they end.
    const double index = scratch.addString(text);
    CAudioParamChangeContext context;
    context.undoData = undoData;
    context.batch = batch;
    CAudioParamLockScope scope(nullptr, controlLock(), false);
    CAudioParamChange change;
    {
        CCriticalSectionLock guard(lock);
        if (!info.valid || info.format.dataType != CAudioParamFormat::kString) return;
        change.format = info.format;
    }
    change.group = group;
    change.firstElement = element;
    change.elementCount = 1;
    change.origin = origin;
    change.values = &index;
    change.data = &scratch;
    applyBuilt(change, scope, context);
    scope.release();
}

CString CAudioParam::getStringValue(int32_t group, int32_t element) {
    CCriticalSectionLock guard(lock);
    if (!info.valid || info.format.dataType != CAudioParamFormat::kString) return CString();
    double value = 0.0;
    if (values.isDefined()) {
        // A missing element, also one with a negative index, reads the template; beyond the
        // template that is its first element.
        if (element >= 0 && values.elementCount(group) > element) {
            value = values.row(group)[element];
        } else if (const double* t = templateElement(values, element)) {
            value = *t;
        }
    }
    return values.data().getString(CAudioParamData::indexOf(value));
}

void CAudioParam::setPresetNamesToUser(int32_t group, CAudioParamUndoData* undoData) {
    const CString user("User");
    CAudioControlLock* control = controlLock();
    // The control lock comes before the link lock, and both are left in reverse order. They are
    // entered by hand, so the loop may use continue but not return.
    if (control) control->enter();
    presetNameLinkLock.enter();
    for (CAudioParam* link : presetNameLinks) {
        CAudioParamLockScope scope(nullptr, link->controlLock(), false);
        CAudioParamFormat format;
        {
            CCriticalSectionLock guard(link->lock);
            if (!link->info.valid || link->info.format.dataType != CAudioParamFormat::kString) continue;
            format = link->info.format;
        }
        // A name already set to User is skipped, which spares an undo entry and a needless
        // announcement.
        if (link->getStringValue(group, 0) == user) continue;
        CAudioParamData scratch;
        const double index = scratch.addString(user);
        CAudioParamChange change;
        change.group = group;
        change.elementCount = 1;
        change.format = format;
        change.values = &index;
        change.data = &scratch;
        CAudioParamChangeContext context;
        context.undoData = undoData;
        link->applyBuilt(change, scope, context);
    }
    presetNameLinkLock.leave();
    if (control) control->leave();
}

void CAudioParam::addFilter(CAudioParamFilterHooks* filter, double time) {
    // What the filter computes from, copied under the lock: it is called without it.
    CAudioParamFormat infoFormat;
    CAudioParamFormat format;
    CAudioParamData data;
    CAudioParamValueArray templateValues;
    COwnedArray<CAudioParamValueArray> rows;
    CArray<int32_t> counts;
    {
        CCriticalSectionLock guard(lock);
        // Added and copied under one lock: a change stored later finds the filter in the list, so
        // none is lost between the copy and the registration.
        m_filters.add(filter);
        infoFormat = info.format;
        format = values.format();
        data.assign(values.data());
        templateValues.assign(values.templateValues().data(), values.templateValues().count());
        for (int g = 0; g < values.groupCount(); ++g) {
            const int32_t n = values.elementCount(g);
            rows.addNew()->assign(values.row(g), n * format.elementSize);
            counts.add(n);
        }
    }
    CAudioParamChangeContext context;
    context.deliverNow = true;
    context.time = time;
    CAudioParamChange change;
    // First the template as kRedefine, then one change for each group: two groups make three
    // calls. Groups without elements are sent too, with null values, so that the filter learns of
    // them.
    change.group = CAudioParamChange::kRedefine;
    change.elementCount = format.elementSize > 0 ? templateValues.count() / format.elementSize : 0;
    change.resize = true;
    change.format = infoFormat;
    change.values = change.elementCount > 0 ? templateValues.data() : nullptr;
    change.data = &data;
    filter->onSourceChange(this, change, context);
    for (int g = 0; g < rows.count(); ++g) {
        CAudioParamChange row;
        row.group = g;
        row.elementCount = counts[g];
        row.resize = true;
        row.format = format;
        row.values = counts[g] > 0 ? rows[g]->data() : nullptr;
        row.data = &data;
        filter->onSourceChange(this, row, context);
    }
}

void CAudioParam::removeFilter(CAudioParamFilterHooks* filter) {
    CCriticalSectionLock guard(lock);
    const int index = m_filters.indexOf(filter);
    if (index >= 0) m_filters.removeAt(index);
}

void CAudioParam::addDerivingFilter() {
    CCriticalSectionLock guard(lock);
    // A count, not a flag: after two adds and one removal the parameter is still derived.
    ++m_derivingFilters;
}

void CAudioParam::removeDerivingFilter() {
    CCriticalSectionLock guard(lock);
    if (m_derivingFilters > 0) --m_derivingFilters;
}

bool CAudioParam::isDerived() {
    CCriticalSectionLock guard(lock);
    return m_derivingFilters > 0;
}

// ---- Resets and stored values ----------------------------------------------------------------------

void CAudioParam::resetToDefault(int32_t group, int32_t element, CAudioParamLockScope* scope,
                                 const CAudioParamChangeContext& context, bool useFirstDefault) {
    CAudioParamLockScope own(scope, controlLock(), context.deliverNow);
    // The plan is built under the lock but applied after it, since applyBuilt announces.
    ChangePlan plan;
    {
        CCriticalSectionLock guard(lock);
        if (!info.valid || group >= values.groupCount()) return;
        // A whole row of the defaults, or an empty row (the group then reads the template).
        auto addDefaultRow = [&](int32_t k) {
            PlannedChange* planned = plan.add(k, 0, true, defaults.format());
            if (defaults.isDefined() && defaults.elementCount(k) > 0)
                planned->addElements(defaults.row(k), defaults.elementCount(k), defaults.data());
        };
        if (group < 0) {
            // The larger count covers both sides: with 3 groups of values and 2 of defaults, group
            // 2 gets an empty row; the other way round, the extra default row is applied as well.
            const int count =
                values.groupCount() > defaults.groupCount() ? values.groupCount() : defaults.groupCount();
            for (int32_t k = 0; k < count; ++k) addDefaultRow(k);
        } else if (element == -1) {
            addDefaultRow(group);
        } else if (element >= 0) {
            // Fills the gap up to the target from the template first: with 2 elements and target
            // 5, changes for 2, 3 and 4 precede the one for 5. If the element exists, k starts at
            // the target and the loop does nothing.
            int32_t k = values.elementCount(group);
            if (values.isDefined() && k > element) k = element;
            for (; k < element; ++k)
                if (const double* t = templateElement(values, k))
                    plan.add(group, k, false, values.format())->addElements(t, 1, values.data());
            // useFirstDefault takes element 0 of default group 0 for whichever target.
            const int32_t dg = useFirstDefault ? 0 : group;
            const int32_t de = useFirstDefault ? 0 : element;
            // Without a default at that place the template serves; without either, nothing is
            // planned for the target.
            if (defaults.isDefined() && defaults.elementCount(dg) > de) {
                plan.add(group, element, false, defaults.format())
                    ->addElements(defaults.row(dg) + size_t(de) * size_t(defaults.format().elementSize), 1,
                                  defaults.data());
            } else if (const double* t = templateElement(values, element)) {
                plan.add(group, element, false, values.format())->addElements(t, 1, values.data());
            }
        }
    }
    for (int i = 0; i < plan.count(); ++i) applyBuilt(plan[i]->finish(), own, context);
    own.release();
}

void CAudioParam::resetToTemplate(int32_t group, int32_t element, bool resize, CAudioParamLockScope* scope,
                                  const CAudioParamChangeContext& context) {
    CAudioParamLockScope own(scope, controlLock(), context.deliverNow);
    ChangePlan plan;
    {
        CCriticalSectionLock guard(lock);
        const CAudioParamFormat& format = values.format();
        const CAudioParamValueArray* row0 = info.defaultRows.count() > 0 ? info.defaultRows[0] : nullptr;
        const int32_t s = format.elementSize > 0 ? format.elementSize : 1;
        const int32_t rowElements = row0 ? row0->count() / s : 0;
        // Group 0 takes the whole template, any other group is emptied.
        auto addTemplateRow = [&](int32_t k) {
            PlannedChange* planned = plan.add(k, 0, true, format);
            if (k == 0 && values.templateElementCount() > 0)
                planned->addElements(values.templateValues().data(), values.templateElementCount(),
                                     values.data());
        };
        if (group < 0) {
            // At least one, so that group 0 takes the template even while the storage has no
            // groups.
            const int count = values.groupCount() > 1 ? values.groupCount() : 1;
            for (int32_t k = 0; k < count; ++k) addTemplateRow(k);
        } else if (element == -1 && group == CAudioParamChange::kRedefine) {
            PlannedChange* planned = plan.add(group, 0, true, format);
            if (rowElements > 0) planned->addElements(row0->data(), rowElements, info.data);
        } else if (element == -1) {
            addTemplateRow(group);
        } else if (group == CAudioParamChange::kRedefine && element >= 1) {
            // The template grows by one element at a time: with 3 elements only element 3 is
            // accepted. The change then holds the old three and element 3 of row 0, or its element
            // 0 when the row is shorter. Another number is logged and changes nothing.
            const int32_t t = values.templateElementCount();
            if (element != t) {
                logUnexpected("Unexpected Element %i (expected %i), param '%s'.", element, t, *name);
            } else if (rowElements > 0) {
                PlannedChange* planned = plan.add(group, 0, true, format);
                planned->addElements(values.templateValues().data(), t, values.data());
                const int32_t e = element < rowElements ? element : 0;
                planned->addElements(row0->data() + size_t(e) * size_t(s), 1, info.data);
            }
        } else if (group == CAudioParamChange::kRedefine) {
            if (rowElements > 0) plan.add(group, 0, true, format)->addElements(row0->data(), 1, info.data);
        } else if (element >= 0) {
            // Uses template element 0 whatever the element number, unlike resetToDefault, which
            // looks for the matching one first.
            if (const double* t = templateElement(values, 0))
                plan.add(group, element, resize, format)->addElements(t, 1, values.data());
        }
    }
    for (int i = 0; i < plan.count(); ++i) applyBuilt(plan[i]->finish(), own, context);
    own.release();
}

CErrorList* CAudioParam::loadStoredValues(const CMemoryBlock& entry, CAudioParamLockScope* scope,
                                          bool intoDefaults, const CAudioParamChangeContext& context,
                                          int32_t group, int32_t element, bool resize) {
    CAudioParamLockScope own(scope, controlLock(), context.deliverNow);
    // The whole entry is read into a scratch storage first: nothing live is touched, captured or
    // announced unless it reads completely.
    CAudioParamStorage scratch;
    int64_t start = 0;
    TML_CHECK(readStoredEntry(entry, intoDefaults, group, scratch, start));

    if (intoDefaults || group == -1) {
        // The entry has been checked: reading it again into the live storage cannot fail unless
        // its format changed meanwhile, which a second check reports.
        CMemoryReader again(entry.data(), entry.size());
        TML_CHECK(again.setPosition(start));
        if (intoDefaults) {
            CCriticalSectionLock guard(lock);
            // Defaults are replaced without undo or announcement, as the live values stay as they
            // are.
            TML_CHECK(defaults.load(again));
            defaults.clampValues(info);
            return nullptr;
        }
        ChangePlan plan;
        int32_t oldCount;
        int32_t newCount;
        {
            CCriticalSectionLock guard(lock);
            if (!(scratch.format() == values.format()))
                return TML_ERROR(
                    CString::empty(),
                    "@tmlstr_CAudioParam_loadStoredValues_FormatChanged The values of '%1' changed "
                    "their format while they were loaded.",
                    *name);
            oldCount = values.groupCount();
            CAudioParamUndoData* undo = context.undoData;
            // Undo needs a before and an after for each group on either side. Going from 2 groups
            // to 4, groups 2 and 3 get a before marked true, as they did not exist; going from 4
            // to 2, they get an after marked true. The old groups must be captured before load
            // replaces them.
            if (undo)
                for (int32_t k = 0; k < oldCount; ++k) undo->captureBefore(*name, k, values, false);
            TML_CHECK(values.load(again));
            // Clamped before the lock is left and before the rows are copied, so neither readers
            // nor receivers see unclamped values.
            values.clampValues(info);
            newCount = values.groupCount();
            if (undo) {
                for (int32_t k = oldCount; k < newCount; ++k) undo->captureBefore(*name, k, values, true);
                for (int32_t k = 0; k < newCount; ++k) undo->captureAfter(*name, k, values, false);
                for (int32_t k = newCount; k < oldCount; ++k) undo->captureAfter(*name, k, values, true);
            }
            for (int32_t k = 0; k < newCount; ++k)
                plan.add(k, 0, true, values.format())
                    ->addElements(values.row(k), values.elementCount(k), values.data());
            // A dropped group is announced as an empty row with resize.
            for (int32_t k = newCount; k < oldCount; ++k) plan.add(k, 0, true, values.format());
        }
        // Plan entry i is group i. The values are already stored, hence announce and not
        // applyBuilt; the selector is not told of dropped groups.
        for (int i = 0; i < plan.count(); ++i) announce(plan[i]->finish(), own, context, i < newCount);
        own.release();
        return nullptr;
    }

    {
        CCriticalSectionLock guard(lock);
        scratch.clampValues(info);
    }
    // An entry without values means a reset to the template; own is passed on so that both share
    // one scope.
    if (!scratch.isDefined() || scratch.groupCount() < 1 || scratch.elementCount(0) <= 0) {
        resetToTemplate(group, element, resize, &own, context);
        own.release();
        return nullptr;
    }
    PlannedChange planned;
    planned.change.format = scratch.format();
    planned.change.group = group;
    const double* first = scratch.row(0);
    if (element == -1) {
        planned.change.resize = true;
        planned.addElements(first, scratch.elementCount(0), scratch.data());
    } else if (group != CAudioParamChange::kRedefine) {
        planned.change.firstElement = element;
        planned.change.resize = resize;
        planned.addElements(first, 1, scratch.data());
    } else if (element <= 0) {
        planned.change.resize = true;
        planned.addElements(first, 1, scratch.data());
    } else {
        // Appending follows the rule of resetToTemplate: element must equal the template's count.
        // The current elements are copied along because the change replaces the whole template.
        // The lock ends with this block, before applyBuilt.
        CCriticalSectionLock guard(lock);
        const int32_t t = values.templateElementCount();
        if (element != t) {
            logUnexpected("Unexpected LoadElement %i (expected %i), param '%s'.", element, t, *name);
            return nullptr;
        }
        planned.change.resize = true;
        planned.addElements(values.templateValues().data(), t, values.data());
        planned.addElements(first, 1, scratch.data());
    }
    applyBuilt(planned.finish(), own, context);
    own.release();
    return nullptr;
}

CErrorList* CAudioParam::readStoredEntry(const CMemoryBlock& entry, bool intoDefaults, int32_t group,
                                         CAudioParamStorage& scratch, int64_t& start) {
    CMemoryReader reader(entry.data(), entry.size());
    CString skipped;
    // The entry starts with the name text written by saveStoredValues, which is not compared with
    // anything.
    TML_CHECK(reader.readString(skipped));
    TML_CHECK(reader.getPosition(start));
    {
        CCriticalSectionLock guard(lock);
        // The format must be set before load. A single group is read in the info's format, a whole
        // load in that of the storage it goes to.
        scratch.setFormat(intoDefaults ? defaults.format() : group == -1 ? values.format() : info.format);
    }
    TML_CHECK(scratch.load(reader));
    return nullptr;
}

CErrorList* CAudioParam::checkStoredValues(const CMemoryBlock& entry, bool intoDefaults, int32_t group) {
    // The scratch storage is thrown away, so the errors of a load show up with nothing changed.
    CAudioParamStorage scratch;
    int64_t start = 0;
    TML_CHECK(readStoredEntry(entry, intoDefaults, group, scratch, start));
    return nullptr;
}

void CAudioParam::saveStoredValues(CMemoryBlock& out, CAudioParamLockScope* /*scope*/, int32_t group,
                                   int32_t cut) {
    // Readers hold the parameter's lock whether or not their caller holds a scope; no scope is
    // built, so nothing is deferred.
    CMemoryWriteBuffer buffer;
    {
        CCriticalSectionLock guard(lock);
        const CString& full = info.name;
        // cut drops that many characters from the front: of 10 characters, cut 4 leaves 6, cut 10
        // or more leaves an empty text, and 0 or less keeps it whole.
        const CString text = cut <= 0 ? full : cut < full.length() ? full.mid(cut, -1) : CString();
        CErrorList* error = buffer.writeString(text);
        if (!error) error = values.save(buffer, group);
        if (error) CErrorList::logAndDelete(error);
    }
    buffer.getData(out, true);
}

// ---- Bindings ---------------------------------------------------------------------------------------

CAudioParamBinding* CAudioParam::takeBinding() {
    // Takes no lock itself, and neither does releaseBinding: callers must keep the two from
    // running at once. Null comes back when the free list is empty and kMaxBindingBlocks blocks
    // exist.
    if (!m_freeBindings) {
        if (m_bindingBlockCount == kMaxBindingBlocks) return nullptr;
        auto* block = static_cast<CAudioParamBinding*>(
            CPoolAllocator::allocate(sizeof(CAudioParamBinding) * kBindingBlockSize));
        m_bindingBlocks[m_bindingBlockCount++] = block;
        // Pushed in increasing order: the block's last record is taken first.
        for (int i = 0; i < kBindingBlockSize; ++i) {
            CAudioParamBinding* record = new (&block[i]) CAudioParamBinding();
            record->nextInParam = m_freeBindings;
            m_freeBindings = record;
        }
    }
    CAudioParamBinding* record = m_freeBindings;
    // Unlinked before the record is reset, as the reset overwrites nextInParam.
    m_freeBindings = record->nextInParam;
    *record = CAudioParamBinding();
    record->param = this;
    record->nextInParam = m_bindings;
    m_bindings = record;
    return record;
}

void CAudioParam::releaseBinding(CAudioParamBinding* binding) {
    // link points at the pointer that leads to the record, so the head needs no special case. A
    // binding not in use here is not found, so a second release does nothing.
    for (CAudioParamBinding** link = &m_bindings; *link; link = &(*link)->nextInParam) {
        if (*link != binding) continue;
        *link = binding->nextInParam;
        // Goes to the front of the free list and is the next one taken; the memory itself is given
        // back only in the destructor.
        binding->nextInParam = m_freeBindings;
        m_freeBindings = binding;
        return;
    }
}

} // namespace tml
