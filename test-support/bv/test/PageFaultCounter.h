#pragma once

#include <cstdint>
#include <sys/resource.h>

namespace bv::test
{
// Counts the minor page faults the current thread takes while an instance lives: each is the kernel
// mapping a page at its first touch, which on an audio thread is the kernel allocating for it.
class PageFaultCounter
{
public:
    PageFaultCounter() : startCount(faultsSoFar()) {}

    std::int64_t count() const { return faultsSoFar() - startCount; }

private:
    static std::int64_t faultsSoFar()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return static_cast<std::int64_t>(usage.ru_minflt);
    }

    std::int64_t startCount;
};
} // namespace bv::test
