/*
 * Turns command-line values into what the commands work on: files, a loaded plug-in, input audio
 * and printable names. loadInput either fills the samples at once or leaves a pending stream that
 * readPending finishes later; audio read from a file or stream passes through takeAudio, so both
 * ways end in the same state. A caller that defers the frames must call readPending before it uses
 * the samples. The preset lookups share the AppPaths instance, whose user folder has to be set
 * before the Presets folder is asked for.
 */
#include "bv/host/CommandSupport.h"

#include "bv/host/AudioFiles.h"
#include "bv/host/CommandLine.h"
#include "bv/host/DemoPhrase.h"
#include "bv/host/HostError.h"
#include "bv/core/files/AppPaths.h"
#include "bv/core/files/Path.h"
#include "bv/host/InputStream.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/wrapper/Preset.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace bv::host
{
namespace
{
// Both limits are themselves allowed. loadInput passes the rate the samples end up with, not the
// file's own, so a file outside the range is accepted once --rate brings it inside.
void checkRate(const std::string& what, double rate)
{
    if (rate < RenderOptions::minimumRate || rate > RenderOptions::maximumRate)
        throw HostError::failure(what + " has a sample rate of " + CommandSupport::rateText(rate) +
                                 "; this host renders at " + CommandSupport::rateText(RenderOptions::minimumRate) +
                                 " to " + CommandSupport::rateText(RenderOptions::maximumRate) +
                                 ": give --rate to resample it to one of those");
}

// The audio comes by value so that its samples can be moved on. The description is appended to, so
// calling this twice for one input would note the resampling twice.
void takeAudio(InputAudio& input, AudioFiles::Audio audio)
{
    if (audio.warning)
        std::cerr << "velmora-host: warning: " << *audio.warning << std::endl;
    // Differing rates are the sign of resampling: a 44100 Hz file read at 48000 Hz gets "
    // (resampled from 44100 Hz)".
    if (audio.fileSampleRate != audio.sampleRate)
        input.description += " (resampled from " + CommandSupport::rateText(audio.fileSampleRate) + ")";
    input.samples = std::move(audio.samples);
    input.sampleRate = audio.sampleRate;
    input.layout = audio.layout;
}
} // namespace

juce::File CommandSupport::resolvePath(const std::string& path)
{
    // getChildFile answers an absolute path as it stands, so only relative ones depend on the
    // working folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

juce::File CommandSupport::outputPath(const std::string& path)
{
    if (isStandardStream(path))
        return juce::File("/dev/stdout");
    // Checked on the text, because juce::File drops a trailing slash and the folder would then
    // pass for a file name.
    if (!path.empty() && path.back() == '/')
        throw HostError::usage("--out '" + path + "' names a folder; give the file's name in it, as in '" + path +
                               "render.wav'");
    return resolvePath(path);
}

bool CommandSupport::sameFile(const juce::File& first, const juce::File& second)
{
    return isSameFileOnDisk(first, second);
}

std::unique_ptr<HostedPlugin> CommandSupport::loadPlugin(const std::optional<std::string>& path, double sampleRate,
                                                         int blockSize)
{
    if (path)
        return HostedPlugin::load(resolvePath(*path), sampleRate, blockSize);
    const auto bundle = HostedPlugin::defaultBundle();
    if (!bundle.exists())
    {
        // Names the folders that were searched, not the bundles: three of them read "a, b or c".
        std::string places;
        const auto searched =
            HostedPlugin::bundleSearchPath(juce::File::getSpecialLocation(juce::File::currentExecutableFile),
                                           juce::File::getSpecialLocation(juce::File::userHomeDirectory));
        for (std::size_t i = 0; i < searched.size(); ++i)
            places += (i == 0 ? "" : (i + 1 == searched.size() ? " or " : ", ")) +
                      searched[i].getParentDirectory().getFullPathName().toStdString();
        throw HostError::failure("no Velmora.vst3 in " + places + "; install it or give --plugin BUNDLE");
    }
    return HostedPlugin::load(bundle, sampleRate, blockSize);
}

namespace
{
// The plug-in's product folder of the user's application data, as the plug-in itself finds it
// (AppPaths), made known to the preset lookup without making any folder.
void knowUserFolder(const juce::PluginDescription& plugin)
{
    auto& paths = core::files::AppPaths::instance();
    // A folder that is already set stays, so the first plug-in asked about decides it for the
    // whole process.
    if (paths.userDataFolder.empty())
        paths.userDataFolder = core::files::Path(core::files::AppPaths::userApplicationDataFolder())
                                   .getChild(plugin.manufacturerName.toStdString())
                                   .getChild(plugin.name.toStdString())
                                   .toString();
}
} // namespace

juce::File CommandSupport::presetFile(const std::string& name, const juce::PluginDescription& plugin)
{
    const auto file = resolvePath(name);
    // A path that exists wins over a preset of the same name; the Presets folder is only consulted
    // after that.
    if (file.exists() || name.empty())
        return file;
    knowUserFolder(plugin);
    const auto folder = plugin::wrapper::getUserPresetsFolder();
    for (const auto& candidate : {name, name + ".bvp"})
    {
        // "Warm" is tried as "Warm" and then "Warm.bvp", but "Warm.bvp" is not tried again as
        // "Warm.bvp.bvp". Another ending does not count: "Lead 1.5" is still sought as "Lead
        // 1.5.bvp".
        if (candidate == name + ".bvp" && juce::File::createFileWithoutCheckingPath(name).getFileExtension() == ".bvp")
            continue;
        const auto inFolder = plugin::wrapper::getPresetPath(candidate);
        if (!inFolder.empty() && juce::File(juce::String::fromUTF8(inFolder.c_str())).existsAsFile())
            return juce::File(juce::String::fromUTF8(inFolder.c_str()));
    }
    throw HostError::failure("no preset file at " + HostError::quoted(file) + ", and no preset \"" + name +
                             "\" in " + plugin.name.toStdString() + "'s Presets folder, " +
                             HostError::quoted(juce::File(juce::String::fromUTF8(folder.c_str()))));
}

std::optional<juce::File> CommandSupport::userDefaultPreset(const juce::PluginDescription& plugin)
{
    // Must come first, as the path asked for next lies in the folder this sets.
    knowUserFolder(plugin);
    const auto path = plugin::wrapper::getDefaultPresetFile();
    if (path.empty())
        return std::nullopt;
    const juce::File file(juce::String::fromUTF8(path.c_str()));
    return file.existsAsFile() ? std::optional<juce::File>(file) : std::nullopt;
}

std::string CommandSupport::rateText(double rate)
{
    char text[64];
    // The precision is passed as an argument: none for a whole rate, one decimal otherwise, so
    // 44117.647 reads "44117.6 Hz".
    std::snprintf(text, sizeof text, "%.*f Hz", rate == std::floor(rate) ? 0 : 1, rate);
    return text;
}

InputAudio CommandSupport::loadInput(const std::optional<std::string>& path, std::optional<int> rate, double demoRate,
                                     bool deferFrames)
{
    InputAudio input;
    if (!path)
    {
        // The phrase is made at its final rate, so there is nothing to resample and no stream is
        // left pending.
        input.sampleRate = rate ? *rate : demoRate;
        input.samples = DemoPhrase::synthesise(input.sampleRate);
        input.layout = juce::AudioChannelSet::mono();
        input.description = "the demo phrase";
        return input;
    }
    const auto fromStandardInput = isStandardStream(*path);
    // The standard input as a file when the shell gave it one (< file.wav).
    const auto file = fromStandardInput ? juce::File("/dev/stdin") : resolvePath(*path);
    input.description = fromStandardInput ? "the standard input" : file.getFullPathName().toStdString();
    const auto target = rate ? std::optional<double>(*rate) : std::nullopt;
    const auto [descriptor, owned] = inputStreamOf(*path, file);
    // A negative descriptor means an ordinary file. It is read whole here, whatever deferFrames
    // says.
    if (descriptor < 0)
    {
        auto audio = AudioFiles::read(file, target);
        checkRate(HostError::quoted(file), audio.sampleRate);
        takeAudio(input, std::move(audio));
        return input;
    }
    input.pending = std::make_shared<StreamedInput>(descriptor, owned,
                                                    fromStandardInput ? "the standard input" : HostError::quoted(file));
    // The rate is settled and checked before any frame is read, so an unusable one fails without
    // waiting for the stream.
    input.sampleRate = target.value_or(input.pending->fileSampleRate());
    checkRate(fromStandardInput ? "the standard input" : HostError::quoted(file), input.sampleRate);
    input.layout = input.pending->layout();
    // The empty frame count sets no limit: the stream is read to its end.
    if (!deferFrames)
        takeAudio(input, input.pending->read(std::nullopt, target));
    return input;
}

void CommandSupport::readPending(InputAudio& input, std::int64_t renderFrames)
{
    // Does nothing for an ordinary file, the demo phrase or a stream whose samples are already in,
    // so a caller need not tell them apart.
    if (input.pending == nullptr || input.samples.getNumSamples() > 0)
        return;
    const auto fileRate = input.pending->fileSampleRate();
    // loadInput left the wanted rate in the input, so a difference from the stream's own rate
    // means --rate asked for resampling. The frame count is converted too: 48000 frames at 48000
    // Hz need about 44100 from a 44100 Hz stream, plus the resampler's reach.
    const auto target = fileRate != input.sampleRate ? std::optional<double>(input.sampleRate) : std::nullopt;
    takeAudio(input, input.pending->read(StreamedInput::framesFor(renderFrames, input.sampleRate, fileRate), target));
}

std::string CommandSupport::formatName(std::int64_t format)
{
    // The range is checked before the cast, so only a number that has a render format becomes one.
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
    // A stored number without a name is shown as it is: 7 gives "mode 7".
    default:
        return "mode " + std::to_string(mode);
    }
}
} // namespace bv::host
