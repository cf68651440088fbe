#include "bv/host/HostedPlugin.h"

#include "bv/host/HostError.h"

#ifndef VELMORA_HOST_BUILT_PLUGIN
#define VELMORA_HOST_BUILT_PLUGIN ""
#endif

namespace bv::host
{
juce::File HostedPlugin::defaultBundle()
{
    const juce::String built(VELMORA_HOST_BUILT_PLUGIN);
    if (built.isNotEmpty() && juce::File::isAbsolutePath(built) && juce::File(built).exists())
        return juce::File(built);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3/Velmora.vst3");
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const juce::File& bundle, double sampleRate, int blockSize)
{
    if (!bundle.exists())
        throw HostError::failure("no plug-in at " + HostError::quoted(bundle));
    if (!bundle.hasFileExtension("vst3"))
        throw HostError::failure(HostError::quoted(bundle) + " is not a VST3 bundle (a .vst3 folder)");

    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    plugin->bundle = bundle;

    juce::OwnedArray<juce::PluginDescription> types;
    plugin->format.findAllTypesForFile(types, bundle.getFullPathName());
    // A bundle may hold several classes; the first effect is the one a host would offer first.
    const juce::PluginDescription* chosen = nullptr;
    for (const auto* type : types)
        if (chosen == nullptr || (!type->isInstrument && chosen->isInstrument))
            chosen = type;
    if (chosen == nullptr)
        throw HostError::failure(HostError::quoted(bundle) + " holds no VST3 plug-in this host can load");
    plugin->description = *chosen;

    juce::String error;
    plugin->instance = plugin->format.createInstanceFromDescription(plugin->description, sampleRate, blockSize, error);
    if (plugin->instance == nullptr)
        throw HostError::failure("cannot create " + plugin->description.name.toStdString() + " from " +
                                 HostError::quoted(bundle) +
                                 (error.isNotEmpty() ? ": " + error.toStdString() : std::string()));
    return plugin;
}
} // namespace bv::host
