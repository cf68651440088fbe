#pragma once

#include "bv/host/LayoutNegotiator.h"
#include "bv/host/TransportPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace bv::host
{
// Plays audio through a plug-in in real time, as a DAW's transport does, on an audio thread of its
// own: one block per block's duration, the input looped, the output dropped (the tool has no sound
// card to give it to). The transport starts with a silent pre-roll, as the offline render's does, so
// that the ramps the last settings started are over when the input starts and the first blocks of
// the input sound as the render of the same input does. After stopInput the transport stops and
// the plug-in goes on getting silence, so that it rings out and its meters fall back as they do in a
// DAW that stops.
//
// Message thread: the constructor (which prepares the plug-in and starts the audio thread),
// stopInput, blocksProcessed and the destructor (which ends the thread and releases the plug-in).
// The audio thread processes only; it neither allocates nor locks. The plug-in must carry the
// negotiated layout and be released, and must outlive the player. A capture buffer, when given,
// receives the first samples of the output (as many as it holds) from the audio thread; it may be
// read once capturedSamples() says they are there. The capture starts with the input, after the
// pre-roll.
class RealtimePlayer
{
public:
    // A clock that runs this many blocks behind starts again from now rather than catching up in
    // a burst.
    static constexpr int maximumLagBlocks = 8;

    RealtimePlayer(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout,
                   const juce::AudioBuffer<float>& source, double sampleRate, int blockSize,
                   std::int64_t preRollSamples, juce::AudioBuffer<float>* capture = nullptr);
    ~RealtimePlayer();

    RealtimePlayer(const RealtimePlayer&) = delete;
    RealtimePlayer& operator=(const RealtimePlayer&) = delete;

    void stopInput() noexcept;
    bool inputStopped() const noexcept { return silent.load(std::memory_order_relaxed); }
    std::int64_t blocksProcessed() const noexcept { return blocks.load(std::memory_order_relaxed); }
    int capturedSamples() const noexcept { return captured.load(std::memory_order_acquire); }

private:
    void run() noexcept;

    juce::AudioPluginInstance& plugin;
    const NegotiatedLayout& layout;
    const juce::AudioBuffer<float>& source;
    double sampleRate;
    int blockSize;
    std::int64_t preRoll;
    TransportPlayHead playHead;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::atomic<bool> running{true};
    std::atomic<bool> silent{false};
    std::atomic<std::int64_t> blocks{0};
    juce::AudioBuffer<float>* capture;
    std::atomic<int> captured{0};
    std::thread thread;
};
} // namespace bv::host
