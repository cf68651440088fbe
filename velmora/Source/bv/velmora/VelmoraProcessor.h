#pragma once

#include "bv/plugin/wrapper/JuceProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace bv::velmora
{
namespace plugin
{
class VelmoraPluginProcessor;
}

// The processor the framework's wrappers create for the host: it picks the host and the plug-in
// format, builds the product's core with the product's tables, hands the host the 34 parameters and
// the bypass (index 34, last), and starts the one-shot announcement of every parameter. Everything
// else is the host adapter's.
//
// Threads: construction, destruction, the announcement and createEditor on the message thread;
// getName, getProgramName and hasEditor answer constants on any thread.
class VelmoraProcessor : public bv::plugin::wrapper::JuceProcessor
{
public:
    VelmoraProcessor();
    ~VelmoraProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // Ends the process when the core is not the product's (it always is after construction).
    plugin::VelmoraPluginProcessor& getPluginProcessor() const;
};
} // namespace bv::velmora

// The framework's entry for a new plug-in instance; the caller owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
