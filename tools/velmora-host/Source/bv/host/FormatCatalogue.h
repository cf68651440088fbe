#pragma once

#include "bv/plugin/audio/render/RenderFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::host
{
// One output format as the plug-in's format menus name it, with the bus layout that carries it.
// Several formats share a layout (all two-channel formats are left and right); the plug-in tells
// them apart by the format stored in its state.
struct OutputFormat
{
    plugin::audio::render::RenderFormat format;
    std::string name;
    juce::AudioChannelSet channels;
};

// The output formats the plug-in offers, in the order of its menus, and the layout of the
// framework's buses for each. Built once; read-only afterwards, so safe on any thread.
class FormatCatalogue
{
public:
    static const std::vector<OutputFormat>& outputFormats();

    // Case-insensitive and ignoring surrounding spaces; null for an unknown name.
    static const OutputFormat* findOutputFormat(std::string_view name);

    // The input formats the plug-in's input menu offers, in its order: Mono, the speaker pair ("Stereo"),
    // every speaker layout and every ambisonic order, each with the layout that carries it.
    static const std::vector<OutputFormat>& inputFormats();
    // As findOutputFormat, over the input formats.
    static const OutputFormat* findInputFormat(std::string_view name);
    static std::string inputFormatNames();

    // The layout of any of the 42 formats, Mono included (the input side uses it).
    static juce::AudioChannelSet channelSetOf(plugin::audio::render::RenderFormat format);

    // The format whose layout is this set, as the plug-in reads a layout back (the lowest value, but
    // the speaker pair for left and right); empty when no format has this layout.
    static std::optional<plugin::audio::render::RenderFormat> formatOf(const juce::AudioChannelSet& channels);

    // "Mono, Stereo, Stereo (XY), ..." for messages.
    static std::string outputFormatNames();
};
} // namespace bv::host
