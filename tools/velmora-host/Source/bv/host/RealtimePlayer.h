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
// card to give it to). After stopInput the transport stops and the plug-in goes on getting silence,
// so that it rings out and its meters fall back as they do in a DAW that stops.
//
// Message thread: the constructor (which prepares the plug-in and starts the audio thread),
// stopInput, blocksProcessed and the destructor (which ends the thread and releases the plug-in).
// The audio thread processes only; it neither allocates nor locks. The plug-in must carry the
// negotiated layout and be released, and must outlive the player.
class RealtimePlayer
{
public:
    // A clock that runs this many blocks behind starts again from now rather than catching up in
    // a burst.
    static constexpr int maximumLagBlocks = 8;

    RealtimePlayer(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout,
                   const juce::AudioBuffer<float>& source, double sampleRate, int blockSize);
    ~RealtimePlayer();

    RealtimePlayer(const RealtimePlayer&) = delete;
    RealtimePlayer& operator=(const RealtimePlayer&) = delete;

    void stopInput() noexcept;
    bool inputStopped() const noexcept { return silent.load(std::memory_order_relaxed); }
    std::int64_t blocksProcessed() const noexcept { return blocks.load(std::memory_order_relaxed); }

private:
    void run() noexcept;

    juce::AudioPluginInstance& plugin;
    const NegotiatedLayout& layout;
    const juce::AudioBuffer<float>& source;
    double sampleRate;
    int blockSize;
    TransportPlayHead playHead;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::atomic<bool> running{true};
    std::atomic<bool> silent{false};
    std::atomic<std::int64_t> blocks{0};
    std::thread thread;
};
} // namespace bv::host
