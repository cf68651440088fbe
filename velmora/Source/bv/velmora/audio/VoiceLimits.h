#pragma once

namespace bv::velmora::audio
{
// The limits of the voices, in one place: the draws and the voices read them, and so does everything
// sized or reported from them (the rings, the pitch reader, the reported tail).

// The furthest a grain's pitch moves either way (semitones): a voice clamps its slot's pitch plus its
// detune to it.
constexpr double maximumShiftSemitones = 24.0;

// Basic mode's fixed delay range and grain size, which its voices draw from in place of the knobs.
constexpr double basicDelayRangeSeconds = 0.1;
constexpr double basicGrainSeconds = 0.2;
// Basic mode's fixed dynamic range of the voices' gains.
constexpr double basicDynamicRangeDecibels = 6.0;
} // namespace bv::velmora::audio
