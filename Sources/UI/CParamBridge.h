#pragma once
// The editor's copy of one audio parameter (class tag "ui:param-bridge"): its description and its
// values in every channel group as the audio side last reported them, the conversions between
// plain values, normalised positions and display texts through the parameter's converters. Every
// change, reset or copy the editor makes to the parameter goes through here, as undo entries of
// the audio side.
//
// Attributes: "interface-client" (the CAudioInterfaceClient every message goes through, bound at
// init, a missing target reported) and "param" (the full name of the parameter; setting it
// unsubscribes from the previous one and subscribes to the new one). Event handled: "reset"
// (arguments "group", "element", "undo-id", "do-create-undo", "use-first-element"). Event sent:
// "param-change" (integers "group", 9999 for a redefinition, "element-offset", "element-count" and
// "is-replacing") after every accepted update of the values.
//
// The bridge is active exactly while it holds a valid parameter info. Its values change only when
// the audio side reports them: a change sent from here shows once its echo has come back through
// the interface client. Queries send nothing; without an info the conversions give 0 (a default
// position 0.5) and the texts are empty.
//
// The element rule of every read of the values of element e in group g: a single-group parameter
// reads group 0; a group that holds e gives its row; otherwise the template (default) values of e,
// or of element 0 when e is negative or not below the template's element count.
//
// Undo: at most one entry is open (undoId), opened by beginUndo or assigned by setUndoId, used by
// every change and by a reset that asks for an entry, and closed by submitUndo, setUndoId(-1) or
// deinit (which removes it). Every entry the bridge opens is submitted or removed, never left open,
// since the audio side ends the host's edit gestures of an entry only when it is closed.
//
// A message that must go while the interface client does not resolve is not sent. The bridge is
// used on the user-interface thread only and takes no lock; it must be unlistened before it goes
// (deinit does it).
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CMemoryBlock.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CUIParamValue.h"

#include <cstdint>

namespace tml {

class CAudioParamConverter;

// Item texts may end in ";n", a position counted from 1; this returns it counted from 0 (n - 1).
// n is a whole number, decimal or hexadecimal after "0x", "0X", "#" or "$", with an optional '-'.
// Anything else after the last ';' (nothing included) gives -1; a text without ';' gives 0.
int32_t parseIndexSuffix(const CString& text);

class CParamBridge : public CObject, public CParamInterfaceParamListener {
    TML_OBJECT_CLASS(CParamBridge)

public:
    static void describe(CClassBinder<CParamBridge>& binder);

    CParamBridge() = default;
    ~CParamBridge() override;

    // Binds the interface-client reference; "param" is applied after it.
    [[nodiscard]] CErrorList* init() override;
    // Unlistens and removes (never submits) an open undo entry, then the object's deinit.
    [[nodiscard]] CErrorList* deinit() override;

    // "param": unlistens the previous parameter (the bridge becomes inactive; the values stay until
    // the next redefinition) and listens to the named one, when the text is not empty.
    [[nodiscard]] virtual CErrorList* attrParam(CAttrValue* value);
    // "reset": without an info nothing; otherwise resetParam with the event's arguments.
    [[nodiscard]] virtual CErrorList* onReset(CAttrMap* arguments);

    // The interface client's deliveries.
    [[nodiscard]] CErrorList* onUpdateParamInfo(CPosInputStream& in) override;
    void onUpdateParam(const CAudioParamChange& change) override;

    // ---- Queries ------------------------------------------------------------------------------

    bool isActive() const { return m_info.valid; }
    const CAudioParamInfo& info() const { return m_info; }
    const CAudioParamStorage& values() const { return m_values; }
    int32_t listenId() const { return m_listenId; }
    int32_t undoId() const { return m_undoId; }
    bool hasUndoChanges() const { return m_hasUndoChanges; }
    bool isSingleGroup() const { return m_values.format().isSingleGroup; }

