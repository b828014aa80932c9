/*
 * Mirrors one parameter of the audio side and turns edits into change messages for it. attrParam
 * subscribes, onUpdateParamInfo then loads the description, and onUpdateParam applies value
 * changes and announces them with an event. Reads go through elementValues and converterOf, which
 * supply the fallbacks. The setters convert their input to plain values and end in sendChange,
 * which leaves the stored values alone and sends under m_undoId; copies and resets go to the
 * client directly. m_info.valid gates most of this, so clearing it is enough to silence the
 * bridge.
 */
#include "UI/CParamBridge.h"

#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamValueArray.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/ObjectClass.h"

namespace tml {

int32_t parseIndexSuffix(const CString& text) {
    // The last ';' counts, so earlier ones belong to the text: "a;b;3" gives 2. Both "a;0" and an
    // unreadable suffix give -1, so a caller cannot tell them apart.
    int last = -1;
    for (int i = 0; i < text.length(); ++i)
        if (text.unitAt(i) == ';') last = i;
    if (last < 0) return 0;
    bool ok = false;
    const int32_t number = text.mid(last + 1, text.length() - last - 1).toInt(0, &ok);
    return ok ? number - 1 : -1;
}

namespace parambridge {

// Whether a typed text can be a number: every part between ':' holds a decimal digit. The decimal
// rule reads "", "-", "." and "-." as 0, a lone "k" as 0 kHz and "4:" as 4:0; none of them is a
// value anybody typed, and taking them would move the parameter to an end of its range.
bool holdsNumbers(const CString& text) {
    bool digit = false;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned unit = text.unitAt(i);
        if (unit == ':') {
            // Each part has to bring its own digit, so the flag starts afresh after a ':'. "1:30"
            // passes; ":30" fails at the colon and "4:" at the final return.
            if (!digit) return false;
            digit = false;
        } else if (unit >= '0' && unit <= '9') {
            digit = true;
        }
    }
    return digit;
}

} // namespace parambridge

void CParamBridge::describe(CClassBinder<CParamBridge>& binder) {
    TML_BIND_ATTR(binder, "param", attrParam);
    TML_BIND_EVENT_ARGS(binder, "reset", onReset);
}

// Does not unsubscribe: deinit has to have run, or the client keeps a listener that is gone.
CParamBridge::~CParamBridge() = default;

// ---- Life cycle ----------------------------------------------------------------------------------

CErrorList* CParamBridge::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    // The reference has to be bound before "param" is applied, because attrParam resolves the
    // client to subscribe.
    m_interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    m_interfaceClient.setReportMissing(true);
    return nullptr;
}

// Releases what the audio side holds for this bridge before the base class is taken down. The ids
// are forgotten even when the client no longer resolves, so a second call sends nothing.
CErrorList* CParamBridge::deinit() {
    if (m_listenId != -1 || m_undoId != -1) {
        if (CAudioInterfaceClient* c = client()) {
            if (m_listenId != -1) c->unlistenParam(m_listenId);
            // Dropped, not submitted: the audio side ends the entry's edit gestures.
            if (m_undoId != -1) c->removeUndoData(m_undoId);
        }
        m_listenId = -1;
        m_undoId = -1;
    }
    // From here on the conversions return their fallbacks and the setters return early.
    m_info.valid = false;
    return CObject::deinit();
}

CAudioInterfaceClient* CParamBridge::client() {
    return m_interfaceClient.resolve();
}

CErrorList* CParamBridge::attrParam(CAttrValue* value) {
    const CString name = value ? value->getString() : CString();
    CAudioInterfaceClient* c = client();
    // The old subscription ends before the new one starts. Resetting the id to -1 also matters for
    // onUpdateParamInfo, which looks up the new id only when it finds -1 here. Clearing valid
    // stops edits and updates from being handled with the old description in the meantime.
    if (m_listenId != -1) {
        if (c) c->unlistenParam(m_listenId);
        m_listenId = -1;
        m_info.valid = false;
    }
    // An empty name or an unresolved client leaves the bridge unsubscribed, with m_listenId at -1.
    if (!name.isEmpty() && c) {
        // The answers may arrive inside the call (onUpdateParamInfo takes the id from the client's
        // table then); the id returned is the same.
        const int32_t id = c->listenParam(name, this);
        m_listenId = id;
    }
    return nullptr;
}

