#pragma once

#include "bv/host/DemoPhrase.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/OfflineRenderer.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/PluginSession.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bv::host::test
{
// The bundle this build produced: the tests see the plug-in as a host does, through VST3 alone.
inline juce::File velmoraBundle()
{
    return juce::File(VELMORA_VST3_BUNDLE);
}

// The values of the mode in the product's state.
constexpr std::int64_t basicMode = 0;
constexpr std::int64_t detuneMode = 1;
constexpr std::int64_t multipitchMode = 2;

inline const OutputFormat& outputFormat(const std::string& name)
{
    const auto* format = FormatCatalogue::findOutputFormat(name);
    if (format == nullptr)
        throw std::invalid_argument("no output format " + name);
    return *format;
}

// The plug-in from the bundle, its buses agreed for the format (from the source's layout, mono by
// default), the mode set, both read back.
inline std::unique_ptr<PluginSession> openSession(const std::string& format, std::optional<std::int64_t> mode = {},
                                                  double sampleRate = 48000.0, int blockSize = 512,
                                                  const juce::AudioChannelSet& source = juce::AudioChannelSet::mono())
{
    PluginSession::Options options;
    options.bundle = velmoraBundle();
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    options.source = source;
    options.settings.mode = mode;
    options.settings.outputFormat = &outputFormat(format);
    return std::make_unique<PluginSession>(options);
}

// Parameters set by their text as --set sets them, read back before this returns.
inline void setParameters(juce::AudioPluginInstance& plugin, const std::vector<ParameterSetting>& settings)
{
    ProductSettings::setParameters(plugin, ProductSettings::resolve(plugin, settings).parameters);
}

inline void setParameters(PluginSession& session, const std::vector<ParameterSetting>& settings)
{
    setParameters(session.plugin(), settings);
}

// One parameter set as --set sets it, and the text the plug-in now shows for it.
inline std::string setParameter(juce::AudioPluginInstance& plugin, const ParameterSetting& setting)
{
    setParameters(plugin, {setting});
    const auto& parameter = ParameterControl::find(plugin, setting.name);
    return ParameterControl::displayText(parameter, parameter.getValue());
}

// The demo phrase, cut to this length (or padded with silence).
inline juce::AudioBuffer<float> demoPhrase(double sampleRate, double seconds, int channels = 1)
{
    const auto phrase = DemoPhrase::synthesise(sampleRate);
    juce::AudioBuffer<float> cut(channels, static_cast<int>(std::lround(seconds * sampleRate)));
    cut.clear();
    const auto length = std::min(cut.getNumSamples(), phrase.getNumSamples());
    for (int channel = 0; channel < channels; ++channel)
        cut.copyFrom(channel, 0, phrase, 0, 0, length);
    return cut;
}

// A pre-roll long enough for a gain set to -inf dB to have faded below the float noise of the
// dry path (the smoothers approach their target gradually).
constexpr double dryPreRollSeconds = 1.5;

// The output of `seconds` of the source (silence past its end), after a silent pre-roll that lets
// the state's glides and the format fade finish. At the rate and block size the session was opened
// with (the plug-in keeps them from the layout's hand-over).
inline juce::AudioBuffer<float> render(PluginSession& session, const juce::AudioBuffer<float>& source, double seconds,
                                       std::vector<int> blockSizes = {}, double preRollSeconds = 0.5)
{
    const auto sampleRate = session.plugin().getSampleRate();
    OfflineRenderer::Request request;
    request.sampleRate = sampleRate;
    request.blockSize = session.plugin().getBlockSize();
    request.lengthSamples = std::lround(seconds * sampleRate);
    request.preRollSamples = std::lround(preRollSeconds * sampleRate);
    request.blockSizes = std::move(blockSizes);
    return OfflineRenderer::renderToBuffer(session.plugin(), session.layout(), source, request);
}

// Every parameter's normalised value, in the host's order.
inline std::vector<float> parameterValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

inline int nonFiniteSamples(const juce::AudioBuffer<float>& samples)
{
    int count = 0;
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            if (!std::isfinite(samples.getSample(channel, i)))
                ++count;
    return count;
}

inline double rms(const juce::AudioBuffer<float>& samples, int channel, int start = 0, int count = -1)
{
    if (count < 0)
        count = samples.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += static_cast<double>(samples.getSample(channel, i)) * samples.getSample(channel, i);
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

inline float peak(const juce::AudioBuffer<float>& samples, int start = 0, int count = -1)
{
    if (count < 0)
        count = samples.getNumSamples() - start;
    float largest = 0.0f;
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        largest = std::max(largest, samples.getMagnitude(channel, start, count));
    return largest;
}
} // namespace bv::host::test
