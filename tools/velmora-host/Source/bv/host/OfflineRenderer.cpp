/*
 * Drives a plug-in through one continuous timeline of pre-roll, latency and kept audio, and hands
 * only the kept part to a sink. Each pass fills a block from the source, processes it in place and
 * passes on the samples beyond the pre-roll and latency. Pending messages are served between
 * blocks on the same thread. The buffer-returning variant is the same render with a sink that
 * appends to one buffer.
 */
#include "bv/host/OfflineRenderer.h"

#include "bv/host/MessagePump.h"
#include "bv/host/TransportPlayHead.h"

#include <chrono>

namespace bv::host
{
namespace
{
// How often the message queue is served while rendering.
constexpr auto pumpInterval = std::chrono::milliseconds(10);
} // namespace

OfflineRenderer::Result OfflineRenderer::render(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout,
                                                const juce::AudioBuffer<float>& source, const Request& request,
                                                const Sink& sink, const Progress& progress)
{
    TransportPlayHead playHead(request.sampleRate);
    plugin.setPlayHead(&playHead);
    plugin.setNonRealtime(true);
    plugin.prepareToPlay(request.sampleRate, request.blockSize);

    Result result;
    // Read only after preparing, since a plug-in may settle its latency there; a negative report
    // counts as none.
    result.latencySamples = juce::jmax(0, plugin.getLatencySamples());
    const auto inputChannels = layout.input.size();
    const auto outputChannels = layout.output.size();
    // Input and output share these channels, so the wider bus sets the count.
    juce::AudioBuffer<float> block(juce::jmax(1, inputChannels, outputChannels), request.blockSize);
    juce::MidiBuffer midi;

    // Timeline: pre-roll, then the kept audio plus the latency that is cut off its front.
    const auto keptStart = request.preRollSamples + result.latencySamples;
    const auto total = keptStart + request.lengthSamples;
    const auto sourceLength = static_cast<std::int64_t>(source.getNumSamples());
    std::chrono::steady_clock::duration processing{};
    auto lastPump = std::chrono::steady_clock::now();

    std::size_t nextSize = 0;
    for (std::int64_t position = 0; position < total;)
    {
        auto size = request.blockSize;
        if (!request.blockSizes.empty())
        {
            // The lower bound of 1 keeps position advancing, so the loop ends; the upper one keeps
            // to the prepared maximum.
            size = std::clamp(request.blockSizes[nextSize], 1, request.blockSize);
            nextSize = (nextSize + 1) % request.blockSizes.size();
        }
        const auto count = static_cast<int>(std::min<std::int64_t>(size, total - position));
        // The last pass left its output here; channels fed by -1 and samples outside the source
        // rely on this for silence.
        block.clear();
        // The part of the block that the source covers (the source starts after the pre-roll).
        const auto inputPosition = position - request.preRollSamples;
        // With a pre-roll of 700 and blocks of 512, the second block has inputPosition -188, so
        // source sample 0 lands at offset 188. Past the source's end, to is 0 and nothing is
        // copied.
        const auto from = static_cast<int>(std::clamp<std::int64_t>(-inputPosition, 0, count));
        const auto to = static_cast<int>(std::clamp<std::int64_t>(sourceLength - inputPosition, 0, count));
        for (int channel = 0; channel < inputChannels && from < to; ++channel)
        {
            const auto feed = layout.sourceForInputChannel[static_cast<std::size_t>(channel)];
            if (feed >= 0)
                block.copyFrom(channel, from, source, feed, static_cast<int>(inputPosition + from), to - from);
        }

        playHead.setPosition(position);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), block.getNumChannels(), count);
        midi.clear();
        const auto started = std::chrono::steady_clock::now();
        plugin.processBlock(view, midi);
        const auto finished = std::chrono::steady_clock::now();
        if (position + count > request.preRollSamples)
            processing += finished - started;

        // In that example a latency of 64 puts keptStart at 764, so the second block is kept from
        // offset 252.
        const auto keptFrom = static_cast<int>(std::clamp<std::int64_t>(keptStart - position, 0, count));
        if (keptFrom < count && sink)
        {
            // A view of the output channels alone, hiding extra ones a wider input needed.
            juce::AudioBuffer<float> output(block.getArrayOfWritePointers(), outputChannels, count);
            sink(output, keptFrom, count - keptFrom);
        }

        position += count;
        if (finished - lastPump >= pumpInterval)
        {
            MessagePump::dispatchPending();
            lastPump = finished;
        }
        if (progress)
            progress(static_cast<double>(position) / static_cast<double>(total));
    }

    plugin.releaseResources();
    // The play head is local to this call, so the plug-in must drop its pointer before returning.
    plugin.setPlayHead(nullptr);
    result.processingSeconds = std::chrono::duration<double>(processing).count();
    return result;
}

juce::AudioBuffer<float> OfflineRenderer::renderToBuffer(juce::AudioPluginInstance& plugin,
                                                         const NegotiatedLayout& layout,
                                                         const juce::AudioBuffer<float>& source, const Request& request)
{
    juce::AudioBuffer<float> output(layout.output.size(), static_cast<int>(request.lengthSamples));
    int written = 0;
    render(plugin, layout, source, request,
           [&](const juce::AudioBuffer<float>& block, int start, int count)
           {
               // start is an offset in the block, written one in the result; the counts add up to
               // lengthSamples.
               for (int channel = 0; channel < output.getNumChannels(); ++channel)
                   output.copyFrom(channel, written, block, channel, start, count);
               written += count;
           });
    return output;
}
} // namespace bv::host
