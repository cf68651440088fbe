#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace bv::host
{
// The transport the host shows a plug-in: at 120 bpm in 4/4, at the position the host sets before
// each block, playing until told it has stopped.
//
// The thread that processes sets the position and the plug-in reads it there; whether it plays may
// be changed from any thread (atomics).
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    static constexpr double tempoBpm = 120.0;

    explicit TransportPlayHead(double rate) : sampleRate(rate) {}

    void setPosition(std::int64_t samples) noexcept { position.store(samples, std::memory_order_relaxed); }
    void setPlaying(bool shouldPlay) noexcept { playing.store(shouldPlay, std::memory_order_relaxed); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = position.load(std::memory_order_relaxed);
        const auto seconds = static_cast<double>(samples) / sampleRate;
        const auto beats = seconds * tempoBpm / 60.0;
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(seconds);
        info.setBpm(tempoBpm);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setPpqPosition(beats);
        info.setPpqPositionOfLastBarStart(std::floor(beats / 4.0) * 4.0);
        info.setIsPlaying(playing.load(std::memory_order_relaxed));
        return info;
    }

private:
    double sampleRate;
    std::atomic<std::int64_t> position{0};
    std::atomic<bool> playing{true};
};
} // namespace bv::host
