/*
 * Builds the phrase by adding each note's harmonics into one buffer of doubles, then scales the
 * whole to the peak level. The scaling has to come last, since the peak is known only once all
 * notes are mixed.
 */
#include "bv/host/DemoPhrase.h"

#include <cmath>

namespace bv::host
{
namespace
{
struct Note
{
    int midiNote;
    double onsetSeconds;
    double gateSeconds;
};

constexpr Note phrase[] = {{57, 0.0, 0.45}, {60, 0.5, 0.45}, {64, 1.0, 0.45},
                           {67, 1.5, 0.45}, {69, 2.0, 0.45}, {72, 2.5, 0.92}};
constexpr int harmonics = 8;
constexpr double attackSeconds = 0.015;
constexpr double decaySeconds = 0.12;
constexpr double sustainLevel = 0.6;
constexpr double releaseSeconds = 0.08;
constexpr double vibratoHz = 5.5;
constexpr double vibratoDepth = 0.004; // of the frequency
constexpr double vibratoDelaySeconds = 0.15;
constexpr double twoPi = 6.283185307179586;

// Rises linearly to 1, decays towards the sustain level (about 0.75 after one decay constant) and,
// past the gate, falls linearly to 0 over the release time.
double envelope(double t, double gate)
{
    if (t < attackSeconds)
        return t / attackSeconds;
    double level = sustainLevel + (1.0 - sustainLevel) * std::exp(-(t - attackSeconds) / decaySeconds);
    if (t > gate)
        level *= std::max(0.0, 1.0 - (t - gate) / releaseSeconds);
    return level;
}
} // namespace

juce::AudioBuffer<float> DemoPhrase::synthesise(double sampleRate)
{
    const auto length = static_cast<int>(std::llround(lengthSeconds * sampleRate));
    std::vector<double> mix(static_cast<std::size_t>(length), 0.0);

    for (const auto& note : phrase)
    {
        // MIDI note 69 is 440 Hz, so 57, twelve semitones lower, is 220 Hz.
        const auto frequency = 440.0 * std::pow(2.0, (note.midiNote - 69) / 12.0);
        const auto first = static_cast<int>(std::llround(note.onsetSeconds * sampleRate));
        // The release follows the gate: 0.45 s becomes 0.53 s, while the next note starts after
        // 0.5 s. The tails overlap, which is why samples are added to the mix.
        const auto count = static_cast<int>(std::ceil((note.gateSeconds + releaseSeconds) * sampleRate));
        double phase = 0.0; // in cycles of the fundamental
        for (int i = 0; i < count && first + i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto vibrato = t > vibratoDelaySeconds ? vibratoDepth * std::sin(twoPi * vibratoHz * t) : 0.0;
            double sample = 0.0;
            for (int k = 1; k <= harmonics; ++k)
            {
                // Above the Nyquist frequency a harmonic would only alias.
                if (k * frequency >= 0.45 * sampleRate)
                    break;
                sample += std::sin(twoPi * k * phase) * (k % 2 == 1 ? 1.0 : 0.6) / k;
            }
            mix[static_cast<std::size_t>(first + i)] += sample * envelope(t, note.gateSeconds);
            phase += frequency * (1.0 + vibrato) / sampleRate;
            // Keeps the phase within one cycle. Dropping whole cycles changes no harmonic, as k is
            // an integer.
            phase -= std::floor(phase);
        }
    }

    double peak = 0.0;
    for (const auto sample : mix)
        peak = std::max(peak, std::abs(sample));
    juce::AudioBuffer<float> buffer(1, length);
    // A silent mix has no peak to divide by and stays silent.
    const auto scale = peak > 0.0 ? peakLevel / peak : 0.0;
    for (int i = 0; i < length; ++i)
        buffer.setSample(0, i, static_cast<float>(mix[static_cast<std::size_t>(i)] * scale));
    return buffer;
}
} // namespace bv::host
