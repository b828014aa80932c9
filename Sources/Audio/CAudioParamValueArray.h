#pragma once
// An array of parameter values (doubles): change values, template values, default rows, the value
// buffers of timed changes. Up to 16 values live inside the object; a larger array takes a pool
// block.
#include "Core/CArray.h"

#include <climits>

namespace tml {

class CAudioParamValueArray : public CArray<double, 16> {
public:
    // Makes the count n, keeping the first values; new values are 0. The storage never shrinks.
    // An empty array that must grow takes exactly n (inline up to 16), as an array sized once
    // does; one that holds values grows to at least 2 x its capacity + 1, so that appending value
    // by value reallocates a logarithmic number of times.
    void resize(int n) {
        if (n > capacity()) {
            int grown = n;
            if (count() > 0) {
                const int doubled = capacity() < (INT_MAX - 1) / 2 ? 2 * capacity() + 1 : INT_MAX;
                if (doubled > grown) grown = doubled;
            }
            buffer().setCapacity(grown);
        }
        setCount(n);
    }
    // Replaces the content by a copy of n values.
    void assign(const double* values, int n) {
        resize(n);
        for (int i = 0; i < n; ++i) (*this)[i] = values[i];
    }
};

} // namespace tml
