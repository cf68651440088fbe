#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace bv::host
{
// The plug-in's own state chunk, the bytes its processor writes and reads, reached through the
// framework's VST3 host (which wraps the component's and the controller's states in one XML
// record). Chunks from plug-ins built on the framework carry a private trailer (bypass state behind
// the "JUCEPrivateData" marker) and, when they stand in for a VST2 plug-in, a "VstW" bank header;
// both are taken off on reading, and a chunk is written without them (the plug-in accepts that).
//
// Message thread: VST3 state calls belong there.
class ComponentState
{
public:
    // Empty when the plug-in gives no component state.
    static std::optional<std::vector<std::uint8_t>> read(juce::AudioPluginInstance& plugin);

    // Hands the bytes to the component as its state, then lets the controller follow it.
    static void write(juce::AudioPluginInstance& plugin, const std::vector<std::uint8_t>& chunk);

    // The processor's part of a component state (exposed for tests).
    static std::vector<std::uint8_t> withoutFrameworkWrapping(const juce::MemoryBlock& componentState);
};
} // namespace bv::host
