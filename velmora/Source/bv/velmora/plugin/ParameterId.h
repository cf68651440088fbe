#pragma once

#include <cstdint>

namespace bv::velmora::plugin
{
// The row of a parameter in the parameter table, which is at once its position in the processor's
// parameter and smoother vectors and its index in the host's parameter list. Hosts store automation
// by these numbers: never renumber them.
enum class ParameterId : int64_t
{
    gain = 0,
    input_gain = 1,
    voices_gain = 2,
    detune = 3,
    voice_count = 4,
    delay = 5,
    grain_size = 6,
    dynamic_range = 7,
    voices_divergence = 8,
    voice_speed = 9,
    // Slot k (0..7) has its pitch at 10 + 3k, its voice count at 11 + 3k and its gain at 12 + 3k.
    slot1_pitch = 10,
    slot1_voice_count = 11,
    slot1_volume = 12,
    slot2_pitch = 13,
    slot2_voice_count = 14,
    slot2_volume = 15,
    slot3_pitch = 16,
    slot3_voice_count = 17,
    slot3_volume = 18,
    slot4_pitch = 19,
    slot4_voice_count = 20,
    slot4_volume = 21,
    slot5_pitch = 22,
    slot5_voice_count = 23,
    slot5_volume = 24,
    slot6_pitch = 25,
    slot6_voice_count = 26,
    slot6_volume = 27,
    slot7_pitch = 28,
    slot7_voice_count = 29,
    slot7_volume = 30,
    slot8_pitch = 31,
    slot8_voice_count = 32,
    slot8_volume = 33
};

constexpr int64_t parameterCount = 34;
constexpr int64_t slotCount = 8;

constexpr int64_t toIndex(ParameterId id)
{
    return static_cast<int64_t>(id);
}

// slot is 0..7.
constexpr ParameterId slotPitch(int64_t slot)
{
    return static_cast<ParameterId>(10 + 3 * slot);
}

constexpr ParameterId slotVoiceCount(int64_t slot)
{
    return static_cast<ParameterId>(11 + 3 * slot);
}

constexpr ParameterId slotVolume(int64_t slot)
{
    return static_cast<ParameterId>(12 + 3 * slot);
}
} // namespace bv::velmora::plugin
