#include "bv/host/CommandSupport.h"

#include "bv/plugin/audio/render/RenderFormat.h"

namespace bv::host
{
juce::File CommandSupport::resolvePath(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

std::unique_ptr<HostedPlugin> CommandSupport::loadPlugin(const std::optional<std::string>& path, double sampleRate,
                                                         int blockSize)
{
    return HostedPlugin::load(path ? resolvePath(*path) : HostedPlugin::defaultBundle(), sampleRate, blockSize);
}

std::string CommandSupport::formatName(std::int64_t format)
{
    if (format < 0 || format >= plugin::audio::render::renderFormatCount)
        return "format " + std::to_string(format);
    return plugin::audio::render::getRenderFormatName(static_cast<plugin::audio::render::RenderFormat>(format));
}

std::string CommandSupport::modeName(std::int64_t mode)
{
    switch (mode)
    {
    case 0:
        return "Basic";
    case 1:
        return "Detune";
    case 2:
        return "Multipitch";
    default:
        return "mode " + std::to_string(mode);
    }
}
} // namespace bv::host
