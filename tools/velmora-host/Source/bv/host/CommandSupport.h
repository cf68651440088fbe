#pragma once

#include "bv/host/HostedPlugin.h"
#include "bv/host/StreamedInput.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bv::host
{
// The audio a command runs through the plug-in: a file's or the demo phrase.
struct InputAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::AudioChannelSet layout;
    // The file's path (and its resampling) or "the demo phrase", for the summary.
    std::string description;
    // A stream whose frames are read once the render's length is known (readPending); the samples
    // are empty until then.
    std::shared_ptr<StreamedInput> pending;
};

// What the two commands share: paths given on the command line, the plug-in they name, and the
// names of stored values.
class CommandSupport
{
public:
    // A path as the user gave it, relative to the working folder.
    static juce::File resolvePath(const std::string& path);

    // The file --out names: "-" is the standard output; a name ending in "/" names a folder, which is
    // refused (a usage HostError), so that the user chooses the file's name.
    static juce::File outputPath(const std::string& path);
    // Whether --in names the standard input ("-").
    static bool isStandardStream(const std::string& path) { return path == "-"; }

    // Whether two paths lead to one existing file (the same inode, through any links).
    static bool sameFile(const juce::File& first, const juce::File& second);

    // The plug-in of --plugin, or the default one.
    static std::unique_ptr<HostedPlugin> loadPlugin(const std::optional<std::string>& path, double sampleRate,
                                                    int blockSize);

    // The file at path (at rate when given, else at its own), or without a path the demo phrase
    // (mono, at rate or demoRate). "-" is the standard input; it and a path that names a FIFO or
    // another stream are read as they come (StreamedInput): with `deferFrames`, only the header is
    // read here and the frames by readPending. Throws HostError for a file that cannot be read or
    // whose rate lies outside the tool's.
    static InputAudio loadInput(const std::optional<std::string>& path, std::optional<int> rate, double demoRate,
                                bool deferFrames = false);

    // The frames of a pending stream that a render of `renderFrames` at the input's rate takes (the
    // resampler's reach included), or all it holds when it ends first.
    static void readPending(InputAudio& input, std::int64_t renderFrames);

    // The preset file --preset names: the file at that path, or else the preset of that name (".bvp"
    // added when it has no extension) in the user's Presets folder of the plug-in, which a name
    // never leaves. Throws a failure HostError when neither is there.
    static juce::File presetFile(const std::string& name, const juce::PluginDescription& plugin);
    // The user's default preset of the plug-in ("Default.bvp" in that Presets folder), which a new
    // instance starts from, when there is one.
    static std::optional<juce::File> userDefaultPreset(const juce::PluginDescription& plugin);

    // "48000 Hz", "22050.5 Hz".
    static std::string rateText(double rate);

    // The display name of a stored render format, "format 57" for a value that is none.
    static std::string formatName(std::int64_t format);
    static std::string modeName(std::int64_t mode);
};
} // namespace bv::host
