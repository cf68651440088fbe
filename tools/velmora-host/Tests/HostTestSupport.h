#pragma once

#include "bv/core/io/SerializedNode.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bv::host::test
{
#ifdef VELMORA_TEST_PLUGIN
inline juce::File testPluginBundle()
{
    return juce::File(VELMORA_TEST_PLUGIN);
}
#endif

inline juce::File hostTool()
{
    return juce::File(VELMORA_HOST_TOOL);
}

// A fresh folder for a test's files, removed afterwards.
class TemporaryFolder
{
public:
    // Made by mkdtemp: tests run in parallel processes, and a name merely checked to be free may be
    // taken by another test before this one creates it (the two then share, and delete, one folder).
    TemporaryFolder()
    {
        auto pattern = (juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName() +
                        "/velmora-host-test-XXXXXX")
                           .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed for " + pattern);
        folder = juce::File(pattern);
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& path() const { return folder; }

private:
    juce::File folder;
};

struct ToolRun
{
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> lines;
        juce::StringArray split;
        split.addLines(juce::String(err));
        split.removeEmptyStrings();
        for (const auto& line : split)
            lines.push_back(line.toStdString());
        return lines;
    }
};

// Runs the tool in the folder with these arguments (each passed as one word) and collects its
// streams and exit code.
inline ToolRun runTool(const std::vector<std::string>& arguments, const TemporaryFolder& folder)
{
    const auto quote = [](const std::string& text)
    {
        std::string quoted = "'";
        for (const auto c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    const auto out = folder.file("tool-stdout.txt");
    const auto err = folder.file("tool-stderr.txt");
    std::string command = "cd " + quote(folder.path().getFullPathName().toStdString()) + " && " +
                          quote(hostTool().getFullPathName().toStdString());
    for (const auto& argument : arguments)
        command += " " + quote(argument);
    command += " >" + quote(out.getFullPathName().toStdString()) + " 2>" + quote(err.getFullPathName().toStdString());
    const auto status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = out.loadFileAsString().toStdString();
    run.err = err.loadFileAsString().toStdString();
    return run;
}

// A state chunk of the product's shape (the test plug-in keeps its state in it): a root node with
// one child "preset" holding these values.
inline core::io::SerializedNode presetRoot(double gainDecibels, std::int64_t mode, std::int64_t inputFormat,
                                           std::int64_t outputFormat)
{
    auto preset = std::make_unique<core::io::SerializedNode>();
    preset->setVersion(1);
    preset->write(&gainDecibels, sizeof gainDecibels, "gain", 0);
    preset->write(&mode, sizeof mode, "plugin_mode", 0);
    preset->write(&inputFormat, sizeof inputFormat, "input_format", 0);
    preset->write(&outputFormat, sizeof outputFormat, "output_format", 0);
    core::io::SerializedNode root;
    root.writeChild(std::move(preset), "preset", 0);
    return root;
}

struct WavFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::AudioChannelSet layout;
};

inline WavFile readWav(const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
    WavFile wav;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "not a WAV file: " << file.getFullPathName();
        return wav;
    }
    wav.sampleRate = reader->sampleRate;
    wav.bitsPerSample = reader->bitsPerSample;
    wav.floatingPoint = reader->usesFloatingPointData;
    wav.layout = reader->getChannelLayout();
    wav.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&wav.samples, 0, wav.samples.getNumSamples(), 0, true, true);
    return wav;
}
} // namespace bv::host::test
