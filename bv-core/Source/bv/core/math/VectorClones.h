#pragma once

// Marks a function whose loops gain from wider vectors: the compiler builds it twice, for AVX2 and
// for the baseline (SSE2), and the loader picks the one the processor runs. FMA stays off in both,
// so the two round every sum and product alike and the output never depends on the machine.
// Not under ThreadSanitizer: it instruments the resolver the loader calls to pick a clone, which then
// runs before the sanitizer's runtime is set up and crashes; such a build takes the baseline alone.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define BV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BV_VECTOR_CLONES
#endif
