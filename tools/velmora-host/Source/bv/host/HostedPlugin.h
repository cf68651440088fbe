#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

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

    // The bundle loaded without --plugin: for the tool run from its build tree, the bundle that build
    // produced (when it exists); otherwise the first Velmora.vst3 on bundleSearchPath, or the first
    // place there when none has one.
    static juce::File defaultBundle();

    // Where an installed tool looks for Velmora.vst3, in this order: ~/.vst3, the lib/vst3 of the
    // prefix the tool is installed in (beside its bin folder), that of the prefix it was configured
    // for, /usr/local/lib/vst3 and /usr/lib/vst3 (each once).
    static std::vector<juce::File> bundleSearchPath(const juce::File& executable, const juce::File& home);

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
