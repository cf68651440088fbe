#pragma once

#include "bv/core/math/Vector3DType.h"
#include "bv/plugin/wrapper/ProcessUnit.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bv::velmora::audio
{
class VelmoraFX;

// The voice engine's rendering unit: renders each voice through the active renderer with its
// Multipitch slot's per-sample gain, then applies the voices gain and adds the input's LFE and the
// dry input converted to the output format. A bypassed unit ignores the voices and every gain.
// Threads: construction and prepare on the configuration thread; everything else on the audio thread.
class VelmoraProcessUnit : public ::bv::plugin::wrapper::ProcessUnit
{
public:
    static constexpr int slotCount = 8;
    static constexpr int voicesPerSlot = 25;

    VelmoraProcessUnit(VelmoraFX* owner, std::shared_ptr<::bv::plugin::audio::render::HrtfUtility> hrtf);

    void prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                 std::optional<int64_t> sourceCount) override;
    // The effect renders through renderVoice and renderBlock instead.
    void process() override {}
    void clear() override;

    void renderVoice(int64_t voiceNumber, const double* samples, const core::math::Vector3DType<double>* directions,
                     int64_t count);
    void renderBlock();

private:
    const std::vector<double>& slotGainsFor(int slot);

    VelmoraFX* effect;
    std::array<std::vector<double>, slotCount> slotGains;
    std::array<bool, slotCount> slotGainsStale{};
};
} // namespace bv::velmora::audio
