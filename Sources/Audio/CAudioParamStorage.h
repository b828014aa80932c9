#pragma once
// The values of an audio parameter: groups (channel groups), each a row of elements, each element
// element-size double components or, for the data-typed formats, one index of an item of the
// storage's own data pool. Template values give the default of every element a change has to fill:
// element e takes template element e when the template holds more than e elements, else template
// element 0.
//
// A new storage is not defined and ignores every change but a redefinition (group 9999). Setting a
// format, initialising from an info and a redefinition make it defined; from then on only changes
// of exactly its format are applied.
//
// Stored form (version 1): int32 version, element size, data type and group count G; for real
// values G times int32 element count n and n x element size doubles; for the data-typed formats a
// pool stream of exactly the referenced items first, then G times n and n int32 item indices
// (1 to N in order of appearance). Revision, flags and template values are not stored.
//
// A row grows to exactly the size it needs, when it must grow, and never shrinks, so applying a
// real change to groups that are already large enough allocates nothing (module copies take their
// changes on the audio thread). No lock: the owner guards the storage.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamValueArray.h"
#include "Core/CArray.h"
#include "Core/CErrorList.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"

#include <cstdint>

namespace tml {

class CAudioParamInfo;
struct CAudioParamChange;

class CAudioParamStorage {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kVersion = 1;

    CAudioParamStorage() = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    ~CAudioParamStorage();

    const CAudioParamFormat& format() const { return m_format; }
    bool isDefined() const { return m_defined; }
    int groupCount() const { return m_groups.count(); }
    // The elements in use in a group; 0 for a group the storage does not have.
    int32_t elementCount(int group) const;
    // The values of a group (element by element), or null for a group without a row.
    const double* row(int group) const;
    const CAudioParamValueArray& templateValues() const { return m_template; }
    // The template's whole elements.
    int32_t templateElementCount() const;
    const CAudioParamData& data() const { return m_data; }

    // Clears the storage, takes the format and becomes defined. Template values are set apart.
    void setFormat(const CAudioParamFormat& format);
    // Frees every row and template value and empties the pool; format and defined flag stay.
    void clear();
    // Applies a change: null when it was applied or not admitted (the storage is not defined, or
    // the format differs), which changes nothing. A change that starts beyond a group's elements
    // needs template values to fill the gap; without them it is refused with "Elements %1 to %2 of
    // group %3 cannot be filled: the storage has no template values." and changes nothing. The
    // change's values and pool must not be this storage's own.
    [[nodiscard]] CErrorList* applyChange(const CAudioParamChange& change);
    // The elements a refused change would have had to fill: from to to of group.
    struct Refusal {
        int32_t from = 0;
        int32_t to = 0;
        int32_t group = 0;
    };
    // applyChange without the error: answers false for a refused change, whose elements it writes
    // to refusal when given. It makes no error object, so the audio thread's copies use it.
    [[nodiscard]] bool tryApplyChange(const CAudioParamChange& change, Refusal* refusal = nullptr);
    // Makes the storage hold exactly count groups: new groups have no elements, removed groups
    // release their rows and items.
    void setGroupCount(int count);
    // Takes an info's format, its first default row as template values and its default rows as
    // groups: all rows when group is -1, else only that one; with element not -1, only elements 0
    // to element of each row.
    void initFromInfo(const CAudioParamInfo& info, int group, int element);
    // Replaces the template values by a copy of count values; for the data-typed formats each is
    // an index into data, whose item the template copies into the storage's pool.
    void setTemplateValues(const double* values, int count, const CAudioParamData& data);
    // Brings every component of every element into the info's range for that component, widened
    // to take in what the component's converter maps the normalised ends 0 and 1 to (a host can set
    // those); a value that is not a number stays.
    void clampValues(const CAudioParamInfo& info);
    // Component 0 of element e of group 0: the default when the storage is not defined; the
    // stored value when group 0 holds e; else template element e, or template element 0 beyond the
    // template; the default without template values.
    double getElementValue(int element, double defaultValue) const;

    // Writes the stored form of every group (group -1) or of one group as a form with one group.
    [[nodiscard]] CErrorList* save(COutputStream& out, int group) const;
    // Reads a stored form into this storage, whose format is set: its groups, rows and items are
    // replaced only when the whole form has been read and checked, so a failure leaves the storage
    // exactly as it was. It refuses an unknown version, an element size or type other than this
    // storage's, a group or element count larger than the bytes left can hold, an element that is
    // not a number or names an item the stored data lack, and passes on the streams' errors.
    [[nodiscard]] CErrorList* load(CPosInputStream& in);

private:
    struct Group {
        double* values;   // a pool block of capacity x element size doubles, or null
        int32_t count;    // elements in use
        int32_t capacity; // elements the block holds
    };

    // Notes a refusal of elements from to to of a group, when there is a record for it; answers false.
    static bool refuse(Refusal* refusal, int32_t from, int32_t to, int32_t group);
    // Applies an admitted change (or the ordinary part of a redefinition) to group g; answers false
    // for a refusal.
    [[nodiscard]] bool applyToGroup(const CAudioParamChange& change, int32_t g, Refusal* refusal);
    // Grows a group's block to exactly count elements when it holds fewer.
    void reserve(Group& group, int32_t count);
    // Removes the items of elements from to to - 1 of a group (data-typed formats).
    void removeItems(const Group& group, int32_t from, int32_t to);
    // Frees every row without touching the pool.
    void freeRows();
    // Takes over the groups of scratch, whose rows it empties.
    void adoptGroups(CAudioParamStorage& scratch);
    // Reads the groups of a stored form into scratch; indices stay those of items.
    [[nodiscard]] CErrorList* readGroups(CPosInputStream& in, int32_t groupCount,
                                         const CAudioParamData& items, CAudioParamStorage& scratch) const;

    CAudioParamFormat m_format;
    CAudioParamData m_data;
    CArray<Group, 4> m_groups;
    bool m_defined = false;
    CAudioParamValueArray m_template;
};

} // namespace tml
