/*
 * Runs a plug-in on a thread that wakes once per block, feeds it the looped input and optionally
 * keeps the start of its output. The constructor prepares the plug-in and then starts run; the
 * destructor undoes this in reverse. Between the two, the threads share only atomics: running and
 * silent go to the audio thread, while blocks and captured come back.
 */
#include "bv/host/RealtimePlayer.h"

#include <chrono>

namespace bv::host
{
RealtimePlayer::RealtimePlayer(juce::AudioPluginInstance& instance, const NegotiatedLayout& negotiated,
                               const juce::AudioBuffer<float>& input, double rate, int size,
                               std::int64_t preRollSamples, juce::AudioBuffer<float>* captureBuffer)
    : plugin(instance), layout(negotiated), source(input), sampleRate(rate), blockSize(size),
      preRoll(juce::jmax<std::int64_t>(0, preRollSamples)), playHead(rate),
      block(juce::jmax(1, negotiated.input.size(), negotiated.output.size()), size), capture(captureBuffer)
{
    // Room for what a plug-in may send back, so that the audio thread never grows it.
    midi.ensureSize(4096);
    // The play head and preparation must be in place before the thread starts, as its first act
    // may be processBlock.
    plugin.setPlayHead(&playHead);
    plugin.setNonRealtime(false);
    plugin.prepareToPlay(sampleRate, blockSize);
    thread = std::thread([this] { run(); });
}

RealtimePlayer::~RealtimePlayer()
{
    running.store(false, std::memory_order_relaxed);
    // The join comes before the release, so that no block is being processed when the plug-in
    // gives up its resources.
    thread.join();
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);
}

void RealtimePlayer::stopInput() noexcept
{
    silent.store(true, std::memory_order_relaxed);
    playHead.setPlaying(false);
}

void RealtimePlayer::run() noexcept
{
    juce::ScopedNoDenormals noDenormals;
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(blockSize) / sampleRate));
    const auto length = source.getNumSamples();
    const auto inputChannels = layout.input.size();
    std::int64_t transport = 0;
    int readPosition = 0;
    // Deadlines add up from this start, so the time a block takes does not shift the ones after
    // it.
    auto deadline = Clock::now();

    while (running.load(std::memory_order_relaxed))
    {
        block.clear();
        // The part of the block past the pre-roll: 0 once the input plays.
        const auto inputFrom = static_cast<int>(juce::jlimit<std::int64_t>(0, blockSize, preRoll - transport));
        if (!silent.load(std::memory_order_relaxed) && length > 0)
        {
            // The input looped: a block may take the end and the start of the source.
            for (int done = inputFrom; done < blockSize;)
            {
                // Ends at the block's or the source's end, whichever is nearer. With 1000 samples
                // and blocks of 512, the second block takes the last 488 and then 24 from the
                // start.
                const auto count = juce::jmin(blockSize - done, length - readPosition);
                for (int channel = 0; channel < inputChannels; ++channel)
                {
                    const auto feed = layout.sourceForInputChannel[static_cast<std::size_t>(channel)];
                    // A negative feed means no source channel: that input stays silent.
                    if (feed >= 0)
                        block.copyFrom(channel, done, source, feed, readPosition, count);
                }
                done += count;
                readPosition = (readPosition + count) % length;
            }
        }
        playHead.setPosition(transport);
        plugin.processBlock(block, midi);
        midi.clear();
        if (capture != nullptr && inputFrom < blockSize)
        {
            const auto done = captured.load(std::memory_order_relaxed);
            const auto count = juce::jmin(blockSize - inputFrom, capture->getNumSamples() - done);
            for (int channel = 0; channel < juce::jmin(capture->getNumChannels(), layout.output.size()) && count > 0;
                 ++channel)
                capture->copyFrom(channel, done, block, channel, inputFrom, count);
            // The release store follows the copying and pairs with the acquire in capturedSamples,
            // so a reader that sees the count also sees the samples. A full buffer adds 0.
            captured.store(done + juce::jmax(0, count), std::memory_order_release);
        }
        blocks.fetch_add(1, std::memory_order_relaxed);
        // Once the input is stopped the position stands still, although blocks are still processed
        // and counted.
        if (!silent.load(std::memory_order_relaxed))
            transport += blockSize;

        deadline += blockDuration;
        const auto now = Clock::now();
        // At 512 samples and 48 kHz, eight blocks are about 85 ms; a smaller lag is made up by
        // shorter sleeps.
        if (now - deadline > maximumLagBlocks * blockDuration)
            deadline = now;
        std::this_thread::sleep_until(deadline);
    }
}
} // namespace bv::host
