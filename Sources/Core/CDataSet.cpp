/*
 * Supplies what the kinds of data set share: loading, the deferral state of each thread and a
 * plausibility check on counts. Both load functions wrap their source in a reader and pass it to
 * the virtual read.
 */
#include "Core/CDataSet.h"

#include "Core/CMemoryReader.h"
#include "Core/CPosInputStream.h"
#include "Core/CResourceReader.h"

namespace tml {

namespace {

// A depth rather than a flag, so leaving an inner scope keeps the outer one in force.
thread_local int t_deferredLoadScopes = 0;

} // namespace

CDataSet::DeferredLoads::DeferredLoads() {
    ++t_deferredLoadScopes;
}

CDataSet::DeferredLoads::~DeferredLoads() {
    --t_deferredLoadScopes;
}

bool CDataSet::loadsDeferred() {
    return t_deferredLoadScopes > 0;
}

std::mutex& CDataSet::deferredLoadLock() {
    static std::mutex lock;
    return lock;
}

CErrorList* CDataSet::load(const CString& resourceName) {
    CResourceReader reader;
    TML_CHECK(reader.open(resourceName));
    TML_CHECK(read(reader));
    return nullptr;
}

CErrorList* CDataSet::loadFromMemory(const CMemoryBlock& block) {
    CMemoryReader reader(block.data(), block.size());
    TML_CHECK(read(reader));
    return nullptr;
}

CErrorList* CDataSet::checkCount(CInputStream& in, int32_t count, int64_t bytesPerItem) {
    // Stays -1 when the stream cannot tell its size; then only a negative count is refused.
    int64_t left = -1;
    if (auto* positioned = dynamic_cast<CPosInputStream*>(&in)) {
        int64_t position = 0;
        int64_t size = 0;
        CErrorList* error = positioned->getPosition(position);
        if (!error) error = positioned->getSize(size);
        if (error) return TML_PASS(error, CString::empty());
        left = size > position ? size - position : 0;
    }
    bool fits = count >= 0;
    // Dividing avoids a product that could overflow: with 100 bytes left and 12 per item, 8 items
    // pass and 9 are refused.
    if (fits && left >= 0 && bytesPerItem > 0) fits = int64_t(count) <= left / bytesPerItem;
    if (!fits)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CDataSet_checkCount_BadCount Invalid item count %1 in data set (%2 bytes left).",
            CString::fromInt64(count), left < 0 ? CString("unknown") : CString::fromInt64(left));
    return nullptr;
}

} // namespace tml
