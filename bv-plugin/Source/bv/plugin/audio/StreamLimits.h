#pragma once

#include <cstdint>

namespace bv::plugin::audio
{
// The sample rates and block sizes that the processing prepares for. A host's values outside them
// prepare nothing (the core stays not ready and the host's audio passes through untouched): a
// negative value cannot size a buffer, and an absurd one would ask for more memory than any
// machine has; either would throw into the host from its configuration thread.
constexpr std::int64_t maxSampleRate = 768000;
constexpr std::int64_t maxBlockSize = 131072;

// Whether a prepare with this rate and block size can run: both at least 1 and within the bounds.
constexpr bool isUsableStream(std::int64_t sampleRate, std::int64_t blockSize) noexcept
{
    return sampleRate >= 1 && sampleRate <= maxSampleRate && blockSize >= 1 && blockSize <= maxBlockSize;
}
// Whether the effect can be sized from this rate and block size: neither negative nor beyond the
// bounds. A zero rate or size is valid there and sizes nothing. AudioFXProcessor::prepare checks it
// once; the process units and renderers it prepares assume it.
constexpr bool isSizableStream(std::int64_t sampleRate, std::int64_t blockSize) noexcept
{
    return sampleRate >= 0 && sampleRate <= maxSampleRate && blockSize >= 0 && blockSize <= maxBlockSize;
}
} // namespace bv::plugin::audio
