#include "bv/host/CommandSupport.h"

#include "bv/host/AudioFiles.h"
#include "bv/host/CommandLine.h"
#include "bv/host/DemoPhrase.h"
#include "bv/host/HostError.h"
#include "bv/host/OutputFile.h"
#include "bv/plugin/audio/render/RenderFormat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bv::host
{
namespace
{
std::unique_ptr<OutputFile::Scratch> readStandardInput()
{
    auto scratch = std::make_unique<OutputFile::Scratch>(juce::File::getSpecialLocation(juce::File::tempDirectory),
                                                         "velmora-host-input");
    std::vector<char> block(1 << 16);
    for (;;)
    {
        const auto got = ::read(STDIN_FILENO, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostError::failure(std::string("cannot read the standard input: ") + std::strerror(errno));
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;)
        {
            const auto written =
                ::write(scratch->descriptor(), block.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw HostError::failure(std::string("cannot keep the standard input in a temporary file: ") +
                                         std::strerror(errno));
            done += written;
        }
    }
    if (!scratch->close())
        throw HostError::failure(std::string("cannot keep the standard input in a temporary file: ") +
                                 std::strerror(errno));
    return scratch;
}
} // namespace

juce::File CommandSupport::resolvePath(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

juce::File CommandSupport::outputPath(const std::string& path)
{
    if (isStandardStream(path))
        return juce::File("/dev/stdout");
    if (!path.empty() && path.back() == '/')
        throw HostError::usage("--out '" + path + "' names a folder; give the file's name in it, as in '" + path +
                               "render.wav'");
    return resolvePath(path);
}

bool CommandSupport::sameFile(const juce::File& first, const juce::File& second)
{
    struct stat one
    {
    };
    struct stat other
    {
    };
    return ::stat(first.getFullPathName().toRawUTF8(), &one) == 0 &&
           ::stat(second.getFullPathName().toRawUTF8(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::unique_ptr<HostedPlugin> CommandSupport::loadPlugin(const std::optional<std::string>& path, double sampleRate,
                                                         int blockSize)
{
    if (path)
        return HostedPlugin::load(resolvePath(*path), sampleRate, blockSize);
    const auto bundle = HostedPlugin::defaultBundle();
    if (!bundle.exists())
    {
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

std::string CommandSupport::rateText(double rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f Hz", rate == std::floor(rate) ? 0 : 1, rate);
    return text;
}

InputAudio CommandSupport::loadInput(const std::optional<std::string>& path, std::optional<int> rate, double demoRate)
{
    InputAudio input;
    if (!path)
    {
        input.sampleRate = rate ? *rate : demoRate;
        input.samples = DemoPhrase::synthesise(input.sampleRate);
        input.layout = juce::AudioChannelSet::mono();
        input.description = "the demo phrase";
        return input;
    }
    const auto fromStandardInput = isStandardStream(*path);
    // The standard input is read whole into a temporary file, which the readers can seek.
    std::unique_ptr<OutputFile::Scratch> piped;
    if (fromStandardInput)
        piped = readStandardInput();
    const auto file = piped != nullptr ? piped->file() : resolvePath(*path);
    auto audio = AudioFiles::read(file, rate ? std::optional<double>(*rate) : std::nullopt);
    if (audio.sampleRate < RenderOptions::minimumRate || audio.sampleRate > RenderOptions::maximumRate)
        throw HostError::failure(HostError::quoted(file) + " has a sample rate of " + rateText(audio.sampleRate) +
                                 "; give --rate to use another one");
    if (audio.warning)
        std::cerr << "velmora-host: warning: " << *audio.warning << std::endl;
    input.description = fromStandardInput ? "the standard input" : file.getFullPathName().toStdString();
    if (audio.fileSampleRate != audio.sampleRate)
        input.description += " (resampled from " + rateText(audio.fileSampleRate) + ")";
    input.samples = std::move(audio.samples);
    input.sampleRate = audio.sampleRate;
    input.layout = audio.layout;
    return input;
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
