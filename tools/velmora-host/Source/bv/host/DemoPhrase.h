#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace bv::host
{
// The built-in input: a four-second mono phrase of six sung-like notes (a rising A minor arpeggio
// ending on a held C), synthesised so that a render needs no file. It starts at its first sample,
// peaks at exactly half of full scale (-6.02 dBFS) and ends with half a second of silence.
class DemoPhrase
{
public:
    static constexpr double lengthSeconds = 4.0;
    static constexpr float peakLevel = 0.5f;

    static juce::AudioBuffer<float> synthesise(double sampleRate);
};
} // namespace bv::host
