#pragma once

#include "bv/audio/SpeakerPosition.h"
#include "bv/core/io/Serializable.h"

#include <string>

namespace bv::audio::model
{
// One loudspeaker for amplitude panning: its direction as angles (radians; azimuth 0 ahead,
// positive to the right, elevation positive upwards) and as the cartesian vector derived from them
// (+y ahead, +x right, +z up), a channel description and two LFE settings that are only kept and
// stored here. A plain value, used with double only.
template <typename T> class SpeakerConfiguration : public core::io::Serializable
{
public:
    SpeakerConfiguration();
    SpeakerConfiguration(T azimuth, T elevation, std::string description);
    // The position's distance is not taken over: the radius stays 1.
    SpeakerConfiguration(const SpeakerPosition& position, std::string description);

    SpeakerConfiguration(const SpeakerConfiguration&) = default;
    SpeakerConfiguration& operator=(const SpeakerConfiguration&) = default;
    SpeakerConfiguration(SpeakerConfiguration&&) noexcept = default;
    SpeakerConfiguration& operator=(SpeakerConfiguration&&) noexcept = default;
    ~SpeakerConfiguration() override = default;

    // Version 1: "channelDescription" as a string, then "lfeAttenuation", "lfeCutFrequency",
    // "_azimuth", "_elevation", "_radius", "_x", "_y", "_z" as doubles. The stored x, y, z are read
    // back as they were written, not recomputed from the angles.
    void serialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) const override;
    void deserialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) override;

    T azimuth = 0;
    T elevation = 0;
    T radius = 1;
    T x = 0;
    T y = 0;
    T z = 0;
    std::string channelDescription = "Speaker";
    T lfeAttenuation = static_cast<T>(-10.0);
    T lfeCutFrequency = static_cast<T>(120.0);

private:
    void computeDirection();
};

extern template class SpeakerConfiguration<double>;
} // namespace bv::audio::model
