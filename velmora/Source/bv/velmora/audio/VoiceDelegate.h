#pragma once

#include "bv/core/math/Vector3DType.h"

#include <cstdint>

namespace bv::velmora::audio
{
// Receives each voice's block: its samples and one direction per sample. Audio thread only.
class VoiceDelegate
{
public:
    virtual ~VoiceDelegate() = default;
    virtual void voiceRendered(int64_t voiceNumber, const double* samples,
                               const core::math::Vector3DType<double>* directions, int64_t count) = 0;
};
} // namespace bv::velmora::audio
