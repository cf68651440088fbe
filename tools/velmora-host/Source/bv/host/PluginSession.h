#pragma once

#include "bv/host/HostedPlugin.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/ProductSettings.h"

#include <memory>

namespace bv::host
{
// A plug-in loaded from its bundle, with its main buses agreed for the source and one output format,
// the layout handed to it and the product settings applied and read back: the steps of a render,
// for callers that then drive the plug-in themselves (the end-to-end tests, the benchmarks). The
// plug-in is left released.
//
// Message thread.
class PluginSession
{
public:
    struct Options
    {
        juce::File bundle;
        double sampleRate = 48000.0;
        int blockSize = 512;
        juce::AudioChannelSet source = juce::AudioChannelSet::mono();
        // settings.outputFormat also chooses the output bus; without it the plug-in's current one stays.
        // settings.inputFormat, when set, chooses the input bus (its layout, or a carrier of its width).
        ProductSettings::Request settings;
    };

    // Throws HostError as the steps do (a bundle that does not load, a layout the plug-in refuses,
    // settings that do not read back).
    explicit PluginSession(const Options& options);

    juce::AudioPluginInstance& plugin() noexcept { return hosted->getInstance(); }
    const HostedPlugin& getHosted() const noexcept { return *hosted; }
    const NegotiatedLayout& layout() const noexcept { return negotiated; }
    const ProductSettings::Outcome& state() const noexcept { return outcome; }

private:
    std::unique_ptr<HostedPlugin> hosted;
    NegotiatedLayout negotiated;
    ProductSettings::Outcome outcome;
};
} // namespace bv::host
