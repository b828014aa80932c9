// libFuzzer target: arbitrary bytes read as a compiled object description. Checking the header and
// the nodes may fail but never read out of bounds, recurse without end or spin; a description that
// passes the whole check reads again the same way with the table copied out of the bytes.
#include "Core/CDescriptionReader.h"
#include "Core/CDescriptionStrings.h"
#include "Core/CErrorList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tml;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Checks the top node, and separately one node from an offset taken from the input itself.
bool checkAll(const uint8_t* data, size_t size, bool inResource) {
    CDescriptionStrings* strings = nullptr;
    size_t top = 0;
    if (CErrorList* error = CDescriptionReader::parseHeader(data, size, strings, top, inResource)) {
        require(!strings);
        delete error;
        return false;
    }
    require(strings && strings->count() > 0 && top <= size);
    for (int i = 0; i < strings->count(); ++i) require(strings->rawString(uint32_t(i)) != nullptr);

    CDescriptionReader in(data, size, top, strings);
    CErrorList* error = in.checkTop();
    const bool ok = !error && in.atEnd();
    delete error;

    if (size > 0) {
        CDescriptionReader anywhere(data, size, data[0] % size, strings);
        delete anywhere.checkNode();
    }
    strings->release();
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    const bool ok = checkAll(data, size, true);
    CErrorList* error = CDescriptionReader::check(data, size);
    require(ok == (error == nullptr));
    delete error;
    if (ok) require(checkAll(data, size, false));
    return 0;
}
