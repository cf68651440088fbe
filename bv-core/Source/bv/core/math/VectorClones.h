#pragma once

// Marks a function whose loops gain from wider vectors: the compiler builds it three times, for
// AVX-512, for AVX2 and for the baseline (SSE2), and the loader picks the widest the processor runs.
// FMA stays off in all three (the build says -ffp-contract=off, and nothing asks for the fused
// instructions), and the loops' sums are never reassociated (no fast-math), so the builds differ
// only in how many lanes a vector holds: each lane rounds every sum and product alike and the output
// never depends on the machine.
//
// Under clang, and off x86-64 ELF, the mark is empty: each function is built once, for the baseline
// alone, which rounds as the clones do. clang would contract a product and a sum into a fused
// multiply-add by default where the target has one; the build's -ffp-contract=off turns that off
// too, so the same code gives the same bits there, though only GCC's are pinned by the tests.
//
// Where BV_WIDE_VECTORS is 1, BV_WIDE_VECTOR_TARGET builds a function for AVX-512 (16 floats a
// vector), for code that has a narrower version of its own and picks the wide one where the processor
// runs it (bv::core::math::hasWideVectors); it rounds as the clones do, for the same reason.
//
// Not under ThreadSanitizer: it instruments the resolver the loader calls to pick a clone, which then
// runs before the sanitizer's runtime is set up and crashes; such a build takes the baseline alone.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define BV_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define BV_WIDE_VECTORS 1
#define BV_WIDE_VECTOR_TARGET __attribute__((target("avx512f")))
#else
#define BV_VECTOR_CLONES
#define BV_WIDE_VECTORS 0
#endif

#if BV_WIDE_VECTORS
namespace bv::core::math
{
// Whether the processor runs AVX-512 code. Read once as the program loads, so that an audio thread's
// first call waits on nothing.
inline const bool hasWideVectors = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") != 0);
} // namespace bv::core::math
#endif