CErrorList* CParamBridge::onUpdateParamInfo(CPosInputStream& in) {
    TML_CHECK_OWNER(m_info.load(in), fullName());
    // An answer delivered while listenParam is still running: its id is already in the client's
    // table, and changes sent from the handlers of the first updates need it.
    if (m_listenId == -1) {
        // The client's table is keyed by listen id, so the entry is found by comparing its
        // listener with this object.
        if (CAudioInterfaceClient* c = m_interfaceClient.resolve()) {
            for (auto* node = c->paramListeners().begin().node(); node; node = node->next())
                if (node->value().listener == this) m_listenId = node->key();
        }
    }
    return nullptr;
}

void CParamBridge::onUpdateParam(const CAudioParamChange& change) {
    // A change laid out for another format than the current description is dropped, since its
    // values could not be matched to elements and components.
    if (!m_info.valid || !(change.format == m_info.format)) return;
    // The values are updated before the event goes out, so a handler that reads them back sees the
    // new state. When applying fails, the error is logged and no event is sent.
    if (CErrorList* error = m_values.applyChange(change)) {
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
        return;
    }
    CAttrMap arguments;
    arguments.setInt("group", change.group);
    arguments.setInt("element-offset", change.firstElement);
    arguments.setInt("element-count", change.elementCount);
    arguments.setInt("is-replacing", change.resize ? 1 : 0);
    if (CErrorList* error = notifyEvent(CString("param-change"), arguments, false))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

// ---- Queries -------------------------------------------------------------------------------------

const CAudioParamConverter* CParamBridge::converterOf(int32_t component) const {
    // The usual guard of the conversions: callers need only test for null, which covers a missing
    // description and a component out of range alike.
    if (!m_info.valid || component < 0 || component >= m_info.converters.count()) return nullptr;
    return m_info.converters[component];
}

// Finds the first component of an element inside the stored values or the template. The result
// points into m_values, so it must not be kept across an update from the audio side.
const double* CParamBridge::elementValues(int32_t group, int32_t element) const {
    const int32_t esize = m_values.format().elementSize;
    if (esize <= 0) return nullptr;
    if (m_values.format().isSingleGroup) group = 0;
    // Rows are flat, element after element: with an element size of 2, element 3 starts at offset
    // 6. The 64-bit factor keeps the product from overflowing.
    if (group >= 0 && element >= 0 && m_values.isDefined() && group < m_values.groupCount() &&
        element < m_values.elementCount(group))
        return m_values.row(group) + int64_t(element) * esize;
    // Reached for a group or element the values do not hold. Without a template there is nothing
    // to fall back on, and callers have to handle null.
    const int32_t templateCount = m_values.templateElementCount();
    if (templateCount <= 0) return nullptr;
    // A negative element reads element 0's template, as one beyond the template does.
    if (element < 0 || element >= templateCount) element = 0;
    return m_values.templateValues().data() + int64_t(element) * esize;
}

double CParamBridge::fromNormalized(double x, int32_t component) const {
    const CAudioParamConverter* converter = converterOf(component);
    return converter ? converter->fromNormalized(m_info, component, x) : 0.0;
}

double CParamBridge::toNormalized(double value, int32_t component) const {
    const CAudioParamConverter* converter = converterOf(component);
    return converter ? converter->toNormalized(m_info, component, value) : 0.0;
}

CString CParamBridge::formatNormValue(double x, int32_t component, int32_t displayType) const {
    const CAudioParamConverter* converter = converterOf(component);
    if (!converter) return CString();
    // Texts are made from plain values, so the position is converted first. The pool goes along
    // with the value to formatText.
    const double value = converter->fromNormalized(m_info, component, x);
    return converter->formatText(m_info, component, value, m_values.data(),
                                 displayType > 0 ? displayType : 0);
}

CString CParamBridge::formatValue(double value, int32_t component, int32_t displayType) const {
    const CAudioParamConverter* converter = converterOf(component);
    if (!converter) return CString();
    return converter->formatText(m_info, component, value, m_values.data(),
                                 displayType > 0 ? displayType : 0);
}

double CParamBridge::parseText(const CString& text, int32_t component) const {
    const CAudioParamConverter* converter = converterOf(component);
    // Passes no success flag, so a caller cannot tell a failed parse from a real value;
    // setValueText asks for the flag for that reason.
    return converter ? converter->parseText(m_info, component, text, nullptr) : 0.0;
}

// Counts stored elements and ignores the template, so 0 here does not mean that getValue has
// nothing to deliver.
int32_t CParamBridge::getElementCount(int32_t group) const {
    if (m_values.format().isSingleGroup) group = 0;
    if (group < 0 || group >= m_values.groupCount()) return 0;
    return m_values.elementCount(group);
}

void CParamBridge::getValue(int32_t group, int32_t element, CUIParamValue& out) const {
    const double* values = elementValues(group, element);
    if (!values) return;
    const int32_t esize = m_values.format().elementSize;
    // The double bound protects both sides: esize limits the read from the row, kComponents the
    // write to out. Without values, out stays untouched, so the caller should initialise it.
    for (int32_t k = 0; k < esize && k < CUIParamValue::kComponents; ++k) out[k] = values[k];
}

void CParamBridge::getNormValue(int32_t group, int32_t element, CUIParamValue& out) const {
    const double* values = elementValues(group, element);
    if (!values) return;
    const int32_t esize = m_values.format().elementSize;
    for (int32_t k = 0; k < esize && k < CUIParamValue::kComponents; ++k) {
        const CAudioParamConverter* converter = converterOf(k);
        // Each component has its own converter, and one without a converter reads as 0 instead of
        // keeping its old content.
        out[k] = converter ? converter->toNormalized(m_info, k, values[k]) : 0.0;
    }
}

double CParamBridge::getDefaultValue(int32_t element, int32_t component) const {
    if (!m_info.valid) return 0.0;
    const int32_t esize = m_values.format().elementSize;
    const int32_t templateCount = m_values.templateElementCount();
    if (component < 0 || component >= esize || templateCount <= 0) return 0.0;
    // A negative element, or one beyond the template, reads element 0's default.
    if (element < 0 || element >= templateCount) element = 0;
    // The template is flat as well: element 2, component 1 at an element size of 3 is index 7.
    return m_values.templateValues()[element * esize + component];
}

double CParamBridge::getNormDefaultValue(int32_t element, int32_t component) const {
    const CAudioParamConverter* converter = converterOf(component);
    // The neutral middle position is tested for here, because getDefaultValue would give 0 without
    // a description.
    if (!converter) return 0.5;
    return converter->toNormalized(m_info, component, getDefaultValue(element, component));
}

void CParamBridge::formatElementValue(int32_t group, int32_t element, int32_t component, CString& out,
                                      int32_t displayType) const {
    // Cleared first, so that each early return leaves an empty text and not the caller's previous
    // one.
    out = CString();
    const int32_t esize = m_values.format().elementSize;
    if (component < 0 || component >= esize) return;
    const double* values = elementValues(group, element);
    const CAudioParamConverter* converter = converterOf(component);
    if (!values || !converter) return;
    // Unlike formatValue, this hands displayType on unchanged, negative values included.
    out = converter->formatText(m_info, component, values[component], m_values.data(), displayType);
}

const CMemoryBlock& CParamBridge::getDataItem(int32_t group, int32_t element, int32_t component) const {
    const int32_t esize = m_values.format().elementSize;
    // The component is checked before the lookup, since elementValues checks the group and element
    // but knows nothing of components.
    const double* values = component >= 0 && component < esize ? elementValues(group, element) : nullptr;
    // Item indices start at 1: index 0 names no item and gives the shared empty block.
    if (!values) return m_values.data().getRaw(0);
    // For data-typed formats the stored double is an item's index in the pool, not a quantity;
    // indexOf turns it back into one. The returned reference belongs to that pool.
    return m_values.data().getRaw(CAudioParamData::indexOf(values[component]));
}

// ---- Changes -------------------------------------------------------------------------------------

void CParamBridge::setValue(int32_t group, int32_t element, const CUIParamValue& plain) {
    // A CUIParamValue holds kComponents numbers, and sendChange reads elementSize of them from the
    // bare pointer. A larger element would be read beyond the record's end, so it is refused.
    if (!m_info.valid || m_info.format.elementSize > CUIParamValue::kComponents) return;
    if (isSingleGroup()) group = 0;
    changeValues(group, element, 1, plain.values, false);
}

void CParamBridge::setNormValue(int32_t group, int32_t element, const CUIParamValue& normalized) {
    if (!m_info.valid || m_info.format.elementSize > CUIParamValue::kComponents) return;
    CUIParamValue plain;
    // Only the components the format has are converted; the rest of plain is not sent.
    for (int32_t k = 0; k < m_info.format.elementSize; ++k) plain[k] = fromNormalized(normalized[k], k);
    setValue(group, element, plain);
}

void CParamBridge::setNormValues(int32_t group, int32_t first, int32_t count, const CUIParamValue* normalized,
                                 bool replacing) {
    const int32_t esize = m_info.format.elementSize;
    if (!m_info.valid || esize > CUIParamValue::kComponents || count < 0 || (count > 0 && !normalized))
        return;
    if (isSingleGroup()) group = 0;
    CAudioParamValueArray plain;
    // The records hold kComponents numbers each, while a change wants elements packed at the
    // element size. At size 2, component 1 of record 3 lands at index 7.
    plain.resize(count * esize);
    for (int32_t e = 0; e < count; ++e)
        for (int32_t k = 0; k < esize; ++k) plain[e * esize + k] = fromNormalized(normalized[e][k], k);
    changeValues(group, first, count, plain.data(), replacing);
}

void CParamBridge::setValueText(int32_t group, int32_t element, int32_t component, const CString& text) {
    const int32_t esize = m_values.format().elementSize;
    if (!m_info.valid || component < 0 || component >= esize) return;
    if (isSingleGroup()) group = 0;
    // A change carries whole elements, so the other components have to be sent along with their
    // present values. Those come by the element rule, which for an element not yet stored means
    // the template.
    CAudioParamValueArray current;
    current.resize(esize);
    if (const double* values = elementValues(group, element))
        for (int32_t k = 0; k < esize; ++k) current[k] = values[k];
    if (m_values.format().isDataTyped()) {
        // The text travels as a new string item of a pool of the change's own; the bridge's values
        // change only when the audio side reports them.
        CAudioParamData pool;
        // The new item exists in the local pool alone, so that pool has to travel with the change;
        // its index would mean something else in the bridge's own pool.
        current[component] = pool.addString(text);
        sendChange(group, element, 1, current.data(), false, &pool);
        return;
    }
    const CAudioParamConverter* converter = converterOf(component);
    // The enumerations also read their states' names; every other kind reads numbers only.
    if (!dynamic_cast<const CAudioParamConverterEnum*>(converter) && !parambridge::holdsNumbers(text)) return;
    // Without a converter ok stays false, so nothing is sent.
    bool ok = false;
    const double value = converter ? converter->parseText(m_info, component, text, &ok) : 0.0;
    if (!ok) return;
    current[component] = value;
    changeValues(group, element, 1, current.data(), false);
}

void CParamBridge::changeValues(int32_t group, int32_t first, int32_t count, const double* values,
                                bool replacing) {
    sendChange(group, first, count, values, replacing, nullptr);
}

// The common end of the value setters. The change borrows its values and its pool through
// pointers, here to the caller's memory or to a local array, so they are good only for the
// duration of the call to the client.
void CParamBridge::sendChange(int32_t group, int32_t first, int32_t count, const double* values,
                              bool replacing, CAudioParamData* pool) {
    // The checks are repeated here because changeValues is public and can be called without a
    // setter before it.
    if (!m_info.valid || group < 0 || first < 0 || count < 0 || (count > 0 && !values)) return;
    const int32_t esize = m_info.format.elementSize;
    if (esize <= 0) return;
    CAudioInterfaceClient* c = client();
    if (!c) return;

    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.elementCount = count;
    change.resize = replacing;
    change.origin = this;
    change.format = m_info.format;
    change.values = values;
    change.data = pool ? pool : &m_values.data();
    // Marks that something was sent since the entry was opened; beginUndo and setUndoId with a new
    // id clear it.
    m_hasUndoChanges = true;

    // A change must not leave undefined elements: one that starts beyond the group's elements
    // starts at its end and carries the template values of the elements between.
    const int32_t have = group < m_values.groupCount() ? m_values.elementCount(group) : 0;
    // Declared outside the block because change.values may point into it until changeParam has
    // returned.
    CAudioParamValueArray filled;
    if (first > have) {
        // With 2 elements stored, a change of 1 element at 5 becomes 4 elements from 2: template
        // values for 2, 3 and 4, then the caller's element.
        const int32_t total = first + count - have;
        filled.resize(total * esize);
        const int32_t templateCount = m_values.templateElementCount();
        const double* templ = m_values.templateValues().data();
        for (int32_t e = have; e < first; ++e) {
            // Elements beyond the template take element 0's defaults, the same rule as in
            // elementValues.
            const int32_t source = e < templateCount ? e : 0;
            for (int32_t k = 0; k < esize; ++k) {
                double v = templateCount > 0 ? templ[source * esize + k] : 0.0;
                // Template items belong to the values' pool: a pool of the change's own takes copies.
                if (pool && m_info.format.isDataTyped() && templateCount > 0)
                    v = double(pool->copyItem(CAudioParamData::indexOf(v), m_values.data()));
                filled[(e - have) * esize + k] = v;
            }
        }
        // The caller's values follow the gap: in the example above they start at element 3 of the
        // array, which is 5 - 2.
        for (int32_t i = 0; i < count * esize; ++i) filled[(first - have) * esize + i] = values[i];
        change.firstElement = have;
        change.elementCount = total;
        change.values = filled.data();
    }
    // m_undoId is -1 when no entry is open, and the change is sent all the same.
    c->changeParam(m_listenId, change, m_undoId);
}

bool CParamBridge::hasGroup(int32_t group) {
    if (group < 0) return false;
    // Stored groups are answered without the client, so the result for them does not depend on its
    // being resolved.
    if (group < m_values.groupCount()) return true;
    CAudioInterfaceClient* c = client();
    // Covers a channel group that exists on the audio side but for which no values have arrived
    // yet.
    return c && group < c->getGroupCount();
}

void CParamBridge::copyGroup(int32_t source, int32_t destination, int32_t undoId) {
    if (!m_info.valid || isSingleGroup() || source < 0 || !hasGroup(destination)) return;
    CAudioInterfaceClient* c = client();
    if (!c) return;
    // A source group without stored values counts as empty. Since the change replaces the whole
    // row, the destination then receives a row of no elements; template values are not filled in.
    const int32_t count = source < m_values.groupCount() ? m_values.elementCount(source) : 0;
    CAudioParamChange change;
    change.group = destination;
    change.firstElement = 0;
    change.elementCount = count;
    change.resize = true;
    change.origin = this;
    change.format = m_info.format;
    change.values = count > 0 ? m_values.row(source) : nullptr;
    change.data = &m_values.data();
    c->changeParam(m_listenId, change, undoId);
}

// Picks the undo entry for a reset in three steps: the caller's id, then the bridge's open entry,
// then a new one. It does not test m_info.valid itself; onReset does so before calling.
void CParamBridge::resetParam(int32_t group, int32_t element, int32_t undoId, bool createUndo,
                              bool useFirstElement) {
    CAudioInterfaceClient* c = client();
    if (!c) return;
    // Without createUndo the id goes through as given, even when it is -1.
    if (undoId != -1 || !createUndo) {
        c->resetParam(m_listenId, group, element, undoId, useFirstElement);
        return;
    }
    if (m_undoId != -1) {
        // Recorded in the open entry, which its opener submits: submitting it here would end the
        // gesture and leave the rest of the action unrecorded.
        m_hasUndoChanges = true;
        c->resetParam(m_listenId, group, element, m_undoId, useFirstElement);
        return;
    }
    // Nobody else knows this id, so the entry has to be submitted here, after the reset is
    // recorded in it.
    const int32_t id = c->createUndoData(resetTitle(group), false, -1);
    c->resetParam(m_listenId, group, element, id, useFirstElement);
    c->submitUndoData(id, CString());
}

CErrorList* CParamBridge::onReset(CAttrMap* arguments) {
    if (!m_info.valid) return nullptr;
    // These defaults hold when an argument is absent, so a bare "reset" event addresses the first
    // element of the first group. Resetting everything takes an explicit -1 for both.
    int32_t group = 0;
    int32_t element = 0;
    int32_t undoId = -1;
    bool createUndo = false;
    bool useFirstElement = false;
    if (arguments) {
        if (arguments->findAttr(CString("group"))) group = arguments->getInt(CString("group"));
        if (arguments->findAttr(CString("element"))) element = arguments->getInt(CString("element"));
        if (arguments->findAttr(CString("undo-id"))) {
            bool ok = false;
            // Read as text so that something other than a number can be told from an id: "12"
            // gives 12, "abc" gives -1, which means no entry.
            const int32_t id = arguments->getString(CString("undo-id")).toInt(-1, &ok);
            undoId = ok ? id : -1;
        }
        createUndo = arguments->getBool(CString("do-create-undo"));
        useFirstElement = arguments->getBool(CString("use-first-element"));
    }
    resetParam(group, element, undoId, createUndo, useFirstElement);
    return nullptr;
}

// ---- Undo entries --------------------------------------------------------------------------------

CString CParamBridge::changeTitle(int32_t group, const CArray<int32_t, 8>* groups) {
    CString title = m_info.visualName;
    if (isSingleGroup()) {
        title.append(" change");
        return title;
    }
    CAudioInterfaceClient* c = client();
    title.append(" change (");
    if (groups && groups->count() > 0) {
        for (int i = 0; i < groups->count(); ++i) {
            if (i > 0) title.append(", ");
            // The client knows the groups' names. Without it the number counted from 1 stands in,
            // so groups 0 and 1 of a parameter shown as "Gain" read "Gain change (1, 2)".
            title.append(c ? c->getGroupName((*groups)[i]) : CString::fromInt((*groups)[i] + 1));
        }
    } else {
        title.append(c ? c->getGroupName(group) : CString::fromInt(group + 1));
    }
    title.append(")");
    return title;
}

CString CParamBridge::resetTitle(int32_t group) {
    CString title = m_info.visualName;
    // A reset of every group (-1) has no single name to show, so it shares the short title with
    // single-group parameters.
    if (group == -1 || isSingleGroup()) {
        title.append(" reset");
        return title;
    }
    CAudioInterfaceClient* c = client();
    title.append(" reset (");
    title.append(c ? c->getGroupName(group) : CString::fromInt(group + 1));
    title.append(")");
    return title;
}

void CParamBridge::beginUndo(int32_t group, bool merge, int32_t mergeId, const CArray<int32_t, 8>* groups) {
    if (!m_info.valid) return;
    CAudioInterfaceClient* c = client();
    if (!c) return;
    // An entry still open is removed and not submitted, so what it recorded does not become an
    // undo step. Its id has to be dropped first, since the line that stores the new id would lose
    // it.
    if (m_undoId != -1) {
        c->removeUndoData(m_undoId);
        m_undoId = -1;
    }
    const CString title = changeTitle(group, groups);
    m_undoId = c->createUndoData(title, merge, mergeId);
    // Cleared after the new id is in place, so hasUndoChanges speaks for this entry alone.
    m_hasUndoChanges = false;
}

void CParamBridge::submitUndo() {
    if (m_undoId == -1) return;
    // The id is forgotten even when the client does not resolve, so later changes do not go out
    // under it. m_hasUndoChanges stays as it was and can still be asked after the submit.
    if (CAudioInterfaceClient* c = client()) c->submitUndoData(m_undoId, CString());
    m_undoId = -1;
}

void CParamBridge::setUndoId(int32_t id) {
    // Tested before m_info.valid, so that an entry can be let go even after the bridge has become
    // inactive. Nothing is sent to the audio side.
    if (id == -1) {
        m_undoId = -1;
        return;
    }
    // The open entry assigned again stays as it is: removing it would end its gestures while
    // changes went on under an id the audio side no longer holds.
    if (!m_info.valid || id == m_undoId) return;
    if (m_undoId != -1)
        if (CAudioInterfaceClient* c = client()) c->removeUndoData(m_undoId);
    // The new id was created elsewhere, and nothing has been sent under it from here yet, so the
    // change mark starts at false.
    m_undoId = id;
    m_hasUndoChanges = false;
}

} // namespace tml
