#pragma once

namespace bv::audio
{
// The direction of one loudspeaker, angles in radians: azimuth 0 straight ahead, positive to the
// right; elevation positive upwards.
struct SpeakerPosition
{
    double distance = 1.0;
    double azimuth = 0.0;
    double elevation = 0.0;
};
} // namespace bv::audio
