#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bv::host
{
// A preset file (.bvp): a checksummed file whose header is the plug-in's name and whose payload has
// the very shape of the plug-in's state chunk (a root node with one child "preset"), so that the
// host loads a preset by handing the payload to the plug-in as its state.
class PresetFile
{
public:
    // The payload, checked: throws a HostError when the file is missing, unreadable, has another
    // header (a foreign file, or a preset of another plug-in), a newer format, a damaged checksum,
    // or holds no preset.
    static std::vector<std::uint8_t> readChunk(const juce::File& file, const std::string& pluginName);

    // Writes a state chunk as a preset file, replacing an old file only by a whole new one: throws a
    // HostError when the chunk is no node or the file cannot be written.
    static void writeChunk(const juce::File& file, const std::string& pluginName,
                           const std::vector<std::uint8_t>& chunk);
};
} // namespace bv::host
