#pragma once

#include "bv/host/LayoutNegotiator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace bv::host
{
// Runs audio through a plug-in block by block, faster than real time, with a play head that plays
// from sample 0. The plug-in's reported latency is rendered on and cut off the front, so the
// output lines up with the input. An optional silent pre-roll lets the plug-in finish what
// earlier settings started (parameter ramps, format changes) before the audio that is kept.
//
// Message thread (the same thread prepares, processes and releases).
class OfflineRenderer
{
public:
    struct Request
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        std::int64_t lengthSamples = 0;
        std::int64_t preRollSamples = 0;
        // When not empty, the sizes of the blocks in turn, repeated (each from 1 to blockSize, the
        // prepared maximum); otherwise every block but the last has blockSize samples.
        std::vector<int> blockSizes;
    };

    struct Result
    {
        // Wall-clock time spent in the plug-in's processing of the kept audio.
        double processingSeconds = 0.0;
        int latencySamples = 0;
    };

    // Receives the kept output in order: count samples from start of each channel of the block,
    // in the output bus's channel order.
    using Sink = std::function<void(const juce::AudioBuffer<float>& block, int start, int count)>;
    // Called after every block with the share done, 0 to 1.
    using Progress = std::function<void(double)>;

    // The plug-in must carry the negotiated layout and be released; it is left released. The
    // source feeds the input bus through layout.sourceForInputChannel; past its end it is silence.
    static Result render(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout,
                         const juce::AudioBuffer<float>& source, const Request& request, const Sink& sink,
                         const Progress& progress = {});

    // The same, collecting the whole output (for tests and short renders).
    static juce::AudioBuffer<float> renderToBuffer(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout,
                                                   const juce::AudioBuffer<float>& source, const Request& request);
};
} // namespace bv::host
