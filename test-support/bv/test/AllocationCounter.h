#pragma once

#include <cstddef>

namespace bv::test
{
// Counts the calls of the global operator new made on the current thread while an instance lives. The
// test executable replaces operator new (AllocationCounter.cpp) to do the counting.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasCounting;
};
} // namespace bv::test
