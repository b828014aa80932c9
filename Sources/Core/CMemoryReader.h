#pragma once
// An input stream over a fixed byte range (a memory block, a resource, a message payload). The
// bytes are neither copied nor freed and must outlive the reader.
#include "Core/CPosInputStream.h"

namespace tml {

class CMemoryReader : public CPosInputStream {
public:
    CMemoryReader(const void* data, int size);

    // data + position while bytes are left, else null.
    const uint8_t* getDataPointer() override;
    [[nodiscard]] CErrorList* consume(int count) override;
    [[nodiscard]] CErrorList* read(void* buffer, int count) override;
    // Copies what is left up to *count bytes and stores the number copied.
    [[nodiscard]] CErrorList* readStreamed(void* buffer, int* count) override;
    [[nodiscard]] CErrorList* getPosition(int64_t& out) override;
    // Any position from 0 to the size (the end) is valid.
    [[nodiscard]] CErrorList* setPosition(int64_t position) override;
    [[nodiscard]] CErrorList* getSize(int64_t& out) override;

private:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_position = 0;
};

} // namespace tml
