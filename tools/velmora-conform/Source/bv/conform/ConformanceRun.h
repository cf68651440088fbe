#pragma once

#include "bv/host/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bv::conform
{
// What a run is told about the plug-in beyond its bundle.
struct RunOptions
{
    juce::File bundle;
    std::uint64_t seed = 0;
    // Parameter settings (name=normalised value) under which the plug-in passes its input through,
    // channel for channel, when its input and output layouts are the same; empty when it has none,
    // and then the channel order of a layout is not checked.
    std::vector<std::pair<juce::String, float>> passThrough;
    bool hasPassThrough = false;
    // The parameter whose automation is checked, by name; empty: the first one.
    juce::String automatedParameter;
    int editorCycles = 20;
    int loadCycles = 50;
};

// One check's view of the run: a plug-in loader, its own random source (drawn from the run's seed
// and the check's name, so that a check's draws do not depend on the order) and the failures it reports.
//
// Message thread (the thread that made the framework's message manager), unless a check says otherwise.
class CheckContext
{
public:
    CheckContext(const RunOptions& options, const std::string& checkName);

    const RunOptions& options() const noexcept { return runOptions; }
    std::mt19937_64& random() noexcept { return generator; }
    float uniform(float low, float high);
    int uniformInt(int low, int high);

    // A new instance with stereo buses, not yet prepared.
    std::unique_ptr<host::HostedPlugin> load(double sampleRate = 48000.0, int blockSize = 512) const;

    void fail(const std::string& message);
    // Gives the note in the run's output without failing.
    void note(const std::string& message);
    const std::vector<std::string>& failures() const noexcept { return failed; }

private:
    const RunOptions& runOptions;
    std::string name;
    std::mt19937_64 generator;
    std::vector<std::string> failed;
};

struct Check
{
    std::string name;
    std::string summary;
    std::function<void(CheckContext&)> run;
};

// The checks by subject; the run shuffles them all together.
std::vector<Check> stateChecks();
std::vector<Check> audioChecks();
std::vector<Check> hostChecks();

// Shared pieces of the checks.
namespace support
{
// Processes the buffer through the instance, which must be prepared for at least its length.
void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer);
// Sets every parameter named in the settings; false (with the missing name) when one is not there.
bool applySettings(juce::AudioPluginInstance& instance, const std::vector<std::pair<juce::String, float>>& settings,
                   juce::String& missing);
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);
// The parameters a host shows, without the bypass parameter.
std::vector<juce::AudioProcessorParameter*> plainParameters(juce::AudioPluginInstance& instance);
juce::MemoryBlock state(juce::AudioPluginInstance& instance);
// A quarter of full scale, a different frequency on every channel.
void fillTones(juce::AudioBuffer<float>& buffer, std::int64_t firstSample, double sampleRate, int channels);
std::string describe(const juce::AudioPluginInstance::BusesLayout& layout);
} // namespace support
} // namespace bv::conform