    double fromNormalized(double x, int32_t component) const;
    double toNormalized(double value, int32_t component) const;
    // The display text of a normalised position, or of a plain value; a display type of 0 or less
    // is passed as 0.
    CString formatNormValue(double x, int32_t component, int32_t displayType) const;
    CString formatValue(double value, int32_t component, int32_t displayType) const;
    // The value of a display text as the converter reads it (a usable value, whether or not the
    // text parsed); 0 without an info.
    double parseText(const CString& text, int32_t component) const;
    // The elements received for a group (group 0 for a single-group parameter); 0 for a group the
    // values do not hold.
    int32_t getElementCount(int32_t group) const;
    // The element's values (element rule) into the first element-size components of out (at most
    // four); the other components are left as they are.
    void getValue(int32_t group, int32_t element, CUIParamValue& out) const;
    // The same, each component normalised by its converter.
    void getNormValue(int32_t group, int32_t element, CUIParamValue& out) const;
    // The template value of a component of an element (element 0's beyond the template or for a
    // negative element); 0 without an info. Normalised: 0.5 without an info.
    double getDefaultValue(int32_t element, int32_t component) const;
    double getNormDefaultValue(int32_t element, int32_t component) const;
    // The display text of the element's current value of a component, with the display type as
    // given; empty for a component not below the element size.
    void formatElementValue(int32_t group, int32_t element, int32_t component, CString& out,
                            int32_t displayType) const;
    // The raw data item the element's value of a component names in the values' pool; an empty
    // block when there is none.
    const CMemoryBlock& getDataItem(int32_t group, int32_t element, int32_t component) const;

    // ---- Changes, resets, copies and undo ------------------------------------------------------

    // One element from plain or normalised components (group 0 for a single-group parameter).
    void setValue(int32_t group, int32_t element, const CUIParamValue& plain);
    void setNormValue(int32_t group, int32_t element, const CUIParamValue& normalized);
    // count elements from first, each from a record of normalised components; replacing ends the
    // group after them.
    void setNormValues(int32_t group, int32_t first, int32_t count, const CUIParamValue* normalized,
                       bool replacing);
    // One component of one element from a display text (a new string item for the data-typed
    // formats); a text the converter cannot parse sends nothing, and neither does a text for a
    // numeric converter with a part that holds no digit ("", "-", ".", "k", "4:").
    void setValueText(int32_t group, int32_t element, int32_t component, const CString& text);
    // Sends one change of count elements from first (count x element size values) under the open
    // undo entry. A change that starts beyond the group's elements carries the template values of
    // the elements between. Nothing without an info or for a negative group, first or count.
    void changeValues(int32_t group, int32_t first, int32_t count, const double* values, bool replacing);
    // Whether the audio side takes changes of the group: one the values hold, or one of the
    // instance's channel groups (the interface client's group count).
    bool hasGroup(int32_t group);
    // Copies group source's row into group destination, as one change under undoId. Nothing is
    // sent for a single-group parameter or a destination the audio side does not have
    // (hasGroup), which a copy would otherwise add to the stored state.
    void copyGroup(int32_t source, int32_t destination, int32_t undoId);
    // Resets an element (-1: the whole group) of a group (-1: every group) to its defaults. With an
    // undo id, or without createUndo: under that id. Otherwise under the open entry, which stays
    // open for its opener to submit, or else under an entry of its own, submitted at once.
    void resetParam(int32_t group, int32_t element, int32_t undoId, bool createUndo, bool useFirstElement);
    // Opens a new change entry (an open one is removed first), titled after the groups of the list
    // (or the group given when the list is null or empty).
    void beginUndo(int32_t group, bool merge, int32_t mergeId, const CArray<int32_t, 8>* groups);
    // Submits and closes the open entry.
    void submitUndo();
    // -1 forgets the open entry (its creator submits it); another id replaces the open entry,
    // removing it, and the open id itself changes nothing.
    void setUndoId(int32_t id);

private:
    // The element's values by the element rule, element size of them; null when there are none.
    const double* elementValues(int32_t group, int32_t element) const;
    // The converter of a component, or null (no info, a component not below the element size).
    const CAudioParamConverter* converterOf(int32_t component) const;
    // The interface client, or null (a reported missing target).
    CAudioInterfaceClient* client();
    // The undo titles: "<name> change", "<name> change (groups)", "<name> reset" and
    // "<name> reset (group)".
    CString changeTitle(int32_t group, const CArray<int32_t, 8>* groups);
    CString resetTitle(int32_t group);
    // changeValues with the pool the values refer to for the data-typed formats: the values' own
    // pool, or pool (which takes copies of the template items the gap needs).
    void sendChange(int32_t group, int32_t first, int32_t count, const double* values, bool replacing,
                    CAudioParamData* pool);

    int32_t m_listenId = -1;
    bool m_hasUndoChanges = false;
    CAudioParamInfo m_info;
    CAudioParamStorage m_values;
    int32_t m_undoId = -1;
    CTarget<CAudioInterfaceClient*> m_interfaceClient;
};

} // namespace tml
