#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace bv::host
{
// One VST3 plug-in instance loaded from a bundle, with the format object that loaded it (declared
// first, so that it outlives the instance).
//
// Message thread only: loading, and every call the tool makes on the instance except processBlock.
class HostedPlugin
{
public:
    // Throws HostError when there is nothing at the path, the path is not a VST3 bundle, the bundle
    // holds no plug-in the framework can load, or the plug-in cannot be created.
    static std::unique_ptr<HostedPlugin> load(const juce::File& bundle, double sampleRate, int blockSize);

    // The bundle this build produced, when it exists, else ~/.vst3/Velmora.vst3.
    static juce::File defaultBundle();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    const juce::File& getBundle() const noexcept { return bundle; }

private:
    HostedPlugin() = default;

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    juce::File bundle;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace bv::host
