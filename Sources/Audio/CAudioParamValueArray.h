#pragma once
// An array of parameter values (doubles): change values, template values, default rows, the value
// buffers of timed changes. Up to 16 values live inside the object; a larger array takes a pool
// block of exactly the size it needs.
#include "Core/CArray.h"

namespace tml {

class CAudioParamValueArray : public CArray<double, 16> {
public:
    // Makes the count n, keeping the first values; the storage grows to exactly n when it must
    // grow (inline up to 16) and never shrinks. New values are 0.
    void resize(int n) {
        if (n > capacity()) buffer().setCapacity(n);
        setCount(n);
    }
    // Replaces the content by a copy of n values.
    void assign(const double* values, int n) {
        resize(n);
        for (int i = 0; i < n; ++i) (*this)[i] = values[i];
    }
};

} // namespace tml
