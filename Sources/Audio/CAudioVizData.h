#pragma once
// A visualisation data item: what an analysis module measured for display, handed from the audio
// thread to the visualisation collector and written into the "viz-data" payload. The base class is
// itself the plain kind (type code 2), which only clone makes; the other kinds derive from it.
//
// Body (every kind starts with the 24-byte common part): int32 channel, int32 group, int32 band,
// double time, int32 export slot, then the kind's fields. In a stream an item is framed as int32
// type code, int32 body size, body.
//
// Items are never shared. One thread fills an item and then passes it on as a whole, so nothing
// here locks. An
// item taken from a CAudioVizRecycler goes back there when released.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cstdint>

namespace tml {

class CAudioVizRecycler;
class CMemoryWriteBuffer;

class CAudioVizData : public CCheckedObject {
public:
    static constexpr int32_t kMeter = 0;
    static constexpr int32_t kInfo = 1;
    static constexpr int32_t kPlain = 2;
    static constexpr int32_t kSpectrum = 3;
    static constexpr int32_t kRGB = 4;
    // The bytes of the common part of every body.
    static constexpr int32_t kCommonBytes = 24;

    CAudioVizData() : CAudioVizData(kPlain) {}
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;
    // A record destroyed while out of its recycler is forgotten there.
    ~CAudioVizData() override;

    // A new, blank record of the kind of a type code (the plain kind, type code 2, for any unknown
    // code).
    static CAudioVizData* create(int32_t typeCode);

    // Gives the item up once it has been written or dropped: hands it back to the recycler it came
    // from, or destroys it.
    void release();
    // Back to the fields of a new record of the kind, keeping what the record owns (a spectrum's
    // block).
    virtual void clearFields();
    // Keeps room for count values without taking memory later (spectra; nothing for the other
    // kinds).
    virtual void reserveValues(int32_t /*count*/) {}

    // Appends the body; stops at the first stream error.
    [[nodiscard]] virtual CErrorList* save(COutputStream& out) const;
    // Reads a body of the item's own kind, replacing every field but the type code. A failure
    // leaves the fields read so far.
    [[nodiscard]] virtual CErrorList* load(CInputStream& in);

    // Reads one framed item. A known type code makes a record of its kind and loads it by the
    // kind's layout (the size field is not consulted); on success it replaces (and destroys) what
    // item held, on failure item is left as it was. Any other type code skips the body by its
    // size and sets item to null (destroying what it held). A negative size fails.
    [[nodiscard]] static CErrorList* readObject(CInputStream& in, CAudioVizData*& item);
    // Writes the item framed, staging its body in staging (emptied before and after, its chunks
    // kept).
    [[nodiscard]] static CErrorList* writeFramed(COutputStream& out, const CAudioVizData& item,
                                                 CMemoryWriteBuffer& staging);

    // A new record of the same kind (the plain kind, type code 2, for any unknown code) with the
    // same type code, channel, group, band and kind fields; the caller sets time and export slot.
    CAudioVizData* clone() const;

    // The kind's type code, fixed at construction.
    const int32_t type;
    // Channel within the group from 0; -1 for the whole group.
    int32_t channel = 0;
    // Channel group from 0 (0 to 7 for items that go to the collector).
    int32_t group = 0;
    // Band of a multiband measurement (0 for a single band).
    int32_t band = 0;
    // Seconds on the audio environment's clock at which the data is shown.
    double time = 0.0;
    // -1 for the instance's own listeners; 0 to 47 for copies that came through an export slot.
    int32_t exportSlot = -1;

protected:
    explicit CAudioVizData(int32_t typeCode) : type(typeCode) {}

    [[nodiscard]] CErrorList* saveCommon(COutputStream& out) const;
    [[nodiscard]] CErrorList* loadCommon(CInputStream& in);
    // Copies channel, group and band into a record of the same kind.
    void copyCommonTo(CAudioVizData& copy) const;

private:
    friend class CAudioVizRecycler;

    // Where the record goes back to, while it is out of a recycler.
    CAudioVizRecycler* m_recycler = nullptr;
    // The next free record in the recycler's lists.
    CAudioVizData* m_nextFree = nullptr;
};

} // namespace tml
