#pragma once

#include <cstdint>

namespace bv::velmora::audio
{
class Grain;

// How a grain tells its voice where it is. Called on the audio thread from inside Grain::render.
class GrainDelegate
{
public:
    virtual ~GrainDelegate() = default;
    // The grain's fade-out begins offset samples into its current render.
    virtual void grainReachedCrossPoint(Grain& grain, int64_t offset) = 0;
    virtual void grainFinished(Grain& grain) = 0;
};
} // namespace bv::velmora::audio
