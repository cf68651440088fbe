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

    // Whether the faults counted are the program's own. Under AddressSanitizer or ThreadSanitizer the
    // run-time maps its shadow of memory as the program first touches that memory, on the same thread,
    // however resident the memory itself is.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool countsOnlyTheProgram = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    static constexpr bool countsOnlyTheProgram = false;
#else
    static constexpr bool countsOnlyTheProgram = true;
#endif
#else
    static constexpr bool countsOnlyTheProgram = true;
#endif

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
