/*
 * Finds the plug-in bundle to use and turns it into a running instance. The default is the bundle
 * of the build tree when this executable is the tool built there, and otherwise the first folder
 * found on a fixed search path. Loading checks the path, scans it for plug-in descriptions, picks
 * one and creates the instance, and each step that fails throws a HostError naming the bundle.
 */
#include "bv/host/HostedPlugin.h"

#include "bv/host/HostError.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef VELMORA_HOST_BUILT_PLUGIN
#define VELMORA_HOST_BUILT_PLUGIN ""
#endif
#ifndef VELMORA_HOST_BUILT_TOOL
#define VELMORA_HOST_BUILT_TOOL ""
#endif
#ifndef VELMORA_HOST_INSTALL_PREFIX
#define VELMORA_HOST_INSTALL_PREFIX "/usr/local"
#endif

namespace bv::host
{
namespace
{
constexpr const char* bundleName = "Velmora.vst3";

// The overload with an error code does not throw: a path that is missing or cannot be read counts
// as a different file.
bool sameFile(const juce::File& first, const juce::File& second)
{
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(first.getFullPathName().toStdString()),
                                       std::filesystem::u8path(second.getFullPathName().toStdString()), error) &&
           !error;
}
} // namespace

std::vector<juce::File> HostedPlugin::bundleSearchPath(const juce::File& executable, const juce::File& home)
{
    std::vector<juce::File> path;
    const auto add = [&path](const juce::File& folder)
    {
        // Compares whole paths, so a tool installed under /usr/local adds /usr/local/lib/vst3
        // once, at its earliest place, although several of the calls below name it.
        const auto bundle = folder.getChildFile(bundleName);
        if (std::find(path.begin(), path.end(), bundle) == path.end())
            path.push_back(bundle);
    };
    add(home.getChildFile(".vst3"));
    // The tool's own prefix: PREFIX/bin/velmora-host beside PREFIX/lib/vst3.
    add(executable.getParentDirectory().getParentDirectory().getChildFile("lib/vst3"));
    add(juce::File(VELMORA_HOST_INSTALL_PREFIX).getChildFile("lib/vst3"));
    add(juce::File("/usr/local/lib/vst3"));
    add(juce::File("/usr/lib/vst3"));
    return path;
}

juce::File HostedPlugin::defaultBundle()
{
    const auto executable = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const juce::String built(VELMORA_HOST_BUILT_PLUGIN);
    const juce::String builtTool(VELMORA_HOST_BUILT_TOOL);
    // Both paths are tested for being absolute before they are used as files. The comparison with
    // the built tool keeps an installed copy from picking up the bundle of a build tree that
    // happens to be still there.
    if (built.isNotEmpty() && juce::File::isAbsolutePath(built) && juce::File(built).exists() &&
        juce::File::isAbsolutePath(builtTool) && sameFile(executable, juce::File(builtTool)))
        return juce::File(built);
    const auto path = bundleSearchPath(executable, juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    for (const auto& bundle : path)
        if (bundle.isDirectory())
            return bundle;
    // The path is never empty, as the first add always stores its bundle. Answering a place that
    // has no bundle lets load report where one was expected.
    return path.front();
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const juce::File& bundle, double sampleRate, int blockSize)
{
    if (!bundle.exists())
        throw HostError::failure("no plug-in at " + HostError::quoted(bundle));
    if (!bundle.hasFileExtension("vst3"))
        throw HostError::failure(HostError::quoted(bundle) + " is not a VST3 bundle (a .vst3 folder)");

    // The constructor is private, which rules out std::make_unique. From here on a throw also
    // frees the half-built object.
    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    plugin->bundle = bundle;

    // The framework on Windows loads a bundle by its library inside, which has the bundle's name.
    const auto windowsLibrary =
        bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName());
    const auto& loaded = bundle.isDirectory() && windowsLibrary.existsAsFile() ? windowsLibrary : bundle;
    juce::OwnedArray<juce::PluginDescription> types;
    plugin->format.findAllTypesForFile(types, loaded.getFullPathName());
    // A bundle may hold several classes; the first effect is the one a host would offer first.
    const juce::PluginDescription* chosen = nullptr;
    // Keeps the first type until an effect replaces an instrument: instrument, effect A, effect B
    // gives effect A, and a bundle of instruments alone gives its first.
    for (const auto* type : types)
        if (chosen == nullptr || (!type->isInstrument && chosen->isInstrument))
            chosen = type;
    if (chosen == nullptr)
        throw HostError::failure(HostError::quoted(bundle) + " holds no VST3 plug-in this host can load");
    // Copied, because the chosen pointer refers into the scanned array, which is freed when this
    // function returns.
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
