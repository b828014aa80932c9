#pragma once
// Common base of the skin's data sets: fonts, image sets, palettes, brush sets, spectrum data.
// Each kind brings its own four-character type code and its own stream format, opening with a
// 32-bit version of its own; the base has no data to read or write.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlock.h"
#include "Core/COutputStream.h"

#include <cstdint>
#include <mutex>

namespace tml {

class CDataSet : public CCheckedObject {
public:
    // The type code, bytes least significant first in reading order (see fourCC).
    virtual uint32_t getTypeId() const = 0;
    // Reads the whole set from the stream.
    [[nodiscard]] virtual CErrorList* read(CInputStream& in) = 0;
    // Writes the whole set to the stream.
    [[nodiscard]] virtual CErrorList* write(COutputStream& out) const = 0;

    // Reads the set from the named resource (an embedded resource or a file of that name). A set
    // whose read failed part-way keeps what it read.
    [[nodiscard]] CErrorList* load(const CString& resourceName);
    // Reads the set from the block's bytes.
    [[nodiscard]] CErrorList* loadFromMemory(const CMemoryBlock& block);

    // While a thread holds a DeferredLoads scope (the application builds the shared tree in one), the
    // skin's resource objects record the resource that "file" names and read it when the set is
    // first asked for, so that a host loading the library pays for the skin only when an editor
    // opens. Scopes nest.
    class DeferredLoads {
    public:
        DeferredLoads();
        ~DeferredLoads();
        DeferredLoads(const DeferredLoads&) = delete;
        DeferredLoads& operator=(const DeferredLoads&) = delete;
    };
    // Whether the calling thread is inside a DeferredLoads scope.
    static bool loadsDeferred();
    // Serialises the reads of deferred sets, which any thread may ask for first.
    static std::mutex& deferredLoadLock();

    // For the readers of derived formats, before they allocate or loop: refuses a count below 0 and,
    // on a stream that knows its size, a count whose items (at least bytesPerItem bytes each) cannot
    // all be in the bytes left.
    [[nodiscard]] static CErrorList* checkCount(CInputStream& in, int32_t count, int64_t bytesPerItem);
};

} // namespace tml
