#pragma once

#include <cstdint>

namespace bv::plugin::audio
{
// A read-only run of samples inside a ring buffer; size is what may be read from data.
struct SampleView
{
    const double* data = nullptr;
    int64_t size = 0;

    double operator[](int64_t index) const { return data[index]; }
};
} // namespace bv::plugin::audio
